// Tree copy (see file_copy.h).
#include "setup_plugin/plugin/file_copy.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "setup_plugin/plugin/setup_log.h"
#include "setup_plugin/plugin/tree_entries.h"

namespace orv::setup {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string below(const std::string& folder, const std::string& name) {
    return platform::resolveCaseInsensitive(platform::withTrailingSeparator(folder) + name);
}

bool copyTree(const std::string& source, const std::string& mask, const std::string& destination,
              const std::string& pLogFile, std::set<FolderId>& entered) {
    try {
        struct stat st;
        // A folder seen before (two links to it, or a link back up the tree) is not copied again.
        if (::stat(source.c_str(), &st) == 0 && !entered.insert({st.st_dev, st.st_ino}).second) return true;
        if (platform::isStrictlyInside(source, destination))
            throw Exception("The destination folder " + destination + " lies inside the source folder " + source);
        const std::vector<std::string> files =
            isPlainMask(mask) ? platform::listFolder(source, platform::EntryKinds::Files, mask)
                              : std::vector<std::string>{};
        for (const std::string& name : files)
            if (!enhCopyFile(below(source, name), below(destination, name), pLogFile)) return false;
        for (const std::string& name : platform::listFolder(source, platform::EntryKinds::Folders)) {
            const std::string target = below(destination, name);
            struct stat existing;
            if (::lstat(target.c_str(), &existing) != 0) ::mkdir(target.c_str(), 0777); // its failure shows in the copies
            if (!copyTree(below(source, name), mask, target, pLogFile, entered)) return false;
        }
        return true;
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, std::string("ErrorCode : enhCopyFilesRecursiv \n\r") + e.what());
        return false;
    }
}

} // namespace

bool enhCopyFile(const std::string& source, const std::string& destination, const std::string& pLogFile) {
    try {
        if (platform::isReadOnly(source) && !platform::setReadOnly(source, false))
            AppendLogLine(pLogFile, "ErrorCode: Following file can not be copied because is read only and I can not "
                                    "change the attribute: \n\r" + source);
        const bool copied = platform::copyFile(source, destination);
        AppendLogLine(pLogFile, "CopyFile");
        AppendLogLine(pLogFile, "  from " + source);
        AppendLogLine(pLogFile, "  to " + destination);
        AppendLogLine(pLogFile, copied ? "-> OK" : "-> ERROR");
        return copied;
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, std::string("ErrorCode : enhCopyFile : \n\r") + e.what());
        return false;
    }
}

bool enhCopyFilesRecursiv(const std::string& source, const std::string& mask, const std::string& destination,
                          const std::string& pLogFile) {
    std::set<FolderId> entered;
    return copyTree(source, mask, destination, pLogFile, entered);
}

std::int32_t addFiles(const std::string& pSourceDir, const std::string& pDestDir, const std::string& pLogFile) {
    static constexpr std::string_view callLine = "plinset_AddFiles";
    std::int32_t code = 0;
    AppendLogLine(pLogFile, callLine);
    try {
        const std::string source = platform::resolveCaseInsensitive(platform::toForwardSlashes(pSourceDir));
        const std::string destination = platform::resolveCaseInsensitive(platform::toForwardSlashes(pDestDir));
        if (!isFolder(source))
            code = 1;
        else if (!isFolder(destination))
            code = 2;
        else if (!enhCopyFilesRecursiv(source, "*.*", destination, pLogFile))
            code = 3;
    } catch (const std::exception&) {
        // The code stays what it was.
    }
    writeResultLines(pLogFile, code,
                     {"(0 = OK)", "(1 = source path is empty)", "(2 = destination path os empty)",
                      "(3 = error copying file)"},
                     callLine);
    return code;
}

} // namespace orv::setup
