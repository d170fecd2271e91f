#pragma once
// An exclusive lock on a folder for work that must not run beside the same work of
// another process or thread: a read-modify-write of a file in the folder, an installation
// into it. It is a flock on the folder itself, so nothing is written into the folder.
#include <string>

namespace orv::platform {

class FolderLock {
public:
    // Waits until the folder is free. A thread that holds the lock on the folder already
    // takes it again (counted) instead of waiting for itself. A folder that can't be
    // opened or locked (missing, no read rights, a file system without locks) gives no
    // lock: the work runs as it would without one, and fails on its own where the folder
    // is unusable.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The lock for the folder that holds the file.
    static FolderLock forFileIn(const std::string& file);

private:
    int fd_ = -1;
    int held_ = -1; // index in this thread's list of held folders, -1 when none
};

} // namespace orv::platform
