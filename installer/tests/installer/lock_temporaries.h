#pragma once
// What the replacement of an unfit lock file may find under the temporary names of its own
// process id (<lock file>.<id>-<n>.new), as installers in containers, which all have the
// same small ids, leave them for each other: a link, another user's file, one a live
// replacer holds, and the file a replacer killed before its swap left. Only the last may
// go; so does nothing of the same user shaped like it without a process id.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::installer::testing {

class LockTemporaries {
public:
    // Plants them for the process id beside lockFile, the killed replacer's last, and the
    // user's own file shaped like a temporary whose id is no number; puts an unfit lock file
    // (a link to another file) at lockFile. Root needed.
    LockTemporaries(const std::filesystem::path& lockFile, int processId);
    ~LockTemporaries();
    LockTemporaries(const LockTemporaries&) = delete;
    LockTemporaries& operator=(const LockTemporaries&) = delete;

    // Checks that the killed replacer's file is gone, every other one stands as planted, no
    // other temporary is left, and a lock file only the folder's writers may open took the
    // lock file's name.
    void expectOnlyTheAbandonedOneRemoved() const;

private:
    std::string temporary(int n) const;

    std::filesystem::path lockFile_;
    int processId_;
    std::filesystem::path theirs_; // another user's file, which the link leads to
    std::filesystem::path idless_; // the user's own, named like a temporary but for its id
    int held_ = -1;                // the live replacer's hold
    ino_t heldInode_ = 0;
};

// Another user who may write the folder takes every name a replacer of the process id gave
// its file when it counted them from 0 in each process (<lock file>.<id>-0.new to
// -99.new, as many as it tried), and puts an unfit lock file (a link to their file) at
// lockFile. Root needed.
class TakenLockTemporaryNames {
public:
    TakenLockTemporaryNames(const std::filesystem::path& lockFile, int processId);

    // Checks that each name still holds that user's file as planted and a lock file only
    // the folder's writers may open took the lock file's name.
    void expectAllStandAndALockFileTookTheName() const;

private:
    std::filesystem::path lockFile_;
    std::vector<std::filesystem::path> taken_;
};

} // namespace orv::installer::testing
