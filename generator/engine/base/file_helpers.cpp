/*
 * Folder and file routines over POSIX calls and the platform layer: creating missing folders step
 * by step, collecting files by mask with an optional walk that skips linked folders, and deleting
 * a folder's files or whole content. The folder routines first resolve names ignoring case and
 * append a trailing separator.
 */
#include "generator/engine/base/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/files.h"

namespace orv {

namespace {

// lstat does not follow links, so a link to a folder answers false, as does a missing path.
bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool createFolderPath(const std::string& path) {
    const std::string full = platform::withTrailingSeparator(path);
    if (full.empty() || full == "/") return false;
    // Enter the chain of folder names one by one; each existing name is found ignoring case.
    std::string current = full.front() == '/' ? "/" : "";
    std::size_t start = full.front() == '/' ? 1 : 0;
    // The loop needs full to end with '/': then each find stops at a segment's separator, and
    // start passes size() after the last one.
    while (start < full.size()) {
        const std::size_t end = full.find('/', start);
        const std::string name = full.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue; // doubled separators
        // Reusing an existing folder spelled differently, so "/Data/x" enters "/data" rather than
        // making a second folder.
        const std::string next = platform::resolveCaseInsensitive(current + name);
        // EEXIST with the folder now present counts as success, since another process may have
        // made it between the check and mkdir.
        if (!platform::folderExists(next) && ::mkdir(next.c_str(), 0777) != 0 &&
            !(errno == EEXIST && platform::folderExists(next)))
            return false;
        // Continuing from the resolved name keeps later segments under the real spelling.
        current = next + "/";
    }
    return true;
}

bool findFiles(const std::string& folder, const std::string& mask, bool recursive,
               std::vector<std::string>& list) {
    try {
        const std::string base = platform::withTrailingSeparator(platform::resolveCaseInsensitive(folder));
        if (base.empty()) return true;
        // Full paths are appended to the caller's list, which is shared across the recursion.
        for (const std::string& name : platform::listFolder(base, platform::EntryKinds::Files, mask))
            list.push_back(base + name);
        if (!recursive) return true;
        for (const std::string& name : platform::listFolder(base, platform::EntryKinds::Folders)) {
            // Links are not entered: a link back up the tree would never end.
            if (!isRealFolder(base + name)) continue;
            // A failure deeper down ends the whole search; files appended before it stay in the
            // list.
            if (!findFiles(base + name, mask, true, list)) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isTextureFile(const std::string& fileName) {
    // Only the file-name part is tested, so a dot in a folder name doesn't count; rfind takes the
    // last dot: "a.tar.png" gives true, "a.PNG" false.
    const std::string name = platform::fileNameOf(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot);
    return extension == ".png" || extension == ".jpg";
}

void deleteFolderFiles(const std::string& folder) {
    const std::string base = platform::withTrailingSeparator(platform::resolveCaseInsensitive(folder));
    if (base.empty() || base == "/") return;
    for (const std::string& name : platform::listFolder(base, platform::EntryKinds::Files)) {
        const std::string file = base + name;
        struct stat info {};
        // An entry that vanished since the listing is skipped; unlink's result is ignored.
        if (::lstat(file.c_str(), &info) != 0) continue;
        // Windows refuses to delete a read-only file; links are removed, not followed.
        if (!S_ISLNK(info.st_mode) && platform::isReadOnly(file)) continue;
        ::unlink(file.c_str());
    }
}

void emptyFolder(const std::string& folder) {
    const std::string base = platform::withTrailingSeparator(platform::resolveCaseInsensitive(folder));
    if (base.empty() || base == "/") return;
    for (const std::string& name : platform::listFolder(base, platform::EntryKinds::All))
        platform::deleteTree(base + name, base);
}

} // namespace orv
