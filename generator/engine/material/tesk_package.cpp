// The packaging step of the batch; see tesk_package.h.
#include "generator/engine/material/tesk_package.h"

#include <filesystem>
#include <utility>

#include "foundation/core/exceptions.h"
#include "foundation/zip/orv_zip.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/imaging/sphere_preview.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/package_files.h"

namespace orv {

std::vector<std::string> teskPackageEntries(const std::string& matName) {
    const EngineState& state = engineState();
    const std::string work = state.tempFolder;
    std::vector<std::string> wanted = {"id.txt", "meta.txt", "name.csv", "timestamp.txt", "preview.jpeg"};
    const std::string mat = matName.empty() ? std::string() : findFileIn(work, matName);
    if (!mat.empty()) {
        if (!state.removeTexture) wanted.push_back(getTexImageFile(mat));
        wanted.push_back(matName);
        for (const MapKind& kind : kMapKinds) wanted.push_back(getMatImageFile(mat, kind.key));
    }
    std::vector<std::string> entries;
    for (const std::string& name : wanted) {
        if (fileExistsIn(work, name)) entries.push_back(name);
    }
    return entries;
}

void createTeskPackage(const std::string& inputBase, const std::string& matName) {
    const EngineState& state = engineState();
    const std::string work = state.tempFolder;
    const std::string materialBase = fileBaseName(matName);

    if (!state.removeTexture && !matName.empty()) {
        if (const std::string mat = findFileIn(work, matName); !mat.empty()) {
            const std::string texture = getTexImageFile(mat);
            if (!texture.empty() && haveFileNamed(work, texture)) CreateThumbnail(work, texture);
        }
    }
    writeIdFile(work);
    writeMetaFile(work);
    if (!fileExistsIn(work, "name.csv")) writeNameFile(work, materialBase);
    writeTimestampFile(work);

    if (state.outputFolder.empty()) throw EFCreateError("No output folder for the package " + inputBase + ".tesk");
    TOrvZip writer;
    writeLog("+ Create Lumo.tablo material " + state.outputFolder + materialBase + ".tesk");
    const std::string packageName = inputBase + ".tesk";
    if (const std::string old = findFileIn(state.outputFolder, packageName); !old.empty()) {
        std::filesystem::remove(old);
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& entry : teskPackageEntries(matName)) files.emplace_back(findFileIn(work, entry), entry);
    if (files.empty()) return;
    writer.SetZipFileName(state.outputFolder + packageName);
    writer.multiAdd(files);
}

} // namespace orv
