#pragma once
// Turns one input file of a batch into a material definition with its files in the
// working folder (engineState().tempFolder): packages and .mat files, or textures with
// their companion maps. Also gets a package's texture into the preview working folder.
#include <string>

#include "generator/engine/material/image_commands.h"
#include "generator/engine/material/material_options.h"

namespace orv {

// A .tesk package is unpacked, a .mat file (with its .msr) copied; the definition found is
// made B + ".mat", its texture copied to B + its extension and the texture line pointed at
// it, or a plain-colour texture made from its dif colour; maps are fetched from the input
// folder; the mapping lines are added. Returns B + ".mat", "" when no definition was found.
// Errors of the ZIP reader are let out.
std::string CreateMatFromPackage(const std::string& inputFolder, const std::string& fileName,
                                 MaterialOptions& options, ImageCommands& images = imageMagickCommands());

// Takes the definition beside the texture or writes one (CreateMatFile), copies the .msr
// file (also as "name.csv"), the texture and its maps; adds the mapping lines.
// Returns B + ".mat".
std::string CreateMatFromTexture(const std::string& inputFolder, const std::string& fileName,
                                 MaterialOptions& options, ImageCommands& images = imageMagickCommands());

// Rebuilds the working folder from the package or .mat input and copies its texture as
// B + extension into the preview working folder (making a plain-colour one when it has
// none). The second argument is not used. Errors of the ZIP reader are let out.
void ExtractPackageTexture(const std::string& inputFolder, const std::string& unused, const std::string& fileName,
                           ImageCommands& images = imageMagickCommands());

} // namespace orv
