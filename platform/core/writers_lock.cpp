// Locks among a folder's writers (see writers_lock.h).
#include "platform/core/writers_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

// A name of this process's own for a lock file still to be put in place.
std::string temporaryName(const std::string& fileName) {
    static std::atomic<unsigned> next{0};
    return fileName + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".new";
}

} // namespace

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
        if (nameHolds(fd_)) return true;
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
    const std::string temporary = temporaryName(fileName_);
    const int fd = ::openat(folderFd_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (fd < 0) return failed(errno);
    followFolder(fd, folder_);
    // Locked before anyone can find it under the lock file's name.
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlinkat(folderFd_, temporary.c_str(), 0);
        ::close(fd);
        return failed(error);
    }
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
    struct stat displaced;
    if (::fstatat(folderFd_, temporary.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 && isFit(displaced, folder_)) {
        // A lock file another process put there since this one looked: its holder may be at
        // work, and is waited for before this one goes on. Told apart from the unfit one by
        // what it is, not by its inode number, which the unfit one, once gone, may pass on.
        displacedFd_ = openLockFileAt(folderFd_, temporary);
    }
    if (displacedFd_ < 0) dropDisplaced();
    return Outcome::done;
}

void FolderWritersLock::dropDisplaced() {
    if (!displacedName_.empty()) ::unlinkat(folderFd_, displacedName_.c_str(), 0);
    displacedName_.clear();
    if (displacedFd_ >= 0) ::close(displacedFd_);
    displacedFd_ = -1;
}

bool FolderWritersLock::nameHolds(int fd) const {
    struct stat locked, named;
    return ::fstat(fd, &locked) == 0 && ::fstatat(folderFd_, fileName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(locked, named);
}

} // namespace orv::platform
