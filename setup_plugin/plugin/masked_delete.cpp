// Masked delete (see masked_delete.h).
#include "setup_plugin/plugin/masked_delete.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "platform/core/files.h"
#include "platform/core/folder_files.h"
#include "platform/core/wildcard.h"
#include "setup_plugin/plugin/setup_log.h"
#include "setup_plugin/plugin/tree_entries.h"

namespace orv::setup {
namespace {

using platform::FolderEntry;
using platform::OpenFolder;

// These are the codes the legend lines list. kFileNotDeleted also ends the call when a folder
// can't be read or anything raises.
constexpr std::int32_t kFileNotDeleted = 1;
constexpr std::int32_t kFolderNotRemoved = 2;

// What one delete shares across its tree.
struct DeleteCall {
    std::string mask;
    std::string log;
    platform::HeldFiles held;
};

void writeDeleteResult(const std::string& log, std::int32_t code, const std::string& callLine) {
    writeResultLines(log, code, {"(0 = OK)", "(1 = error deleting file)", "(2 = error deleting folder)"}, callLine);
}

bool utils_DeleteFile(const OpenFolder& folder, const std::string& name, DeleteCall& call) {
    const std::string path = platform::withTrailingSeparator(folder.path()) + name;
    try {
        // Failing to clear the read-only attribute is only logged; the delete is still tried.
        if (!platform::clearReadOnlyAt(folder.fd(), name, false)) {
            AppendLogLine(call.log, "ErrorCode: ReadOnly attribute can not be changed.");
            AppendLogLine(call.log, "File: " + path);
        }
        const bool deleted = platform::deleteFileAt(folder.fd(), name, call.held);
        AppendLogLine(call.log, (deleted ? " -> OK deleting file " : " -> ERROR deleting file ") + path);
        return deleted;
    } catch (const std::exception& e) {
        AppendLogLine(call.log, "ErrorCode : utils_DeleteFile");
        AppendLogLine(call.log, e.what());
        return false;
    }
}

// The given folder, or nothing when there is none: nothing matches then.
std::optional<OpenFolder> openGiven(const std::string& path) {
    if (!platform::folderExists(path)) return std::nullopt;
    return OpenFolder::open(path);
}

// One folder's call: the given folder (parent null) or parent's subfolder name, shown as
// `shown` in its call line.
std::int32_t deleteIn(OpenFolder* parent, const std::string& name, const std::string& shown, bool recursive,
                      DeleteCall& call) {
    // For a subfolder this shows its full path, e.g. "plinset_DeleteFiles(/t/sub, *.tmp)". Every
    // folder that finishes writes its own result lines, the innermost first.
    const std::string callLine = "plinset_DeleteFiles(" + shown + ", " + call.mask + ")";
    std::int32_t code = 0;
    AppendLogLine(call.log, callLine);
    try {
        std::optional<OpenFolder> folder =
            parent ? parent->child(name, platform::withTrailingSeparator(parent->path()) + name, false)
                   : openGiven(name);
        if (folder) {
            if (parent) parent->leaveFor(*folder);
            const std::string F = platform::withTrailingSeparator(folder->path());
            // The listing is taken once, before anything is deleted, and both loops walk the same
            // list.
            const std::vector<FolderEntry> entries = folder->entries();
            // A mask that isn't plain deletes no file, but the second loop still walks the
            // subfolders and removes any that are empty.
            if (isPlainMask(call.mask)) {
                for (const FolderEntry& entry : entries) {
                    if (entry.kind == FolderEntry::Kind::Folder || !platform::matchesMask(entry.name, call.mask)) continue;
                    // The first file that stays ends this folder's call at once, with 1 and
                    // without its result lines.
                    if (!utils_DeleteFile(*folder, entry.name, call)) return kFileNotDeleted;
                }
            }
            for (const FolderEntry& entry : entries) {
                // Without recursion, subfolders are neither entered nor removed.
                if (!recursive || entry.kind != FolderEntry::Kind::Folder) continue;
                const std::int32_t inner = deleteIn(&*folder, entry.name, F + entry.name, true, call);
                // A failed file deep down ends every level above it in turn, so nothing more is
                // deleted anywhere in the tree.
                if (inner == kFileNotDeleted) return kFileNotDeleted;
                // A folder that stayed earlier keeps showing in the code.
                if (code != kFolderNotRemoved) code = inner;
                // AT_REMOVEDIR fails on a subfolder that still holds something, such as a file the
                // mask didn't name. That is logged and gives 2 without stopping the loop. E.g.
                // sub1 stays (2), then sub2 returns 0: code stays 2.
                if (::unlinkat(folder->fd(), entry.name.c_str(), AT_REMOVEDIR) != 0) {
                    AppendLogLine(call.log, " -> ERROR deleting folder " + F + entry.name);
                    code = kFolderNotRemoved;
                }
            }
            if (parent) parent->comeBackFrom(*folder);
        }
    } catch (const std::exception& e) {
        AppendLogLine(call.log, "ErrorCode : plinset_DeleteFiles");
        AppendLogLine(call.log, e.what());
        return kFileNotDeleted;
    }
    // This is reached only when no early return was taken.
    writeDeleteResult(call.log, code, callLine);
    return code;
}

} // namespace

std::int32_t deleteFiles(const std::string& pFolder, const std::string& pMask, bool bRecursive,
                         const std::string& pLogFile) {
    DeleteCall call;
    call.mask = pMask;
    call.log = pLogFile;
    if (pFolder.empty()) {
        // Windows would take the folder as the drive's root.
        const std::string callLine = "plinset_DeleteFiles(, " + pMask + ")";
        AppendLogLine(pLogFile, callLine);
        AppendLogLine(pLogFile, " -> no folder given, nothing deleted");
        writeDeleteResult(pLogFile, 0, callLine);
        return 0;
    }
    // '\' from the host becomes '/', and the path is looked up ignoring case. The log still shows
    // pFolder as given.
    const std::string folder = platform::resolveCaseInsensitive(platform::toForwardSlashes(pFolder));
    // With no parent the folder is opened by path. A folder that doesn't exist deletes nothing and
    // gives 0 with its result lines.
    return deleteIn(nullptr, folder, pFolder, bRecursive, call);
}

} // namespace orv::setup
