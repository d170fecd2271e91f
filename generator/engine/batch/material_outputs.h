#pragma once
// The per-material outputs of a job besides the package: the definition with its texture
// and maps, and the material images. Each is staged into the material's OutputSet, which
// puts them in place together once everything of the material was made.
#include <string>

#include "generator/engine/material/output_set.h"

namespace orv {

// Stages engineState().tempFolder + matName and then every file the definition names
// ("tex image" unless the job is monochrome, "bumps", "metallic image", "roughness image")
// that is in the working folder. Throws when one can't be written.
void stageMaterialFiles(OutputSet& outputs, const std::string& matName);

// Makes the material images of the definition's texture (or of its generated plain-colour
// "<base>.jpg") in a staging folder and stages them below the output folder. Throws when
// a picture asked for could not be made.
void stageMaterialImages(OutputSet& outputs, const std::string& matName);

// Throws when the working folder holds `textureName` and ImageMagick can't read it as a
// picture (an empty file, another format under a picture's name).
void checkTextureReadable(const std::string& textureName);

} // namespace orv
