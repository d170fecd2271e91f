// Exclusive folder locks (see folder_lock.h).
#include "platform/core/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/files.h"

namespace orv::platform {

namespace {

// The folders this thread holds, innermost last. Plain data, so the thread-local list
// needs no destructor (which would keep a shared library from being unloaded).
struct HeldFolder {
    dev_t device;
    ino_t inode;
    int depth;
};
constexpr int kMaxHeld = 16;
thread_local HeldFolder held[kMaxHeld];
thread_local int heldCount = 0;

int heldIndex(const struct stat& folder) {
    for (int i = 0; i < heldCount; ++i)
        if (held[i].device == folder.st_dev && held[i].inode == folder.st_ino) return i;
    return -1;
}

std::string folderHolding(const std::string& file) {
    const std::string folder = withoutTrailingSeparator(folderOf(file));
    return folder.empty() ? "." : folder;
}

} // namespace

FolderLock::FolderLock(const std::string& folder) {
    if (folder.empty()) return;
    const int fd = ::open(resolveCaseInsensitive(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    if (const int index = heldIndex(st); index >= 0) {
        ::close(fd);
        ++held[index].depth;
        held_ = index;
        return;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0 || heldCount == kMaxHeld) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    held_ = heldCount;
    held[heldCount++] = {st.st_dev, st.st_ino, 1};
}

FolderLock::~FolderLock() {
    if (held_ < 0) return;
    if (--held[held_].depth > 0) return;
    // Locks are taken and released in nested order: this one is the innermost.
    heldCount = held_;
    ::close(fd_); // releases the flock
}

FolderLock FolderLock::forFileIn(const std::string& file) {
    return FolderLock(folderHolding(resolveCaseInsensitive(file)));
}

} // namespace orv::platform
