#pragma once
// One registry hive stored in a REGEDIT4 file, shared safely between processes.
//
// Every change is saved at once and atomically (temporary file in the same folder,
// fsync, rename) under an exclusive flock of the lock file beside the hive
// ("<hive>.lock"). Reads take a shared lock and reload the file when another process
// saved it since: each save bumps a counter kept in the lock file, and hand edits are
// caught by the file's identity, size and time. A save first removes the temporaries of
// writers killed in the middle of theirs.
//
// A hive file that can't be parsed, or that breaks the registry's limits (reg_tree.h), is
// renamed to "<hive>.unreadable-<time>" (never over an existing file), an error is logged
// and the hive starts empty. When it can't be moved, it is left untouched and the hive
// stays read-only for this process.
//
// A hive whose file the user may not write (no write permission, or the owner-write bit
// cleared, which also binds root) is read-only, like a registry hive to a user without
// administrator rights.
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/reg_tree.h"

namespace orv::platform {

// Where hive errors (an unreadable file, a failed save) are reported. Default: stderr.
// An empty function restores the default.
void setHiveErrorLog(std::function<void(const std::string&)> sink);

class HiveFile {
public:
    // The process-wide object of one hive file; all registry objects of a process share it.
    static std::shared_ptr<HiveFile> forFile(const std::string& file, const std::string& rootName);

    HiveFile(std::string file, std::string rootName);
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    const std::string& file() const { return file_; }

    // Calls fn with the hive as last saved by any process and whether it may be written.
    void read(const std::function<void(const RegKey& root, bool writable)>& fn);

    // Calls fn under the exclusive lock with the current hive; when fn returns true (it
    // changed something) the hive is saved. False without calling fn when the hive is
    // read-only, and false when saving failed (the change is then dropped). An exception
    // from fn drops whatever it changed and passes on.
    bool modify(const std::function<bool(RegKey& root)>& fn);

private:
    struct Signature {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        mode_t mode = 0;
        std::timespec modified{};
        std::uint64_t saves = 0;
        bool operator==(const Signature& other) const;
    };
    enum class Refresh { Current, Unreadable };

    void openLockFile(bool create);
    std::uint64_t readSaveCounter() const;
    Signature currentSignature() const;
    Refresh refresh(bool exclusive);
    void moveAside(const std::string& reason);
    bool computeWritable() const;

    std::mutex mutex_;
    std::string file_;
    std::string lockFile_;
    std::string rootName_;
    int lockFd_ = -1;
    bool lockFdWritable_ = false;
    pid_t lockOwner_ = 0;
    std::unique_ptr<RegKey> tree_;
    bool loaded_ = false;
    bool writable_ = false;
    Signature signature_;
};

} // namespace orv::platform
