// Locks among a folder's writers (see writers_lock.h).
#include "platform/core/writers_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/core/files.h"

namespace orv::platform {

namespace {

// Read and write for each class that may write the folder, nothing for the others.
mode_t modeForWritersOf(mode_t folderMode) {
    mode_t mode = 0;
    if (folderMode & S_IWUSR) mode |= S_IRUSR | S_IWUSR;
    if (folderMode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
    if (folderMode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
    return mode;
}

// A lock file only the folder's writers may open: a regular file with no other name, no
// rights beyond those of the classes that may write the folder, and group rights only for
// the folder's own group. Its owner made it, and only a writer of the folder could.
bool isFit(const struct stat& file, const struct stat& folder) {
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1) return false;
    const mode_t rights = file.st_mode & 07777;
    if ((rights & ~modeForWritersOf(folder.st_mode)) != 0) return false;
    return (rights & S_IRWXG) == 0 || file.st_gid == folder.st_gid;
}

const char* unfitness(const struct stat& file, const struct stat& folder) {
    if (S_ISLNK(file.st_mode)) return "is a symbolic link";
    if (!S_ISREG(file.st_mode)) return "is no regular file";
    if (file.st_nlink != 1) return "has other links";
    if (isFit(file, folder)) return "can't be opened by this user";
    return "may be opened by others than the folder's writers";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder's owner and group where we may give them (only root gives a file away),
// and the writers' rights where we may set them (only the owner or root). Group rights
// only with the folder's group, which another group's members must not get. fchmod,
// unlike the mode given at creation, is not narrowed by the umask.
void followFolder(int fd, const struct stat& folder) {
    if (::fchown(fd, folder.st_uid, folder.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    struct stat file;
    if (::fstat(fd, &file) != 0) return;
    mode_t mode = modeForWritersOf(folder.st_mode);
    if (file.st_gid != folder.st_gid) mode &= ~S_IRWXG;
    (void)!::fchmod(fd, mode);
}

int flockRetrying(int fd, int operation) {
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// Held open for reading and writing, never through a link; a FIFO or device can't hold
// up the opening.
int openLockFileAt(int folderFd, const std::string& name) {
    return ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// A number no one can tell before it is drawn.
std::uint64_t unguessableNumber() {
    std::uint64_t number = 0;
    ssize_t got;
    while ((got = ::getrandom(&number, sizeof number, 0)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof number)) return number;
    std::random_device device; // a kernel without getrandom: the system's random source all the same
    return std::uint64_t{device()} << 32 | device();
}

// A name for a lock file still to be put in place: <fileName>.<pid>-<n>.new, n drawn at
// random. Anyone who may write the folder could take a name told in advance first (ids
// are small and shared in process namespaces, and a count from 0 is known to all).
std::string temporaryName(const std::string& fileName) {
    return fileName + "." + std::to_string(::getpid()) + "-" + std::to_string(unguessableNumber()) + ".new";
}

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether name is one temporaryName gives for fileName, in any process (or an older one
// gave, with n counted): a file of the user's that only looks like one is no replacer's.
bool isTemporaryName(std::string_view name, const std::string& fileName) {
    constexpr std::string_view kEnd = ".new";
    if (name.size() <= fileName.size() + 1 + kEnd.size() || !name.starts_with(fileName) ||
        name[fileName.size()] != '.' || !name.ends_with(kEnd))
        return false;
    const std::string_view numbers = name.substr(fileName.size() + 1, name.size() - fileName.size() - 1 - kEnd.size());
    const std::size_t dash = numbers.find('-');
    return dash != std::string_view::npos && isDigits(numbers.substr(0, dash)) && isDigits(numbers.substr(dash + 1));
}

// Names the folder holds that are temporaries of fileName.
std::vector<std::string> temporariesIn(int folderFd, const std::string& fileName) {
    std::vector<std::string> names;
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0) ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(folder))
        if (isTemporaryName(entry->d_name, fileName)) names.emplace_back(entry->d_name);
    ::closedir(folder);
    return names;
}

// The number of tries for a temporary name: one is lost only to a remover of abandoned
// temporaries that took the file before its maker locked it, or to a name drawn twice.
constexpr int kTemporaryNames = 100;

} // namespace

std::string temporariesPattern(const std::string& fileName) { return fileName + ".*.new"; }

FolderWritersLock::FolderWritersLock(const std::string& folder, const std::string& fileName) : fileName_(fileName) {
    if (folder.empty()) return;
    folderPath_ = resolveCaseInsensitive(folder);
    folderFd_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ >= 0 && ::fstat(folderFd_, &folder_) != 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
    if (folderFd_ >= 0) openOrReplace();
}

FolderWritersLock::~FolderWritersLock() {
    dropDisplaced();
    if (fd_ >= 0) ::close(fd_); // releases the flock
    if (folderFd_ >= 0) ::close(folderFd_);
}

bool FolderWritersLock::tryLock() { return take(false); }

void FolderWritersLock::lock() { take(true); }

bool FolderWritersLock::take(bool wait) {
    const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    for (;;) {
        if (displacedFd_ >= 0) {
            if (flockRetrying(displacedFd_, operation) != 0 && errno == EWOULDBLOCK) return false;
            dropDisplaced();
        }
        if (fd_ < 0) return true;
        if (!locked_) {
            if (flockRetrying(fd_, operation) != 0) {
                if (errno == EWOULDBLOCK) return false;
                // A file system without locks: no lock to wait for.
                ::close(fd_);
                fd_ = -1;
                return true;
            }
            locked_ = true;
        }
        if (nameHolds(fileName_, fd_)) return true;
        // Replaced since it was opened: the lock that counts is the one on what the name
        // holds now.
        ::close(fd_);
        fd_ = -1;
        locked_ = false;
        openOrReplace();
    }
}

void FolderWritersLock::openOrReplace() {
    for (;;) {
        struct stat seen;
        Outcome outcome;
        if (::fstatat(folderFd_, fileName_.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            outcome = errno == ENOENT ? create() : Outcome::failed;
        } else if (S_ISDIR(seen.st_mode)) {
            // A folder is never moved aside.
            unfitFileReason_ = withTrailingSeparator(folderPath_) + fileName_ + " is a folder";
            outcome = Outcome::failed;
        } else {
            outcome = isFit(seen, folder_) ? openFit(seen) : Outcome::failed;
            if (outcome == Outcome::failed) outcome = replace(seen);
        }
        if (outcome != Outcome::again) return;
    }
}

FolderWritersLock::Outcome FolderWritersLock::create() {
    // With rights for its owner only until they follow the folder; another writer who
    // can't open it meanwhile replaces it, and then waits for it once it can.
    const int fd = ::openat(folderFd_, fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (fd < 0) return errno == EEXIST ? Outcome::again : Outcome::failed;
    followFolder(fd, folder_);
    fd_ = fd;
    return Outcome::done;
}

FolderWritersLock::Outcome FolderWritersLock::openFit(const struct stat& seen) {
    const int fd = openLockFileAt(folderFd_, fileName_);
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? Outcome::again : Outcome::failed;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !sameFile(opened, seen) || !isFit(opened, folder_)) {
        ::close(fd);
        return Outcome::again;
    }
    followFolder(fd, folder_);
    fd_ = fd;
    return Outcome::done;
}

FolderWritersLock::Outcome FolderWritersLock::replace(const struct stat& unfit) {
    const auto failed = [&](int error) {
        unfitFileReason_ = withTrailingSeparator(folderPath_) + fileName_ + " " + unfitness(unfit, folder_) +
                           ", and no new one can be made there (" + std::strerror(error) + ")";
        return Outcome::failed;
    };
    removeAbandonedTemporaries();
    std::string temporary;
    int error = 0;
    const int fd = makeTemporary(temporary, error);
    if (fd < 0) return failed(error);
    followFolder(fd, folder_);
    // The two names swap, so the temporary name then holds what stood at the lock file's,
    // to be looked at; a file system that can't swap names gets a plain rename.
    bool swapped = ::renameat2(folderFd_, temporary.c_str(), folderFd_, fileName_.c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped && errno == EINVAL &&
        ::renameat(folderFd_, temporary.c_str(), folderFd_, fileName_.c_str()) == 0) {
        fd_ = fd;
        locked_ = true;
        return Outcome::done;
    }
    if (!swapped) {
        const int error = errno;
        ::unlinkat(folderFd_, temporary.c_str(), 0);
        ::close(fd);
        return error == ENOENT ? Outcome::again : failed(error);
    }
    fd_ = fd;
    locked_ = true;
    displacedName_ = temporary;
    if (::fstatat(folderFd_, temporary.c_str(), &displaced_, AT_SYMLINK_NOFOLLOW) != 0) {
        displacedName_.clear(); // removed already
    } else if (isFit(displaced_, folder_)) {
        // A lock file another process put there since this one looked: its holder may be at
        // work, and is waited for before this one goes on. Told apart from the unfit one by
        // what it is, not by its inode number, which the unfit one, once gone, may pass on.
        displacedFd_ = openLockFileAt(folderFd_, temporary);
    }
    if (displacedFd_ < 0) dropDisplaced();
    return Outcome::done;
}

int FolderWritersLock::makeTemporary(std::string& name, int& error) const {
    error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
        name = temporaryName(fileName_);
        const int fd = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST) continue; // drawn twice
        if (fd < 0) {
            error = errno;
            return -1;
        }
        // Locked before anyone can find it under the lock file's name, and held while it has
        // this name, so that it never counts as abandoned.
        if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0) {
            if (nameHolds(name, fd)) return fd;
        } else if (errno != EWOULDBLOCK) {
            error = errno;
            ::unlinkat(folderFd_, name.c_str(), 0);
            ::close(fd);
            return -1;
        }
        // Taken for abandoned between its making and its lock (the remover holds it, or
        // removed it): its name is not this one's to use or remove.
        ::close(fd);
    }
    return -1;
}

void FolderWritersLock::removeAbandonedTemporaries() const {
    const uid_t user = ::geteuid();
    for (const std::string& name : temporariesIn(folderFd_, fileName_)) {
        struct stat seen, opened;
        if (::fstatat(folderFd_, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
            (seen.st_uid != user && seen.st_uid != 0))
            continue;
        const int fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Its maker holds it while it works; held here until it is gone, so that no maker
        // takes it meanwhile. Removed only while the name still holds the file looked at.
        if (::fstat(fd, &opened) == 0 && sameFile(opened, seen) && flockRetrying(fd, LOCK_EX | LOCK_NB) == 0 &&
            nameHolds(name, opened))
            ::unlinkat(folderFd_, name.c_str(), 0);
        ::close(fd);
    }
}

void FolderWritersLock::dropDisplaced() {
    // What was taken aside goes only while the name still holds it: a remover of abandoned
    // temporaries may have taken it, and another replacer the name, meanwhile.
    if (!displacedName_.empty() && nameHolds(displacedName_, displaced_))
        ::unlinkat(folderFd_, displacedName_.c_str(), 0);
    displacedName_.clear();
    if (displacedFd_ >= 0) ::close(displacedFd_);
    displacedFd_ = -1;
}

bool FolderWritersLock::nameHolds(const std::string& name, const struct stat& file) const {
    struct stat named;
    return ::fstatat(folderFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(file, named);
}

bool FolderWritersLock::nameHolds(const std::string& name, int fd) const {
    struct stat opened;
    return ::fstat(fd, &opened) == 0 && nameHolds(name, opened);
}

} // namespace orv::platform
