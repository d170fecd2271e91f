// File steps of the material engine; see material_files.h.
#include "generator/engine/material/material_files.h"

#include <filesystem>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/working_folders.h"
#include "generator/engine/material/mat_text.h"
#include "platform/core/files.h"
#include "platform/core/staged_file.h"

namespace orv {

namespace fs = std::filesystem;

// Works on the last path part only: with no dot the whole name is the base, and a leading dot
// counts as the extension, so ".hidden" gives "" here.
std::string fileBaseName(const std::string& fileName) {
    const std::string name = platform::fileNameOf(fileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Mirror of fileBaseName: "a.b.mat" gives ".mat", and a name whose only dot leads, such as
// ".hidden", is all extension.
std::string fileExtension(const std::string& fileName) {
    const std::string name = platform::fileNameOf(fileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// With no extension the result starts with the blank, so "wood" gives " wood".
std::string fileNameWords(const std::string& fileName) {
    const std::string extension = fileExtension(fileName);
    return (extension.empty() ? extension : extension.substr(1)) + " " + fileBaseName(fileName);
}

// An empty folder, or a name with a path part, finds nothing. The error_code form keeps the check
// from throwing, so an unreadable path counts as absent.
std::string findFileIn(const std::string& folder, const std::string& name) {
    if (folder.empty() || !isBareFileName(name)) return "";
    const std::string path = platform::resolveCaseInsensitive(platform::withTrailingSeparator(folder) + name);
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path : "";
}

bool fileExistsIn(const std::string& folder, const std::string& name) {
    return !findFileIn(folder, name).empty();
}

bool haveFileNamed(const std::string& folder, const std::string& name) {
    const std::string found = findFileIn(folder, name);
    if (found.empty()) return false;
    // A file found only under another case spelling is copied to the exact name, and the copy's
    // success is the answer. The differently spelled file stays.
    return platform::fileNameOf(found) == name || copyFileOver(found, platform::folderOf(found) + name);
}

void copyFileReplacing(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw EFOpenError("Cannot open file \"" + source + "\". Not a file.");
    // When the target already is the source file, nothing is written; this covers the same path
    // spelled in another case. A failed equivalence check lets the copy go ahead.
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return;
    // The staged file replaces the target only at commit, so a throw from copyFrom leaves the old
    // target as it was.
    platform::StagedFile copy(target, durabilityFor(target));
    copy.copyFrom(source);
    copy.commit();
}

bool copyFileOver(const std::string& source, const std::string& target) {
    try {
        copyFileReplacing(source, target);
        return true;
    } catch (const std::exception&) {
        // Only std::exception becomes false; anything else still propagates.
        return false;
    }
}

void copyFileInto(const std::string& fromFolder, const std::string& name, const std::string& toFolder,
                  const std::string& targetName) {
    const std::string source = findFileIn(fromFolder, name);
    if (source.empty())
        throw EFOpenError("Cannot open file \"" + platform::withTrailingSeparator(fromFolder) + name + "\".");
    // The target name must be bare, like the source name, so the copy stays inside toFolder.
    if (toFolder.empty() || !isBareFileName(targetName))
        throw EFCreateError("Cannot create file \"" + toFolder + targetName + "\".");
    copyFileReplacing(source, platform::withTrailingSeparator(toFolder) + targetName);
}

bool copyFileBetween(const std::string& fromFolder, const std::string& name, const std::string& toFolder,
                     const std::string& targetName) {
    try {
        copyFileInto(fromFolder, name, toFolder, targetName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string firstMatFile(const std::string& folder) {
    if (folder.empty()) return "";
    const auto names = platform::listFolder(folder, platform::EntryKinds::Files, "*.mat");
    return names.empty() ? std::string() : names.front();
}

std::string packageMatFile(const std::string& folder, const std::string& base, const std::string& fallback) {
    // The returned name is the spelling found on disk, which may differ in case from base +
    // ".mat".
    if (const std::string own = findFileIn(folder, base + ".mat"); !own.empty()) return platform::fileNameOf(own);
    if (const std::string diffuse = findFileIn(folder, "diffuse.mat"); !diffuse.empty())
        return platform::fileNameOf(diffuse);
    const std::string first = firstMatFile(folder);
    return first.empty() ? fallback : first;
}

} // namespace orv
