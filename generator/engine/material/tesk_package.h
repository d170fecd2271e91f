#pragma once
// Builds a material package (.tesk) from the material prepared in the working folder:
// sphere preview, identification files, then the archive in the output folder with its
// entries in their fixed order.
#include <string>
#include <vector>

namespace orv {

// The package's entries, each from the working folder under its bare name and only when
// its source file is there: "id.txt", "meta.txt", "name.csv", "timestamp.txt",
// "preview.jpeg", the texture (not for monochrome materials), the definition and the
// normal, metallic and roughness maps it names. `matName` may be "" (no definition).
std::vector<std::string> teskPackageEntries(const std::string& matName);

// Makes "preview.jpeg" (unless monochrome) and the identification files in
// engineState().tempFolder, then writes engineState().outputFolder + inputBase + ".tesk"
// anew. Errors of the ZIP writer are let out; the process's current folder is not used.
void createTeskPackage(const std::string& inputBase, const std::string& matName);

} // namespace orv
