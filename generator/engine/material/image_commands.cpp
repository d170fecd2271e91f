// The real ImageMagick behind the engine's seam; see image_commands.h.
#include "generator/engine/material/image_commands.h"

#include "generator/engine/imaging/image_magick.h"

namespace orv {

namespace {

// Forwards each call to the command layer, reporting failures into the process-wide last
// ImageMagick error text.
class CommandLayer final : public ImageCommands {
public:
    bool identify(const std::string& command, const std::string& context, std::string& output) override {
        return imIdentify(command, context, output, lastImageMagickError());
    }
    bool convert(const std::string& command, const std::string& context) override {
        return imConvert(command, context, lastImageMagickError());
    }
};

} // namespace

ImageCommands& imageMagickCommands() {
    // A single instance for the program, constructed on the first call; static local
    // initialisation is thread-safe.
    static CommandLayer layer;
    return layer;
}

} // namespace orv
