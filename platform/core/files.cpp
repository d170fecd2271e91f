// File system helpers with Windows semantics (see files.h).
#include "platform/core/files.h"

#include "platform/core/exceptions.h"
#include "platform/core/process.h"
#include "platform/core/running_processes.h"
#include "platform/core/staged_file.h"
#include "platform/core/text_case.h"
#include "platform/core/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace orv::platform {

namespace {

// Closes a descriptor or directory stream when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() { if (fd_ >= 0) ::close(fd_); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }

private:
    int fd_;
};

// Entry names of a folder without "." and ".."; empty when it can't be read.
std::vector<std::string> entryNames(DIR* dir) {
    std::vector<std::string> names;
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

// Ignoring ASCII case; names that differ only in case in byte order.
void sortAsListed(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = compareIgnoreCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

std::string joinPath(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool entryExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The single entry of folder whose name equals name ignoring case, or nothing.
std::optional<std::string> uniqueCaseInsensitiveMatch(const std::string& folder, std::string_view name) {
    DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
    std::optional<std::string> match;
    for (auto& candidate : entryNames(dir.get())) {
        if (!equalsIgnoreCase(candidate, name)) continue;
        if (match) return std::nullopt; // ambiguous
        match = std::move(candidate);
    }
    return match;
}

// True when path has more components than base and starts with all of base's.
bool isBelow(const fs::path& base, const fs::path& path) {
    auto b = base.begin(), p = path.begin();
    for (; b != base.end(); ++b, ++p) {
        if (p == path.end() || *b != *p) return false;
    }
    for (; p != path.end(); ++p)
        if (!p->empty()) return true;
    return false;
}

// Deletes name inside the open folder dirFd (whose path is folder), descending without
// following links. With FilesInUse::Keep a file in use stays, and so do its folders.
bool removeEntryAt(int dirFd, const std::string& folder, const std::string& name, FilesInUse inUse) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    const std::string path = joinPath(folder, name);
    if (!S_ISDIR(st.st_mode)) {
        if (inUse == FilesInUse::Keep && !S_ISLNK(st.st_mode) && isFileInUse(path)) return false;
        return ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    }

    bool ok = true;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return false;
    }
    for (const auto& child : entryNames(dir.get())) ok = removeEntryAt(::dirfd(dir.get()), path, child, inUse) && ok;
    dir.reset();
    return ok && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// The names of the absolute form of path (the root left out); nothing when one of them
// is "." or "..", which would let a path step out of the folder it names.
std::optional<std::vector<std::string>> pathNames(const fs::path& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& part : fs::absolute(path, ec)) {
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty() && part != part.root_path()) names.push_back(part.string());
    }
    return names;
}

// The names that follow base's own in path, when path is written as base followed by
// further names; nothing when it isn't.
std::optional<std::vector<std::string>> namesAfter(const fs::path& base, const fs::path& path) {
    const auto prefix = pathNames(base.lexically_normal());
    const auto names = pathNames(path);
    if (!prefix || !names || names->size() <= prefix->size() ||
        !std::equal(prefix->begin(), prefix->end(), names->begin()))
        return std::nullopt;
    return std::vector<std::string>(names->begin() + static_cast<std::ptrdiff_t>(prefix->size()), names->end());
}

// The folder that holds path's last name, opened by walking down from base through real
// folders only, with its path (base resolved, then the names walked). An entry below base
// reached through a link is never reached.
struct FolderOnTheWay {
    enum { Opened, Missing, Refused } state = Refused;
    int error = 0; // why the walk stopped, when the system said
    int fd = -1;
    std::string folder;
    std::string name;
};

FolderOnTheWay openFolderOnTheWay(const std::string& path, const std::string& base) {
    FolderOnTheWay way;
    if (base.empty() || path.empty()) return way;
    std::error_code ec;
    const fs::path realBase = fs::canonical(base, ec);
    if (ec || realBase == realBase.root_path()) return way;
    auto names = namesAfter(base, path);
    if (!names) names = namesAfter(realBase, path);
    if (!names) return way;

    int fd = ::open(realBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        way.error = errno;
        return way;
    }
    std::string folder = realBase.string();
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        const int next = ::openat(fd, (*names)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            // A link on the way fails with ELOOP: it is never followed.
            if (error == ENOENT) way.state = FolderOnTheWay::Missing;
            way.error = error;
            return way;
        }
        fd = next;
        folder = joinPath(folder, (*names)[i]);
    }
    way.state = FolderOnTheWay::Opened;
    way.fd = fd;
    way.folder = std::move(folder);
    way.name = names->back();
    return way;
}

} // namespace

