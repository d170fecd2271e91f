#pragma once
// Builds a material package (.tesk) from the material prepared in the working folder:
// sphere preview, identification files, then the archive in the output folder with its
// entries in their fixed order.
#include <string>
#include <vector>

#include "generator/engine/material/output_set.h"

namespace orv {

// The package's entries, each from the working folder under its bare name and only when
// its source file is there: "id.txt", "meta.txt", "name.csv", "timestamp.txt",
// "preview.jpeg", the texture (not for monochrome materials), the definition and the
// normal, metallic and roughness maps it names. `matName` may be "" (no definition).
std::vector<std::string> teskPackageEntries(const std::string& matName);

// Makes "preview.jpeg" (unless monochrome) and the identification files in
// engineState().tempFolder, then builds the package inputBase + ".tesk" in a folder below
// it, reads it back, checks that it holds every entry whole and stages it as inputBase +
// ".tesk" of the output folder; the old package is replaced when `outputs` is committed.
// Throws with the reason when the preview, an identification file or the archive can't be
// written. The process's current folder is not used.
void stageTeskPackage(OutputSet& outputs, const std::string& inputBase, const std::string& matName);

} // namespace orv
