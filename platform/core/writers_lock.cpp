// Locks among a folder's writers (see writers_lock.h).
#include "platform/core/writers_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// At every opening, so a file whose creator was stopped half-way, or whose folder's rights
// changed since, follows the folder again. Only root gives a file away, only its owner
// (or root) changes its rights: what we may not do is left as it is. fchmod, unlike the
// mode given at creation, is not narrowed by the umask.
void followFolder(int fd, const struct stat& folder) {
    if (::fchown(fd, folder.st_uid, folder.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    (void)!::fchmod(fd, modeForWritersOf(folder.st_mode));
}

int flockRetrying(int fd, int operation) {
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

} // namespace

FolderWritersLock::FolderWritersLock(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return;
    const int folderFd = ::open(resolveCaseInsensitive(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    struct stat folderFacts;
    int fd = -1;
    // Created with rights for its owner only, widened once owner and group are the folder's.
    // Never through a link; a FIFO or device put in its place can't hold up the opening and
    // is refused below.
    if (::fstat(folderFd, &folderFacts) == 0)
        fd = ::openat(folderFd, fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
    ::close(folderFd);
    if (fd < 0) return;
    struct stat file;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        return;
    }
    followFolder(fd, folderFacts);
    fd_ = fd;
}

FolderWritersLock::~FolderWritersLock() {
    if (fd_ >= 0) ::close(fd_); // releases the flock
}

bool FolderWritersLock::tryLock() {
    if (fd_ < 0) return true;
    // Any failure but "held by another" (a file system without locks) means no lock to wait for.
    return flockRetrying(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

void FolderWritersLock::lock() {
    if (fd_ >= 0) flockRetrying(fd_, LOCK_EX);
}

} // namespace orv::platform