std::string toForwardSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string withTrailingSeparator(std::string_view path) {
    if (path.empty() || path.back() == '/') return std::string(path);
    return std::string(path) + "/";
}

std::string withoutTrailingSeparator(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string resolveCaseInsensitive(std::string_view path) {
    std::string result = path.starts_with('/') ? "/" : "";
    bool resolving = true;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string next = joinPath(result, component);
        if (resolving && component != "." && component != ".." && !entryExists(next)) {
            if (auto match = uniqueCaseInsensitiveMatch(result, component))
                next = joinPath(result, *match);
            else
                resolving = false;
        }
        result = std::move(next);
    }
    if (path.size() > 1 && path.ends_with('/')) result = withTrailingSeparator(result);
    return result;
}

std::vector<std::string> listFolder(const std::string& folder, EntryKinds kinds, std::string_view mask) {
    const std::string resolved = resolveCaseInsensitive(folder);
    DirHandle dir(::opendir(resolved.c_str()));
    std::vector<std::string> names;
    for (auto& name : entryNames(dir.get())) {
        if (!mask.empty() && !matchesMask(name, mask)) continue;
        if (kinds != EntryKinds::All) {
            struct stat st;
            const bool isFolder = ::fstatat(::dirfd(dir.get()), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
            if (isFolder != (kinds == EntryKinds::Folders)) continue;
        }
        names.push_back(std::move(name));
    }
    sortAsListed(names);
    return names;
}

FolderListing listFolderByKind(const std::string& folder) {
    const std::string resolved = resolveCaseInsensitive(folder);
    DirHandle dir(::opendir(resolved.c_str()));
    FolderListing listing;
    if (!dir) return listing;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_REG) {
            listing.files.emplace_back(name);
            continue;
        }
        if (entry->d_type == DT_DIR) {
            listing.folders.emplace_back(name);
            continue;
        }
        struct stat st;
        const bool isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder) {
            listing.files.emplace_back(name);
            continue;
        }
        const bool isLink = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(st.st_mode);
        (isLink ? listing.linkedFolders : listing.folders).emplace_back(name);
    }
    sortAsListed(listing.files);
    sortAsListed(listing.folders);
    sortAsListed(listing.linkedFolders);
    return listing;
}

FileFacts readableFileFacts(const std::string& path) {
    FileFacts facts;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        facts.error = errno;
        return facts;
    }
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        facts.error = errno;
        return facts;
    }
    facts.regular = S_ISREG(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.modified = st.st_mtime;
    facts.mode = st.st_mode;
    return facts;
}

namespace {

// The kind of entry the path names once resolved ignoring case; 0 when there is none.
mode_t existingKind(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(resolveCaseInsensitive(path).c_str(), &st) != 0) return 0;
    return st.st_mode & S_IFMT;
}

} // namespace

bool folderExists(const std::string& path) { return existingKind(path) == S_IFDIR; }

bool fileExists(const std::string& path) { return existingKind(path) == S_IFREG; }

bool isReadOnly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool setReadOnly(const std::string& path, bool readOnly) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return ::chmod(path.c_str(), mode) == 0;
}

void refuseIfReadOnly(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        throw EFCreateError("Cannot create file \"" + path + "\". The file is read-only");
}

bool isStrictlyInside(const std::string& base, const std::string& path) {
    if (base.empty() || path.empty()) return false;
    std::error_code ec;
    const fs::path realBase = fs::canonical(base, ec);
    if (ec) return false;
    const fs::path realPath = fs::weakly_canonical(path, ec);
    return !ec && isBelow(realBase, realPath);
}

bool deleteTree(const std::string& path, const std::string& base, FilesInUse inUse) {
    const FolderOnTheWay way = openFolderOnTheWay(path, base);
    if (way.state != FolderOnTheWay::Opened) return way.state == FolderOnTheWay::Missing;
    const FdGuard guard(way.fd);
    if (inUse == FilesInUse::Keep) {
        // One look at the running processes serves every file of the tree.
        const RunningProcessSnapshot processes;
        return removeEntryAt(way.fd, way.folder, way.name, inUse);
    }
    return removeEntryAt(way.fd, way.folder, way.name, inUse);
}

