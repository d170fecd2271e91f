// Open folders and the files inside them (see folder_files.h).
#include "platform/core/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/core/exceptions.h"
#include "platform/core/process.h"
#include "platform/core/staged_file.h"
#include "platform/core/text_case.h"

namespace orv::platform {

namespace {

// Every folder failure ends here as an EInOutError whose text joins the verb, the quoted path and
// the system's message for error.
[[noreturn]] void fail(const char* what, const std::string& path, int error) {
    throw EInOutError(std::string("Cannot ") + what + " folder \"" + path + "\". " + std::strerror(error));
}

// Device and inode alone decide identity, so two names or links for one folder give equal
// identities.
FileIdentity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Links are followed, so a link to a folder counts as a folder; a missing entry or a dangling link
// gives false.
bool isFolderAt(int folder, const char* name) {
    struct stat st;
    return ::fstatat(folder, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Bytes from one descriptor to the other; the kernel copies where it can.
bool copyBytes(int from, int to) {
    // Both offsets are null, so the kernel copy moves the descriptors' own positions, and the
    // read/write fallback goes on from wherever the kernel copy stopped. A result of 0 means the
    // source is at its end.
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // Only these errors mean the kernel can't copy between these two files, so they fall back
        // to plain reads and writes; any other error fails the copy.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        break;
    }
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A short write is continued from where it stopped. A write of 0 bytes counts as failure,
        // so the loop can't spin forever.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, block + done, static_cast<size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

} // namespace

// The object owns fd from here on. A constructor that throws runs no destructor, so the descriptor
// is closed here before throwing. The identity is taken once and later lets leaveFor and
// comeBackFrom tell whether this is still the same folder.
OpenFolder::OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        fail("open", path_, error);
    }
    identity_ = identityOf(st);
}

OpenFolder OpenFolder::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open", path, errno);
    return OpenFolder(fd, path);
}

// The name is opened relative to this folder's descriptor, so renames above it don't change which
// folder is reached. Without followLink, a link at name fails the open instead of being followed.
// path serves only for error messages and for the new object.
OpenFolder OpenFolder::child(const std::string& name, const std::string& path, bool followLink) const {
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) fail("open", path, errno);
    return OpenFolder(fd, path);
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from object is left holding -1, so exactly one of the two closes the descriptor.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_), path_(std::move(other.path_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        identity_ = other.identity_;
        path_ = std::move(other.path_);
    }
    return *this;
}

