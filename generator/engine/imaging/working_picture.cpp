// The 512 working picture and the template's width scale.
#include "generator/engine/imaging/working_picture.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/imaging/image_queries.h"

namespace orv {
namespace {

// The side, in pixels, that tiling must cover.
constexpr int kWorkingSide = 512;

// The scale value as a positive decimal number ('.' separator); 1 otherwise, with a log line.
double scaleFactor(const std::string& text, const char* axis) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a finite number above zero; from_chars ignores the locale and takes
    // no leading blank or '+', so "1,5", " 2" and "0" all fall back to 1.
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value) && value > 0) return value;
    writeLog(std::string("  [WARNING] Template scale ") + axis + " \"" + text + "\" is not a positive number, 1 is used");
    return 1;
}

} // namespace

int tileCount(int target, int side) {
    // Ceiling division; a side of zero or less counts as one tile instead of dividing by zero. 512
    // over 200 gives (512+199)/200 = 3.
    if (side <= 0 || target <= side) return 1;
    return (target + side - 1) / side;
}

std::string tileCommand(const std::string& src, int columns, int rows, int w, int h, const std::string& out) {
    // src is both the montage input and its -texture background; the +0+0 geometry keeps tiles at
    // w x h with no spacing.
    return escapeBlanks(src) + " -texture " + escapeBlanks(src) + " -tile " + std::to_string(columns) + "x" +
           std::to_string(rows) + " -geometry " + std::to_string(w) + "x" + std::to_string(h) + "+0+0 " +
           escapeBlanks(out);
}

void makeWorkingPicture(const std::string& src, int w, int h, const std::string& out,
                        const WorkingPictureContexts& contexts) {
    std::string& error = lastImageMagickError();
    const std::string shrink = escapeBlanks(src) + " -thumbnail 512x512 " + escapeBlanks(out);
    const std::string tile =
        tileCommand(src, tileCount(kWorkingSide, w), tileCount(kWorkingSide, h), w, h, out);
    // Squares return here: a tiled square already covers 512x512 and a shrunk one is 512x512, so
    // no retiling.
    if (w == h) {
        if (w <= kWorkingSide)
            imMontage(tile, contexts.tile, error);
        else
            imConvert(shrink, contexts.shrinkSquare, error);
        return;
    }
    // A side of 512 or more means shrinking: 600x300 becomes 512x256, then the retile below stacks
    // 1x2 copies into 512x512.
    if (w >= kWorkingSide || h >= kWorkingSide)
        imConvert(shrink, contexts.shrinkOther, error);
    else
        imMontage(tile, contexts.tile, error);
    // Measured again because the shrink changed the size the retile must use.
    const ImageSize made = imageSize(out);
    imMontage(tileCommand(out, tileCount(kWorkingSide, made.width), tileCount(kWorkingSide, made.height), made.width,
                          made.height, out),
              contexts.retile, error);
}

int templateScaledWidth(int side) {
    const TemplateState& state = templateState();
    const double x = scaleFactor(state.templateScaleX, "X");
    const double y = scaleFactor(state.templateScaleY, "Y");
    // Kept inside int: an absurd scale must not overflow the conversion.
    return static_cast<int>(std::clamp(std::nearbyint(side * y / x), 0.0, double(INT_MAX)));
}

} // namespace orv