bool deleteFileBelow(const std::string& path, const std::string& base) {
    const FolderOnTheWay way = openFolderOnTheWay(path, base);
    if (way.state != FolderOnTheWay::Opened) return false;
    const FdGuard guard(way.fd);
    struct stat st;
    if (::fstatat(way.fd, way.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && isFileInUse(joinPath(way.folder, way.name))) return false;
    return ::unlinkat(way.fd, way.name.c_str(), 0) == 0;
}

namespace {

using Leftover = LeftoverOutcome;

Leftover leftover(Leftover::Result result, int error = 0) { return {result, error}; }
Leftover failedLeftover() { return leftover(Leftover::failed, errno); }

// The folder of a leftover, walked to from base; nullopt with the outcome when it can't be.
std::optional<FolderOnTheWay> folderOfLeftover(const std::string& path, const std::string& base, Leftover& outcome) {
    FolderOnTheWay way = openFolderOnTheWay(path, base);
    if (way.state == FolderOnTheWay::Opened) return way;
    if (way.state == FolderOnTheWay::Missing) outcome = leftover(Leftover::missing);
    // A link or a file on the way, or a path not below base, is refused; anything else failed.
    else if (way.error == 0 || way.error == ELOOP || way.error == ENOTDIR) outcome = leftover(Leftover::refused);
    else outcome = leftover(Leftover::failed, way.error);
    return std::nullopt;
}

// What stands at name in the folder; nullopt with the outcome (missing, failed) when nothing can be seen.
std::optional<struct stat> leftoverEntry(int folder, const std::string& name, Leftover& outcome) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
    outcome = errno == ENOENT ? leftover(Leftover::missing) : failedLeftover();
    return std::nullopt;
}

bool isFileOrLink(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode); }

// Whether the entry at name is the file the writer placed there: its device and number,
// then, read from the file itself, what tells it from a later file given that number.
// nullopt with the outcome (failed) when the file can't be opened to tell.
std::optional<bool> isPlacedFile(int folder, const std::string& name, const struct stat& entry,
                                 const FileIdentity& placed, Leftover& outcome) {
    if (!S_ISREG(entry.st_mode) || entry.st_dev != placed.device || entry.st_ino != placed.inode) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP) return false; // gone, or a link since
        outcome = failedLeftover();
        return std::nullopt;
    }
    const FdGuard guard(fd);
    FileIdentity present;
    if (!identityOfOpenFile(fd, present)) {
        outcome = failedLeftover();
        return std::nullopt;
    }
    return isSameFile(placed, present);
}

// act(folder, name, entry) on what stands at path, its folder walked to from base; the
// outcome without acting when it can't be reached or seen.
template <typename Act>
Leftover actOnLeftover(const std::string& path, const std::string& base, const Act& act) {
    Leftover outcome;
    const auto way = folderOfLeftover(path, base, outcome);
    if (!way) return outcome;
    const FdGuard guard(way->fd);
    const auto entry = leftoverEntry(way->fd, way->name, outcome);
    if (!entry) return outcome;
    return act(way->fd, way->name, *entry);
}

} // namespace

LeftoverOutcome removeLeftoverFile(const std::string& path, const std::string& base, bool linksToo,
                                   const FileIdentity* placed) {
    if (placed && !placed->tellsLaterFilesApart()) return leftover(Leftover::refused);
    return actOnLeftover(path, base, [&](int folder, const std::string& name, const struct stat& entry) {
        if (placed) {
            Leftover outcome;
            const std::optional<bool> isPlaced = isPlacedFile(folder, name, entry, *placed, outcome);
            if (!isPlaced) return outcome;
            if (!*isPlaced) return leftover(Leftover::superseded);
        }
        if (!(S_ISREG(entry.st_mode) || (linksToo && S_ISLNK(entry.st_mode))) || !isOwnedByThisUserOrRoot(entry))
            return leftover(Leftover::refused);
        if (::unlinkat(folder, name.c_str(), 0) == 0) return leftover(Leftover::removed);
        return errno == ENOENT ? leftover(Leftover::missing) : failedLeftover();
    });
}

