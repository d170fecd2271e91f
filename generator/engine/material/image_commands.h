#pragma once
// The ImageMagick commands the material engine runs, behind a small seam: the real one
// goes through the command layer (imIdentify, imConvert); tests may record the commands.
#include <string>

namespace orv {

class ImageCommands {
public:
    virtual ~ImageCommands() = default;
    // identify with a command text ("###" = blank inside an argument); `output` gets its text.
    virtual bool identify(const std::string& command, const std::string& context, std::string& output) = 0;
    // convert with a command text.
    virtual bool convert(const std::string& command, const std::string& context) = 0;
};

// The command layer's ImageMagick.
ImageCommands& imageMagickCommands();

} // namespace orv
