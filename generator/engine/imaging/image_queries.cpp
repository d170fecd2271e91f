// Picture sizes and the ImageMagick test, built on identify and convert.
#include "generator/engine/imaging/image_queries.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/imaging/image_magick.h"

namespace orv {
namespace {

std::string identifyOr256(const std::string& format, const std::string& file, const std::string& context) {
    std::string output;
    imIdentify(" -format " + format + " " + escapeBlanks(file), context, output, lastImageMagickError());
    return output.empty() ? "256" : output;
}

int strictInteger(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

} // namespace

std::string getWidth(const std::string& file) {
    return identifyOr256("%[width]", file, "(getWidth)");
}

std::string getHeight(const std::string& file) {
    return identifyOr256("%[height]", file, "(getHeight)");
}

std::string getResolutionSize(const std::string& fileName) {
    // Only the label shows it: the header tells the size (the job checks separately that
    // the texture decodes), and a file the job skips is never decoded.
    std::string output;
    imIdentify(" -format res###%[width]x%[height]###pixels " + escapeBlanks(engineState().inputFolder + fileName),
               "(getResolutionSize)", output, lastImageMagickError(), MagickRead::headers);
    return output;
}

ImageSize imageSize(const std::string& file) {
    // Both sides from one look at the picture's header, without decoding it.
    std::string output;
    imIdentify(" -ping -format %[width]x%[height] " + escapeBlanks(file), "(getWidth)", output,
               lastImageMagickError());
    if (output.empty()) return {256, 256};
    const auto x = output.find('x');
    if (x == std::string::npos) throw EConvertError("'" + output + "' is not a valid integer value");
    return {strictInteger(output.substr(0, x)), strictInteger(output.substr(x + 1))};
}

bool testImageMagick() {
    const std::string folder = engineState().tempFolder;
    if (folder.empty()) return false;
    createFolderPath(folder);
    const std::string testFile = folder + "tmp_w.jpg";
    std::error_code ec;
    // A picture left from an earlier run must not pass for a new one.
    std::filesystem::remove(testFile, ec);
    imConvert("-size 50x50 xc:white " + escapeBlanks(testFile), "(create image for testing IM)",
              lastImageMagickError());
    if (!std::filesystem::exists(testFile, ec)) return false;
    std::filesystem::remove(testFile, ec);
    return true;
}

} // namespace orv