LeftoverOutcome putBackLeftover(const std::string& path, const std::string& targetName, const std::string& base,
                                const FileIdentity& placed) {
    if (targetName.empty() || targetName == "." || targetName == ".." || targetName.find('/') != std::string::npos ||
        !placed.tellsLaterFilesApart())
        return leftover(Leftover::refused);
    return actOnLeftover(path, base, [&](int folder, const std::string& name, const struct stat& backup) {
        if (!isFileOrLink(backup) || !isOwnedByThisUserOrRoot(backup)) return leftover(Leftover::refused);
        Leftover targetOutcome;
        const auto target = leftoverEntry(folder, targetName, targetOutcome);
        if (!target) {
            if (targetOutcome.result != Leftover::missing) return targetOutcome;
            // The name is free: the file was moved aside, or the new one taken away.
            if (::renameat2(folder, name.c_str(), folder, targetName.c_str(), RENAME_NOREPLACE) == 0)
                return leftover(Leftover::putBack);
            if (errno != EINVAL && errno != ENOSYS) return failedLeftover();
            // A file system without the no-replace flag: the name was seen free just now.
        } else if (target->st_dev == backup.st_dev && target->st_ino == backup.st_ino) {
            // A second link of the file in place: renaming one over the other would do nothing.
            if (::unlinkat(folder, name.c_str(), 0) == 0) return leftover(Leftover::removed);
            return failedLeftover();
        } else if (const auto isPlaced = isPlacedFile(folder, targetName, *target, placed, targetOutcome); !isPlaced) {
            return targetOutcome;
        } else if (!*isPlaced) {
            // Installed since by someone else: the backup is older than what stands there.
            if (::unlinkat(folder, name.c_str(), 0) == 0) return leftover(Leftover::superseded);
            return failedLeftover();
        } else if (!isOwnedByThisUserOrRoot(*target)) {
            return leftover(Leftover::refused);
        }
        if (::renameat(folder, name.c_str(), folder, targetName.c_str()) == 0) return leftover(Leftover::putBack);
        return failedLeftover();
    });
}

LeftoverOutcome removeLeftoverFolder(const std::string& path, const std::string& base) {
    return actOnLeftover(path, base, [](int folder, const std::string& name, const struct stat& entry) {
        if (!S_ISDIR(entry.st_mode) || !isOwnedByThisUserOrRoot(entry)) return leftover(Leftover::refused);
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) return leftover(Leftover::removed);
        if (errno == ENOENT) return leftover(Leftover::missing);
        return leftover(Leftover::failed, errno == EEXIST ? ENOTEMPTY : errno);
    });
}

bool appendToFile(const std::string& path, std::string_view bytes) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    return ::close(fd) == 0 && written == static_cast<ssize_t>(bytes.size());
}

void writeFileAtomic(const std::string& path, std::string_view bytes) {
    StagedFile file(path);
    file.write(bytes);
    file.commit();
    // A writer killed before its rename left its temporary; the next write clears it.
    removeAbandonedTemporaries(path);
}

void writeScratchFileAtomic(const std::string& path, std::string_view bytes) {
    StagedFile file(path, Durability::none);
    file.write(bytes);
    file.commit();
}

namespace {

// True when a lock of another open file holds the file: flock(2) locks and record locks
// (fcntl), whoever took them.
bool isLocked(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Open-file-description locks also see the record locks of this very process.
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// The lock and process part of the in-use tests, on the file opened with the access mode.
bool isHeldOpen(const std::string& path, int accessMode) {
    const int fd = ::open(path.c_str(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    const FdGuard guard(fd);
    return isLocked(fd) || isUsedByRunningProcess(path);
}

// Whether the permission bits let this process's user write the file, judged like the
// read-only attribute: for root too.
bool userMayWrite(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (!inGroup && count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        inGroup = got > 0 && std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
    }
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

} // namespace

bool isFileInUse(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IWUSR) == 0) return true;
    return isHeldOpen(path, O_RDONLY);
}

bool isFileInUseForWriting(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & S_IWUSR) == 0 || !userMayWrite(st)) return true;
    return isHeldOpen(path, O_RDWR);
}

bool copyFile(const std::string& source, const std::string& destination) {
    struct stat from, to;
    if (::stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode)) return false;
    if (::stat(destination.c_str(), &to) == 0) {
        if (!S_ISREG(to.st_mode) || isFileInUse(destination)) return false;
        if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return false;
    }
    try {
        StagedFile copy(destination);
        copy.copyFrom(source);
        copy.finish();
        const struct timespec times[2] = {from.st_atim, from.st_mtim};
        if (::chmod(copy.temporaryPath().c_str(), from.st_mode & 07777) != 0 ||
            ::utimensat(AT_FDCWD, copy.temporaryPath().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        copy.commit();
        removeAbandonedTemporaries(destination);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool deleteFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && isFileInUse(path)) return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace orv::platform
