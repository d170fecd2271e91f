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
//
// The temporary name (temporariesPattern) holds the process id and a number drawn at random
// from the system's source: anyone who may write the folder could take a name told in
// advance, and then no new file could be made (ids are small and shared in process
// namespaces). A replacer killed before its swap leaves its file there, so the replacer
// holds a flock on its new file from its making: a temporary nobody holds was left by a
// replacer that is gone, and one of this user or root that is a regular file named as a
// replacer names it (with a process id) is removed (never through a link) before a new one
// is made.
#include <sys/stat.h>

#include <string>

namespace orv::platform {

// The names a lock file fileName is made under before it takes its name, as a pattern whose
// '*' stands for any run of characters: "<fileName>.*.new".
std::string temporariesPattern(const std::string& fileName);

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
    // A new file, locked, under a temporary name of this process drawn at random; -1 with
    // errno's value in error when none can be made.
    int makeTemporary(std::string& name, int& error) const;
    void removeAbandonedTemporaries() const;
    void dropDisplaced();
    // Whether the name in the folder holds the file, or the file fd is open on.
    bool nameHolds(const std::string& name, const struct stat& file) const;
    bool nameHolds(const std::string& name, int fd) const;

    int folderFd_ = -1;
    struct stat folder_ {};
    std::string folderPath_;
    std::string fileName_;
    int fd_ = -1;
    bool locked_ = false;
    // What this one took the name from, under a temporary name until it is removed; a fit
    // lock file stays until its holder is gone.
    int displacedFd_ = -1;
    std::string displacedName_;
    struct stat displaced_ {};
    std::string unfitFileReason_;
};

} // namespace orv::platform
