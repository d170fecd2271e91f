#pragma once
// The file side of the initial preview: which pictures the material-image list shows, the
// crop frame fitted to the 512x512 working picture, the 63x63 thumbnail cut from it, and the
// working folders emptied afterwards. Drawing (the working picture, the small picture) is
// the window's part.
#include <string>
#include <vector>

namespace orv {

// Side of the square working picture.
inline constexpr int kWorkingPictureSide = 512;

struct CropFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The stored crop frame with its height made width x ratio; when that reaches below the
// working picture, the height is cut to what is left below the top and the width follows
// (height / ratio). Whole parts are taken; a ratio that is not a positive number counts as 1.
CropFrame fitInitialPreviewCrop(const CropFrame& stored, double aspectRatio);

struct InitialPreviewFiles {
    std::string folder;             // where the pictures are ('/' at the end)
    std::vector<std::string> files; // picture names, sorted, companion maps left out
};

// Package input: the first package's texture is fetched into the preview working folder,
// and the pictures are listed there; texture input lists the input folder. No picture:
// the material-image working folder is emptied (not for package input without packages).
// Errors of the package reader are let out.
InitialPreviewFiles initialPreviewFiles(bool packageInput);

// Cuts the frame out of the working picture `tex` and makes the 63x63 thumbnail `prev`;
// when ImageMagick made none, `prev` is a copy of `tex`. Returns whether `prev` exists.
bool cropInitialPreview(const std::string& tex, const CropFrame& frame, const std::string& prev);

// Deletes every file in the material-image and the preview working folders.
void clearInitialPreviewFolders();

} // namespace orv