std::vector<FolderEntry> OpenFolder::entries() const {
    // A stream of its own, so the folder's descriptor stays free for the caller.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("read", path_, errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        fail("read", path_, error);
    }
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on an error, so errno is cleared before each call;
    // whatever it holds after the loop tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A link to a file and a dangling link both stay File. DT_UNKNOWN comes from file systems
        // that record no entry types, so the entry is looked at without following it.
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        if (entry->d_type == DT_DIR) {
            kind = FolderEntry::Kind::Folder;
        } else if (entry->d_type == DT_LNK) {
            if (isFolderAt(fd, entry->d_name)) kind = FolderEntry::Kind::LinkToFolder;
        } else if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISDIR(st.st_mode)) kind = FolderEntry::Kind::Folder;
                else if (S_ISLNK(st.st_mode) && isFolderAt(fd, entry->d_name)) kind = FolderEntry::Kind::LinkToFolder;
            }
        }
        entries.push_back({std::string(name), kind});
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) fail("read", path_, error);
    // Names equal when case is ignored are ordered by their bytes, so the order is fixed: "b",
    // "a", "A" sort to "A", "a", "b".
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = compareIgnoreCase(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

// The descriptor is closed only when the child's ".." is still this folder, so comeBackFrom with
// that same child can reach it again. In any other case it stays open.
void OpenFolder::leaveFor(const OpenFolder& child) {
    struct stat parent;
    if (::fstatat(child.fd_, "..", &parent, 0) == 0 && identityOf(parent) == identity_) {
        ::close(fd_);
        fd_ = -1;
    }
}

// This does nothing while the descriptor is open. Otherwise the folder is reopened through the
// child's "..", and the reopened folder is accepted only if its identity matches; a folder moved
// in between throws.
void OpenFolder::comeBackFrom(const OpenFolder& child) {
    if (fd_ >= 0) return;
    fd_ = ::openat(child.fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && identityOf(st) == identity_) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw EInOutError("The folder \"" + path_ + "\" was moved meanwhile");
}

// The walk climbs through ".." until a folder is its own parent, which happens at the root, or
// until an open fails. The first entry is the folder itself, and the last is the root.
std::vector<FileIdentity> folderAndAbove(const OpenFolder& folder) {
    std::vector<FileIdentity> folders{folder.identity()};
    int fd = ::openat(folder.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    while (fd >= 0 && ::fstat(fd, &st) == 0 && identityOf(st) != folders.back()) {
        folders.push_back(identityOf(st));
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
    }
    if (fd >= 0) ::close(fd);
    return folders;
}

// A missing entry, a link and a file the owner may already write all count as done. The 07777 mask
// keeps the setuid, setgid and sticky bits while adding owner write.
bool clearReadOnlyAt(int folder, const std::string& name, bool followLink) {
    struct stat st;
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(folder, name.c_str(), &st, flags) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0)
        return true;
    return ::fchmodat(folder, name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) == 0;
}

// Both names are followed if they are links. The destination is refused when it is read-only, held
// open, not a regular file, or the source itself.
bool copyFileAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                HeldFiles& held) {
    struct stat from, to;
    if (::fstatat(fromFolder, fromName.c_str(), &from, 0) != 0 || !S_ISREG(from.st_mode)) return false;
    if (::fstatat(toFolder, toName.c_str(), &to, 0) == 0) {
        if (!S_ISREG(to.st_mode) || (to.st_mode & S_IWUSR) == 0 || held.holds(to)) return false;
        if (identityOf(to) == identityOf(from)) return false;
    }
    const int in = ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return false;
    std::string temporary;
    int out = -1;
    // O_EXCL never reuses an existing name. Only a name clash (EEXIST) leads to a fresh name, at
    // most 100 times, and any other error stops at once.
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temporary = temporaryNameFor(toName);
        // Mode 0600 keeps the half-written copy private until fchmod gives it the source's bits.
        out = ::openat(toFolder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        ::close(in);
        return false;
    }
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    bool copied = copyBytes(in, out) && ::fchmod(out, from.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
    ::close(in);
    // The close result counts too, since a write error may only show up at close; the descriptor
    // is closed even when the copy already failed.
    copied = ::close(out) == 0 && copied;
    if (copied && ::renameat(toFolder, temporary.c_str(), toFolder, toName.c_str()) == 0) return true;
    ::unlinkat(toFolder, temporary.c_str(), 0);
    return false;
}

// A link is removed whatever its bits. A regular file is refused when it lacks owner write or is
// held.
bool deleteFileAt(int folder, const std::string& name, HeldFiles& held) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && ((st.st_mode & S_IWUSR) == 0 || held.holds(st))) return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

void removeAbandonedTemporariesAt(int folder, const std::vector<std::string>& entryNames,
                                  const std::vector<std::string>& targets) {
    const std::unordered_set<std::string> wanted(targets.begin(), targets.end());
    for (const std::string& entry : entryNames) {
        // ".<target>.tmp<digits>"
        const size_t tmp = entry.rfind(".tmp");
        if (!entry.starts_with('.') || tmp == std::string::npos || tmp == 0) continue;
        const std::string target = entry.substr(1, tmp - 1);
        if (!wanted.contains(target) || !isTemporaryNameFor(target, entry)) continue;
        struct stat st;
        // Only regular files are removed; a link or a folder with a matching name is left alone.
        if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!isFileOpenByAnyProcess(st)) ::unlinkat(folder, entry.c_str(), 0); // a live writer is still at it
    }
}

} // namespace orv::platform
