// Masked delete (see masked_delete.h).
#include "setup_plugin/plugin/masked_delete.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/files.h"
#include "setup_plugin/plugin/setup_log.h"
#include "setup_plugin/plugin/tree_entries.h"

namespace orv::setup {
namespace {

constexpr std::int32_t kFileNotDeleted = 1;
constexpr std::int32_t kFolderNotRemoved = 2;

bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool utils_DeleteFile(const std::string& file, const std::string& pLogFile) {
    try {
        // A link has no attribute of its own: asking would change its target's.
        if (!isLink(file) && platform::isReadOnly(file) && !platform::setReadOnly(file, false)) {
            AppendLogLine(pLogFile, "ErrorCode: ReadOnly attribute can not be changed.");
            AppendLogLine(pLogFile, "File: " + file);
        }
        const bool deleted = platform::deleteFile(file);
        AppendLogLine(pLogFile, (deleted ? " -> OK deleting file " : " -> ERROR deleting file ") + file);
        return deleted;
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, "ErrorCode : utils_DeleteFile");
        AppendLogLine(pLogFile, e.what());
        return false;
    }
}

std::int32_t deleteFiles(const std::string& pFolder, const std::string& pMask, bool bRecursive,
                         const std::string& pLogFile) {
    const std::string callLine = "plinset_DeleteFiles(" + pFolder + ", " + pMask + ")";
    std::int32_t code = 0;
    AppendLogLine(pLogFile, callLine);
    try {
        if (pFolder.empty()) {
            // Windows would take the folder as the drive's root.
            AppendLogLine(pLogFile, " -> no folder given, nothing deleted");
        } else {
            const std::string folder = platform::withTrailingSeparator(
                platform::resolveCaseInsensitive(platform::toForwardSlashes(pFolder)));
            if (isPlainMask(pMask)) {
                for (const std::string& name : platform::listFolder(folder, platform::EntryKinds::All, pMask)) {
                    if (isRealFolder(folder + name)) continue;
                    if (!utils_DeleteFile(folder + name, pLogFile)) return kFileNotDeleted;
                }
            }
            if (bRecursive) {
                for (const std::string& name : platform::listFolder(folder, platform::EntryKinds::All)) {
                    if (!isRealFolder(folder + name)) continue;
                    const std::int32_t inner = deleteFiles(folder + name, pMask, true, pLogFile);
                    if (inner == kFileNotDeleted) return kFileNotDeleted;
                    // A folder that stayed earlier keeps showing in the code.
                    if (code != kFolderNotRemoved) code = inner;
                    if (::rmdir((folder + name).c_str()) != 0) {
                        AppendLogLine(pLogFile, " -> ERROR deleting folder " + folder + name);
                        code = kFolderNotRemoved;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, "ErrorCode : plinset_DeleteFiles");
        AppendLogLine(pLogFile, e.what());
        return kFileNotDeleted;
    }
    writeResultLines(pLogFile, code, {"(0 = OK)", "(1 = error deleting file)", "(2 = error deleting folder)"},
                     callLine);
    return code;
}

} // namespace orv::setup
