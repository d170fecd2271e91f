// Exclusive folder locks (see folder_lock.h).
#include "platform/core/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/files.h"
#include "platform/core/writers_lock.h"

namespace orv::platform {

namespace {

// The folders this thread holds, innermost last. Plain data, so the thread-local list
// needs no destructor (which would keep a shared library from being unloaded).
struct HeldFolder {
    // Each entry names a held folder by device and inode; depth counts how often this thread has
    // taken that folder's lock, so nested takes release only at the outermost.
    dev_t device;
    ino_t inode;
    int depth;
};
// Sixteen distinct folders at most per thread: hold() drops the lock of one more folder, which
// then runs unlocked and uncounted.
constexpr int kMaxHeld = 16;
thread_local HeldFolder held[kMaxHeld];
thread_local int heldCount = 0;

// A linear search by device and inode; -1 when this thread does not hold the folder.
int heldIndex(const struct stat& folder) {
    for (int i = 0; i < heldCount; ++i)
        if (held[i].device == folder.st_dev && held[i].inode == folder.st_ino) return i;
    return -1;
}

// Only EINTR is retried; any other failure returns with errno left for the caller, so the
// EWOULDBLOCK test after it still sees it.
int flockRetrying(int fd, int operation) {
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

void tell(const std::function<void()>& listener) {
    if (listener) listener();
}

} // namespace

FolderLock::FolderLock(const std::string& folder, const Waiting& waiting) {
    if (!openFolder(folder, O_RDONLY | O_DIRECTORY)) return;
    // The non-blocking attempt comes first so that waiting.starts is heard only when another
    // process or descriptor really holds the lock.
    if (flockRetrying(fd_, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByAnother = errno == EWOULDBLOCK;
        if (heldByAnother) tell(waiting.starts);
        // A failure other than EWOULDBLOCK, such as a file system without locks, closes the folder
        // and leaves held_ at -1, so the destructor does nothing.
        if (!heldByAnother || flockRetrying(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        tell(waiting.ended);
    }
    hold();
}

FolderLock::FolderLock(const std::string& folder, const std::string& lockFileName, const Waiting& waiting) {
    // O_PATH is enough: the descriptor only gives the folder's identity for the thread's list, and
    // the lock itself lies on the lock file.
    if (!openFolder(folder, O_PATH | O_DIRECTORY)) return;
    lockFile_ = std::make_unique<FolderWritersLock>(folder, lockFileName);
    if (!lockFile_->tryLock()) {
        tell(waiting.starts);
        lockFile_->lock();
        tell(waiting.ended);
    }
    hold();
}

FolderLock::~FolderLock() {
    if (held_ < 0) return;
    // An inner take of the same folder only lowers the count; the lock stays.
    if (--held[held_].depth > 0) return;
    // Locks are taken and released in nested order: this one is the innermost.
    heldCount = held_;
    if (fd_ >= 0) ::close(fd_); // releases a flock on the folder; lockFile_ releases its own
}

bool FolderLock::openFolder(const std::string& folder, int flags) {
    if (folder.empty()) return false;
    fd_ = ::open(resolveCaseInsensitive(folder).c_str(), flags | O_CLOEXEC);
    if (fd_ < 0 || ::fstat(fd_, &folder_) != 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    // A folder this thread already holds is not locked again: the new descriptor is closed, the
    // count raised, and false makes the constructor return before locking while held_ still lets
    // the destructor lower the count.
    const int index = heldIndex(folder_);
    if (index < 0) return true;
    ::close(fd_);
    fd_ = -1;
    ++held[index].depth;
    held_ = index;
    return false;
}

void FolderLock::hold() {
    // With the list full the lock just taken is given up again.
    if (heldCount == kMaxHeld) {
        ::close(fd_);
        fd_ = -1;
        lockFile_.reset();
        return;
    }
    held_ = heldCount;
    held[heldCount++] = {folder_.st_dev, folder_.st_ino, 1};
}

std::string FolderLock::unfitFileReason() const { return lockFile_ ? lockFile_->unfitFileReason() : std::string(); }

FolderLock FolderLock::forFileIn(const std::string& file) { return FolderLock(folderHolding(file)); }

std::string FolderLock::folderHolding(const std::string& file) {
    // A bare name has no folder part, which would leave an empty string; "." stands for the
    // current folder then.
    const std::string folder = withoutTrailingSeparator(folderOf(resolveCaseInsensitive(file)));
    return folder.empty() ? "." : folder;
}

} // namespace orv::platform
