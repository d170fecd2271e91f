#pragma once
// An exclusive lock among those who may write a folder, for work in the folder that must
// not run beside the same work of another process or thread (an installation into it).
// It is a flock on a lock file in the folder that only the folder's writers can open: a
// process can lock any file it can open (with flock and with a read lock alike), so a
// lock on the folder itself, or on a file its readers may open, could be held by anyone
// who can read the folder, for as long as they like. The file stays in the folder; the
// lock ends with its holder, however that ends.
#include <string>

namespace orv::platform {

class FolderWritersLock {
public:
    // Opens the lock file fileName in folder, creating it when missing, and takes no lock
    // yet. The file gets the folder's owner and group where we may give them, and read and
    // write rights for exactly the classes (user, group, other) that may write the folder.
    // A lock file that can't be opened or created (no folder, no write rights, no locks on
    // the file system) gives no lock: the work runs as it would without one, and fails on
    // its own where the folder is unusable.
    FolderWritersLock(const std::string& folder, const std::string& fileName);
    ~FolderWritersLock();
    FolderWritersLock(const FolderWritersLock&) = delete;
    FolderWritersLock& operator=(const FolderWritersLock&) = delete;

    // Takes the lock when nobody holds it; false when another holder has it. True at once
    // when there is no lock file to lock.
    bool tryLock();
    // Waits until the lock is free and takes it.
    void lock();

private:
    int fd_ = -1;
};

} // namespace orv::platform
