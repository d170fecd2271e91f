// File side of the initial preview; see initial_preview.h.
#include "generator/engine/batch/initial_preview.h"

#include <cmath>
#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/batch/input_files.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/material/input_conversion.h"
#include "generator/engine/material/material_files.h"

namespace orv {

CropFrame fitInitialPreviewCrop(const CropFrame& stored, double aspectRatio) {
    // NaN, infinity, zero and negative ratios all fall back to 1, so the division below never
    // divides by zero.
    const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 1.0;
    CropFrame frame = stored;
    frame.height = static_cast<int>(std::trunc(frame.width * ratio));
    // Example: width 200, top 400, ratio 0.75 gives height 150. Only 512 - 400 = 112 rows are
    // left, so the height becomes 112 and the width trunc(112 / 0.75) = 149.
    if (kWorkingPictureSide - frame.top < frame.height) {
        frame.height = kWorkingPictureSide - frame.top;
        frame.width = static_cast<int>(std::trunc(frame.height / ratio));
    }
    return frame;
}

InitialPreviewFiles initialPreviewFiles(bool packageInput) {
    EngineState& state = engineState();
    // The folder starts as the input folder. A package input with no packages returns it with no
    // files, and the working folder is not emptied.
    InitialPreviewFiles result{state.inputFolder, {}};
    if (packageInput) {
        createFolderPath(state.tempFolder);
        createFolderPath(state.previewTempFolder);
        state.fileMasks = inputFileMasks(true);
        // Package names are listed with companion maps kept, and only the first name in
        // case-ignoring order is extracted.
        state.inputFiles = listInputFiles(state.inputFolder, state.fileMasks, false);
        if (state.inputFiles.empty()) return result;
        ExtractPackageTexture(state.inputFolder, state.outputFolder, state.inputFiles.front());
        result.folder = state.previewTempFolder;
    }
    createFolderPath(state.tempFolder);
    state.fileMasks = inputFileMasks(false);
    // Both fileMasks and inputFiles in the shared state are overwritten with the picture list.
    // After package input they no longer hold the packages.
    state.inputFiles = listInputFiles(result.folder, state.fileMasks, true);
    result.files = state.inputFiles;
    if (result.files.empty()) deleteFolderFiles(state.tempFolder);
    return result;
}

bool cropInitialPreview(const std::string& tex, const CropFrame& frame, const std::string& prev) {
    // ImageMagick geometry WxH+X+Y, e.g. "149x112+20+400" for the example above.
    const std::string region = std::to_string(frame.width) + "x" + std::to_string(frame.height) + "+" +
                               std::to_string(frame.left) + "+" + std::to_string(frame.top);
    // +repage drops the crop's page offset before -thumbnail fits the cut within 63x63, keeping
    // its aspect.
    imConvert(escapeBlanks(tex) + " -crop " + region + " +repage -thumbnail 63x63 " + escapeBlanks(prev),
              "(crop trumbnail)", lastImageMagickError());
    std::error_code ec;
    // The error_code overloads keep a missing file from throwing. A failed conversion still leaves
    // a preview, as a full copy of the working picture.
    if (!std::filesystem::is_regular_file(prev, ec)) copyFileOver(tex, prev);
    return std::filesystem::is_regular_file(prev, ec);
}

void clearInitialPreviewFolders() {
    const EngineState& state = engineState();
    deleteFolderFiles(state.tempFolder);
    deleteFolderFiles(state.previewTempFolder);
}

} // namespace orv
