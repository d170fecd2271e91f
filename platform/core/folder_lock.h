#pragma once
// An exclusive lock on a folder for a read-modify-write of a file in it, which must not run
// beside the same work of another process or thread. It is either a flock on the folder
// itself, which adds nothing to the folder but can be held by anyone who may read it, or a
// flock on a lock file in the folder that only the folder's writers can open
// (FolderWritersLock), for a program's own folders. Every process that edits in a folder
// must take the same kind there.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

namespace orv::platform {

class FolderWritersLock;

class FolderLock {
public:
    // What the caller hears when another holds the lock: before it waits, and once it has
    // the lock. Either may be empty.
    struct Waiting {
        std::function<void()> starts;
        std::function<void()> ended;
    };

    // A flock on the folder; waits until it is free. A thread that holds the folder's lock
    // already, of either kind, takes it again (counted) instead of waiting for itself. A
    // folder that can't be opened or locked (missing, no read rights, a file system without
    // locks) gives no lock: the work runs as it would without one, and fails on its own
    // where the folder is unusable.
    explicit FolderLock(const std::string& folder, const Waiting& waiting = {});
    // A flock on the lock file lockFileName in the folder (see FolderWritersLock); taken
    // again by the thread that holds it as above. Without a lock file that can be opened or
    // made the work runs without a lock, and the folder still counts as held by the thread.
    FolderLock(const std::string& folder, const std::string& lockFileName, const Waiting& waiting = {});
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Why the lock file's lock is not had although something stands at its name (see
    // FolderWritersLock::unfitFileReason); empty otherwise, and for a flock on the folder.
    std::string unfitFileReason() const;

    // The flock on the folder that holds the file.
    static FolderLock forFileIn(const std::string& file);
    // That folder: resolved ignoring case, without a trailing '/', "." for a bare name.
    static std::string folderHolding(const std::string& file);

private:
    // Opens the folder with flags into fd_; false when it can't be opened, or when this
    // thread holds its lock already (counted then).
    bool openFolder(const std::string& folder, int flags);
    // Adds the opened folder to the thread's held folders.
    void hold();

    int fd_ = -1; // the folder; its flock when locked on the folder itself
    struct stat folder_ {};
    std::unique_ptr<FolderWritersLock> lockFile_;
    int held_ = -1; // index in this thread's list of held folders, -1 when none
};

} // namespace orv::platform
