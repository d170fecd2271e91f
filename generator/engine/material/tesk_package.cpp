// The packaging step of the batch; see tesk_package.h.
#include "generator/engine/material/tesk_package.h"

#include <filesystem>
#include <utility>

#include "foundation/core/exceptions.h"
#include "foundation/zip/orv_zip.h"
#include "foundation/zip/zip_reader.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/imaging/sphere_preview.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/output_set.h"
#include "generator/engine/material/package_files.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Where the package is built before it is checked and put in place; inside the working
// folder, so the per-file clean-up removes it.
constexpr const char* kBuildFolder = ".orv-package";

// The archive holds exactly `entries`, each with the size of its source.
void checkPackage(const std::string& package, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Reads the finished archive back and compares it with `entries` position by position, so the
    // archive must hold the entries in the same order they were given. A count mismatch sets
    // `whole` false before the loop, and the loop then never runs.
    const std::unique_ptr<ZipReader> reader = ZipReader::openFile(package);
    const std::vector<ZipEntry>& stored = reader->entries();
    bool whole = stored.size() == entries.size();
    for (std::size_t i = 0; whole && i < stored.size(); ++i) {
        std::error_code ec;
        // The error_code overload of file_size does not throw; a source it can't stat yields the
        // all-ones value. No real stored size equals that, so such an entry makes the check fail.
        whole = stored[i].name == entries[i].second && stored[i].size == std::filesystem::file_size(entries[i].first, ec);
    }
    if (!whole) throw EInOutError("The package \"" + package + "\" was not written completely.");
}

} // namespace

// The order of `wanted` is the archive order that checkPackage later expects. For a definition
// naming a texture and all three maps, the order is the five identification files, the texture,
// the definition, then the maps in kMapKinds order, as the wood.tesk test expects.
std::vector<std::string> teskPackageEntries(const std::string& matName) {
    const EngineState& state = engineState();
    const std::string work = state.tempFolder;
    std::vector<std::string> wanted = {"id.txt", "meta.txt", "name.csv", "timestamp.txt", "preview.jpeg"};
    // With no definition name, or when none is found in the working folder, only the
    // identification files can be entries.
    const std::string mat = matName.empty() ? std::string() : findFileIn(work, matName);
    if (!mat.empty()) {
        // For monochrome materials the texture is left out here. stageTeskPackage also makes no
        // preview for them, so "preview.jpeg" drops out in the existence filter below.
        if (!state.removeTexture) wanted.push_back(getTexImageFile(mat));
        wanted.push_back(matName);
        for (const MapKind& kind : kMapKinds) wanted.push_back(getMatImageFile(mat, kind.key));
    }
    std::vector<std::string> entries;
    for (const std::string& name : wanted) {
        // Keeps bare names only; the caller resolves each one to its full path again with
        // findFileIn.
        if (fileExistsIn(work, name)) entries.push_back(name);
    }
    return entries;
}

void stageTeskPackage(OutputSet& outputs, const std::string& inputBase, const std::string& matName) {
    const EngineState& state = engineState();
    const std::string work = state.tempFolder;
    const std::string materialBase = fileBaseName(matName);

    // The preview is made only when the texture is kept and a definition was given. If the
    // definition names a texture that is not in the working folder, nothing is thrown and the
    // package simply has no preview entry.
    if (!state.removeTexture && !matName.empty()) {
        if (const std::string mat = findFileIn(work, matName); !mat.empty()) {
            const std::string texture = getTexImageFile(mat);
            if (!texture.empty() && haveFileNamed(work, texture) &&
                (!CreateThumbnail(work, texture) || !fileExistsIn(work, "preview.jpeg")))
                throw EInOutError("The sphere preview of " + texture + " could not be made.");
        }
    }
    // Each writer returns 0 on success. Putting `&& written` after the call makes every later
    // writer still run once an earlier one has failed.
    bool written = writeIdFile(work) == 0;
    written = writeMetaFile(work) == 0 && written;
    // An existing name.csv in the working folder is kept rather than written again from the
    // material's base name.
    if (!fileExistsIn(work, "name.csv")) written = writeNameFile(work, materialBase) == 0 && written;
    written = writeTimestampFile(work) == 0 && written;
    if (!written) throw EInOutError("The identification files could not be written into " + work);

    // The output folder is checked before anything is built, so a missing one leaves no build
    // folder behind.
    if (state.outputFolder.empty()) throw EFCreateError("No output folder for the package " + inputBase + ".tesk");
    writeLog("+ Create Lumo.tablo material " + state.outputFolder + materialBase + ".tesk");
    const std::string folder = work + kBuildFolder + "/";
    // Removes a build folder left by an earlier failed package before making it afresh.
    platform::deleteTree(work + kBuildFolder, work);
    if (!createFolderPath(folder)) throw EFCreateError("Can not create directory " + folder);
    const std::string package = folder + inputBase + ".tesk";

    std::vector<std::pair<std::string, std::string>> files;
    // Pairs of (full source path, entry name) in teskPackageEntries' order, which is both what the
    // writer adds and what checkPackage compares against.
    for (const std::string& entry : teskPackageEntries(matName)) files.emplace_back(findFileIn(work, entry), entry);
    {
        TOrvZip writer;
        writer.SetZipFileName(package);
        if (!writer.multiAdd(files)) throw EInOutError("The package \"" + package + "\" could not be written.");
    }
    checkPackage(package, files);
    // The package is only staged here; the build folder is removed once it has been staged.
    outputs.stage(package, inputBase + ".tesk");
    platform::deleteTree(work + kBuildFolder, work);
}

} // namespace orv
