// Outputs of one material; see material_outputs.h.
#include "generator/engine/batch/material_outputs.h"

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/imaging/material_images.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"

namespace orv {

namespace {

// Copies the working folder's `name` to the output folder, over the old file; an old file
// whose name differs only in case goes first, so the output keeps one file of that name.
void replaceInOutput(const std::string& name) {
    const EngineState& state = engineState();
    if (const std::string old = findFileIn(state.outputFolder, name); !old.empty() && fileNameOf(old) != name) {
        std::error_code ec;
        std::filesystem::remove(old, ec);
    }
    copyFileBetween(state.tempFolder, name, state.outputFolder, name);
}

} // namespace

void copyMaterialToOutput(const std::string& matName) {
    const EngineState& state = engineState();
    writeLog("+ Copy materials ...");
    if (fileExistsIn(state.tempFolder, matName)) replaceInOutput(matName);
    const std::string copied = findFileIn(state.outputFolder, matName);
    if (copied.empty()) return;
    for (const char* key : {"tex image", "bumps", "metallic image", "roughness image"}) {
        if (state.removeTexture && std::string(key) == "tex image") continue;
        const std::string file = getMatImageFile(copied, key);
        if (!file.empty() && fileExistsIn(state.tempFolder, file)) replaceInOutput(file);
    }
}

void createMaterialImagesOf(const std::string& matName) {
    const EngineState& state = engineState();
    writeLog("+ Create preview image ...");
    const std::string mat = findFileIn(state.tempFolder, matName);
    if (mat.empty()) return;
    std::string texture = getMatImageFile(mat, "tex image");
    if (texture.empty() && fileExistsIn(state.tempFolder, fileBaseName(matName) + ".jpg"))
        texture = fileBaseName(matName) + ".jpg";
    if (!texture.empty() && haveFileNamed(state.tempFolder, texture))
        CreateMaterialImages(state.tempFolder, state.outputFolder, texture, materialImageOptions(state));
}

} // namespace orv
