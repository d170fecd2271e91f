// Window-free rules of the material-image dialog; see thumbnail_steps.h.
#include "generator/ui/thumbnail_steps.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "foundation/core/dialogs.h"
#include "foundation/core/number_text.h"
#include "foundation/core/options.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/input_files.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/imaging/image_queries.h"
#include "generator/engine/imaging/working_picture.h"
#include "generator/engine/material/material_files.h"
#include "platform/core/files.h"
#include "platform/core/text_case.h"

namespace orv {

namespace {

// The file as the system finds it: exact name first, else ignoring case; "" when missing.
std::string existingFile(const std::string& path) {
    return findFileIn(platform::folderOf(path), platform::fileNameOf(path));
}

} // namespace

// The comparison is done in size_t, so a huge count cannot wrap when narrowed; with previewCount
// 10, 25 available gives 25 and 26 available gives 10.
int firstListingCount(int previewCount, std::size_t available) {
    return available <= static_cast<std::size_t>(kListWholeUpTo) ? static_cast<int>(available) : previewCount;
}

// Remaining is capped at INT32_MAX before the cast so the int never wraps; with previewCount 10
// and 4 names left, a step gives 4, and so does all.
int loadStepCount(int previewCount, std::size_t remaining, bool all) {
    const int left = static_cast<int>(std::min<std::size_t>(remaining, INT32_MAX));
    return all ? left : std::min(previewCount, left);
}

std::optional<std::string> loadAllQuestion(bool packageInput, std::size_t remainingPackages) {
    // With 100 packages left no question is asked, and input other than packages never asks.
    if (!packageInput || remainingPackages < static_cast<std::size_t>(kAskBeforeLoadingAll)) return std::nullopt;
    std::string text = txtLoadAllQuestion;
    // Only the first "%s" is replaced; a text without one is asked unchanged.
    const auto mark = text.find("%s");
    if (mark != std::string::npos) text.replace(mark, 2, std::to_string(remainingPackages));
    return text;
}

bool confirmLoadAll(bool packageInput, std::size_t remainingPackages) {
    const std::optional<std::string> question = loadAllQuestion(packageInput, remainingPackages);
    // MessageBox runs only when a question exists; any answer other than IDNO lets the load go
    // ahead.
    return !question ||
           MessageBox(*question, getApplicationTitle() + " - " + txtConfirmation, MB_YESNO | MB_ICONQUESTION) != IDNO;
}

std::vector<std::string> takeFirstNames(std::vector<std::string>& names, std::size_t count) {
    // The count is cut to the size so both iterators stay in range; 3 names with count 10 moves
    // all 3 and leaves names empty.
    count = std::min(count, names.size());
    std::vector<std::string> taken(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

void addSortedNames(std::vector<std::string>& list, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The duplicate check is an exact, case-sensitive linear scan, while placement ignores
        // case, so "A.png" and "a.png" can both be held.
        if (std::find(list.begin(), list.end(), name) != list.end()) continue;
        // upper_bound assumes the list is already sorted by LessIgnoreCase and places a new name
        // after those equal to it ignoring case.
        list.insert(std::upper_bound(list.begin(), list.end(), name, platform::LessIgnoreCase()), name);
    }
}

std::vector<std::string> namesByMasks(const std::string& folder, const std::vector<std::string>& masks,
                                      bool dropCompanionMaps) {
    std::vector<std::string> names;
    for (const std::string& mask : masks) {
        // A file matching two masks is added once for each mask.
        for (std::string& name : platform::listFolder(folder, platform::EntryKinds::Files, mask))
            if (!dropCompanionMaps || !isCompanionMap(name)) names.push_back(std::move(name));
    }
    return names;
}

ShownPicture pictureToShow(std::string& selectedPreviewFile, const std::string& inputFolder,
                           const std::vector<std::string>& entries, const std::string& folder) {
    // Both sides are lowercased, and only the remembered folder gets a trailing separator, so
    // inputFolder must already end with one to match.
    if (!selectedPreviewFile.empty() && platform::fileExists(selectedPreviewFile) &&
        platform::asciiLower(platform::withTrailingSeparator(platform::folderOf(selectedPreviewFile))) !=
            platform::asciiLower(inputFolder))
        selectedPreviewFile.clear();
    // Only the file name is looked up, with exact comparison, so a case difference falls through
    // to the first entry.
    if (!selectedPreviewFile.empty() && platform::fileExists(selectedPreviewFile)) {
        const auto it = std::find(entries.begin(), entries.end(), platform::fileNameOf(selectedPreviewFile));
        if (it != entries.end()) return {static_cast<int>(it - entries.begin()), selectedPreviewFile};
    }
    if (entries.empty()) return {};
    // The folder is joined without a separator, so it must end with one.
    return {0, folder + entries.front()};
}

CropFrame clipCropFrame(const CropFrame& frame, double aspectRatio) {
    CropFrame clipped = frame;
    // Left and top are kept between 0 and 502 so at least 10 pixels remain; a left of 600 becomes
    // 502, and a width of 100 there becomes 10.
    clipped.left = std::clamp(clipped.left, 0, kWorkingPictureSide - kMinCropSide);
    clipped.top = std::clamp(clipped.top, 0, kWorkingPictureSide - kMinCropSide);
    clipped.width = std::clamp(clipped.width, kMinCropSide, kWorkingPictureSide - clipped.left);
    // Height from the width, cut at the bottom edge (the width follows the cut).
    clipped = fitInitialPreviewCrop(clipped, aspectRatio);
    // The frame's smallest size wins over the ratio.
    clipped.width = std::clamp(clipped.width, kMinCropSide, kWorkingPictureSide - clipped.left);
    clipped.height = std::clamp(clipped.height, kMinCropSide, kWorkingPictureSide - clipped.top);
    return clipped;
}

std::string cropGeometry(const CropFrame& frame) {
    // A 100x80 frame at 5,7 gives "100x80+5+7".
    return std::to_string(frame.width) + "x" + std::to_string(frame.height) + "+" + std::to_string(frame.left) + "+" +
           std::to_string(frame.top);
}

std::optional<int> editInteger(const std::string& text) {
    // Two different fallbacks tell "no integer" apart from a number equal to one of them.
    const std::int32_t first = strToIntDef(text, 0);
    // Text that strToIntDef can read gives the same number for both fallbacks; "abc" gives 0 and 1
    // and so nullopt, while "0" gives 0 twice.
    if (first != strToIntDef(text, 1)) return std::nullopt;
    return first;
}

BigImageSide clampBigImageSide(const std::string& text) {
    const std::optional<int> value = editInteger(text);
    // "abc" gives 2000 with the edit set to "2000"; "900" gives 1000 and "2500" gives 2000, both
    // going on; "1200" leaves the text as it is.
    if (!value) return {kBigImageMax, std::to_string(kBigImageMax), false};
    if (*value < kBigImageMin) return {kBigImageMin, std::to_string(kBigImageMin), true};
    if (*value > kBigImageMax) return {kBigImageMax, std::to_string(kBigImageMax), true};
    return {*value, std::nullopt, true};
}

BigImageSize okBigImageSize(const std::string& textX, const std::string& textY) {
    const std::optional<int> x = editInteger(textX);
    const std::optional<int> y = editInteger(textY);
    // The struct's defaults give 2000 x 1500 here; values that parse are not clamped, so "5" stays
    // 5.
    if (!x || !y) return {};
    return {*x, *y};
}

std::optional<double> aspectRatioFor(bool previewOld, bool previewSM, int previewResX, int previewResY) {
    // A small size wins whatever the big sides hold; 2000 x 1500 otherwise gives 0.75, and the
    // zero check keeps the division from running on 0.
    if (previewOld || previewSM) return 1.0;
    if (previewResX == 0 || previewResY == 0) return std::nullopt;
    return static_cast<double>(previewResY) / previewResX;
}

std::string resolutionWrongText(const std::string& textX, const std::string& textY) {
    // The raw edit texts end the message, e.g. "abc" and "1500" give "abcx1500".
    return "Material images resolution is wrong! Please correct it.\n\r\n\r" + textX + "x" + textY;
}

FrameColor frameColorForMean(const std::string& meanText) {
    if (meanText.empty()) return FrameColor::Black;
    double mean = 1;
    if (!tryStrToFloatAny(meanText, mean)) mean = 1;
    // "0.3" and "0.5" give white, since only a mean above 0.5 gives black; unparsable text keeps 1
    // and gives black.
    return mean > 0.5 ? FrameColor::Black : FrameColor::White;
}

FrameColor getFrameColor(const std::string& bmpFile) {
    std::string output;
    // An empty answer from identify gives black; its error text goes to lastImageMagickError.
    imIdentify("-format %[fx:mean] " + escapeBlanks(bmpFile), "", output, lastImageMagickError());
    return frameColorForMean(output);
}

std::string ConvertToBmp(const std::string& input, const std::string& out) {
    std::string src = existingFile(input);
    // A missing input returns before the temp folder is made or anything is converted.
    if (src.empty()) return {};
    createFolderPath(engineState().tempFolder);
    std::string& error = lastImageMagickError();
    if (templateState().useTemplate) {
        const ImageSize size = imageSize(src);
        // An 800x600 picture is first forced to 600x600, then to templateScaledWidth(600) x 600;
        // "!" ignores the proportions in both steps.
        const int side = std::min(size.width, size.height);
        const std::string square = std::to_string(side);
        imConvert(escapeBlanks(src) + " -resize " + square + "x" + square + "! " + escapeBlanks(out),
                  "ConvertToBmp - resize", error);
        // The template's proportions start from the square picture.
        imConvert(escapeBlanks(out) + " -resize " + std::to_string(templateScaledWidth(side)) + "x" + square + "! " +
                      escapeBlanks(out),
                  "ConvertToBmp - resize", error);
        // The working picture is then made from the resized file, which it overwrites.
        src = out;
    }
    const ImageSize size = imageSize(src);
    makeWorkingPicture(src, size.width, size.height, out,
                       {"ConvertToBmp - tile", "ConvertToBmp - strech", "ConvertToBmp - strech on X and tile on Y",
                        "ConvertToBmp - tile"});
    std::error_code ec;
    // The error_code overload makes a missing or unreadable result give "" instead of throwing.
    return std::filesystem::is_regular_file(out, ec) ? out : std::string();
}

} // namespace orv
