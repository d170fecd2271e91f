#pragma once
// An exclusive lock among those who may write a folder, for work in the folder that must
// not run beside the same work of another process or thread (an installation into it).
// It is a flock on a lock file in the folder that only the folder's writers can open: a
// process can lock any file it can open (with flock and with a read lock alike), so a
// lock on the folder itself, or on a file its readers may open, could be held by anyone
// who can read the folder, for as long as they like. The file stays in the folder; the
// lock ends with its holder, however that ends.
//
// Whatever stands at the lock file's name and others might open (a link, a file with other
// names, a file with rights for others than the folder's writers, anything but a regular
// file) is never locked nor changed: a new lock file, made and locked under a temporary
// name, takes its name by swapping the two names, and the old entry is removed. Since a
// holder may find its file replaced, every holder checks after its flock that the name
// still holds the file it locked, and locks what the name holds otherwise. One whose swap
// took the name from a lock file made meanwhile by another (both found the old one unfit at
// once) waits for that file's holder before it goes on.
#include <sys/stat.h>

#include <string>

namespace orv::platform {

class FolderWritersLock {
public:
    // Opens the lock file fileName in folder (resolved ignoring case), creating or
    // replacing it as above, and takes no lock yet. A regular file with one name whose
    // rights give no more than the folder's writers may be opened is used: it gets the
    // folder's owner and group where we may give them, and read and write rights for
    // exactly the classes (user, group, other) that may write the folder. A lock file that
    // can't be opened or made (no folder, no write rights, no locks on the file system)
    // gives no lock: the work runs as it would without one, and fails on its own where the
    // folder is unusable.
    FolderWritersLock(const std::string& folder, const std::string& fileName);
    ~FolderWritersLock();
    FolderWritersLock(const FolderWritersLock&) = delete;
    FolderWritersLock& operator=(const FolderWritersLock&) = delete;

    // Takes the lock when nobody holds it; false when another holder has it. True at once
    // when there is no lock file to lock.
    bool tryLock();
    // Waits until the lock is free and takes it.
    void lock();

    // Why there is no lock although something stands at the lock file's name: what makes
    // it unfit, and why no new one could take its place. Empty otherwise.
    const std::string& unfitFileReason() const { return unfitFileReason_; }

private:
    enum class Outcome { done, again, failed };

    bool take(bool wait);
    void openOrReplace();
    Outcome create();
    Outcome openFit(const struct stat& seen);
    Outcome replace(const struct stat& unfit);
    void dropDisplaced();
    bool nameHolds(int fd) const;

    int folderFd_ = -1;
    struct stat folder_ {};
    std::string folderPath_;
    std::string fileName_;
    int fd_ = -1;
    bool locked_ = false;
    // A fit lock file this one took the name from, under a temporary name until its
    // holder is gone.
    int displacedFd_ = -1;
    std::string displacedName_;
    std::string unfitFileReason_;
};

} // namespace orv::platform
