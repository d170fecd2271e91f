#pragma once
// Questions to ImageMagick about pictures (size, resolution text) and the test whether
// ImageMagick works at all.
#include <string>

namespace orv {

// Width of the picture in pixels as text; "256" when it can't be read.
std::string getWidth(const std::string& file);
// Height of the picture in pixels as text; "256" when it can't be read.
std::string getHeight(const std::string& file);
// "res <width>x<height> pixels" of inputFolder + fileName; empty when it can't be read.
std::string getResolutionSize(const std::string& fileName);

struct ImageSize {
    int width = 0;
    int height = 0;
};
// Width and height as integers (256 each for a picture that can't be read), read from the
// picture's header by one identify -ping, which is logged as getWidth's when it fails.
// Throws EConvertError when ImageMagick answers something that is not an integer.
ImageSize imageSize(const std::string& file);

// Creates the working folder when missing and lets ImageMagick write a 50x50 test picture
// there; true when it was written (it is deleted again).
bool testImageMagick();

} // namespace orv
