#pragma once
// The per-material outputs of a job besides the package: the definition with its texture
// and maps copied from the working folder to the output folder, and the material images.
#include <string>

namespace orv {

// Copies engineState().tempFolder + matName to the output folder (replacing the old one)
// and then every file the copied definition names ("tex image" unless the job is
// monochrome, "bumps", "metallic image", "roughness image") that is in the working folder.
void copyMaterialToOutput(const std::string& matName);

// Makes the material images of the definition's texture (or of its generated plain-colour
// "<base>.jpg") below the output folder.
void createMaterialImagesOf(const std::string& matName);

} // namespace orv
