#pragma once
// Writes the material definition of a texture: its mean colour and names measured by
// ImageMagick, the companion maps found beside it, and the surface and mapping options.
#include <string>

#include "generator/engine/material/image_commands.h"
#include "generator/engine/material/material_options.h"

namespace orv {

// Writes targetFolder + B + ".mat" for the texture `fileName` of the input folder
// (engineState().inputFolder), B being its base name. Turns ',' into '.' in the snapshot's
// offset texts. Returns true when writing the file FAILED, false when it was written
// (callers ignore it).
bool CreateMatFile(const std::string& targetFolder, const std::string& fileName, MaterialOptions& options,
                   ImageCommands& images = imageMagickCommands());

} // namespace orv
