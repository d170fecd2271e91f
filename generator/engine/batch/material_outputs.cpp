// Outputs of one material; see material_outputs.h.
#include "generator/engine/batch/material_outputs.h"

#include "foundation/core/exceptions.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/imaging/material_images.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Where the material images are made before they are put in place; inside the working
// folder, so the per-file clean-up removes them.
constexpr const char* kImagesFolder = ".orv-images/";

} // namespace

void stageMaterialFiles(OutputSet& outputs, const std::string& matName) {
    const EngineState& state = engineState();
    writeLog("+ Copy materials ...");
    const std::string mat = findFileIn(state.tempFolder, matName);
    // Without the definition in the working folder, nothing at all is staged.
    if (mat.empty()) return;
    // The definition is staged first, under its own name.
    outputs.stage(mat, matName);
    for (const char* key : {"tex image", "bumps", "metallic image", "roughness image"}) {
        // Monochrome jobs leave the texture out, but the maps are still staged.
        if (state.removeTexture && std::string(key) == "tex image") continue;
        const std::string file = getMatImageFile(mat, key);
        // A key the definition lacks gives an empty name and is skipped without searching. A named
        // file that is absent from the working folder is skipped too.
        if (const std::string source = file.empty() ? file : findFileIn(state.tempFolder, file); !source.empty())
            outputs.stage(source, file);
    }
}

void stageMaterialImages(OutputSet& outputs, const std::string& matName) {
    const EngineState& state = engineState();
    writeLog("+ Create preview image ...");
    const std::string mat = findFileIn(state.tempFolder, matName);
    if (mat.empty()) return;
    std::string texture = getMatImageFile(mat, "tex image");
    // A definition naming no texture falls back to "<base>.jpg" when the working folder holds one.
    if (texture.empty() && fileExistsIn(state.tempFolder, fileBaseName(matName) + ".jpg"))
        texture = fileBaseName(matName) + ".jpg";
    // No usable texture means no images, and that is not an error.
    if (texture.empty() || !haveFileNamed(state.tempFolder, texture)) return;
    const std::string staging = state.tempFolder + kImagesFolder;
    // The staging folder is emptied first, so the images are made into a fresh folder.
    platform::deleteTree(staging, state.tempFolder);
    const MaterialImagesResult made =
        CreateMaterialImages(state.tempFolder, staging, texture, state.materialImages, state.outputFolder);
    // An incomplete result throws before anything is staged, so none of this material's images are
    // staged.
    if (!made.complete) throw EInOutError("The material images of " + texture + " could not be made.");
    // Images are staged from the staging folder under their bare names.
    for (const std::string& image : made.images) outputs.stage(staging + image, image);
}

void checkTextureReadable(const std::string& textureName) {
    const std::string texture = findFileIn(engineState().tempFolder, textureName);
    if (texture.empty()) return;
    std::string width, error;
    // "-format %w" prints the width. A failed call or an empty answer both mean the file is not a
    // readable picture.
    if (!imIdentify("-format %w " + escapeBlanks(texture), "(check texture)", width, error) || width.empty())
        throw EInOutError("The texture " + textureName + " can't be read as a picture.");
}

} // namespace orv
