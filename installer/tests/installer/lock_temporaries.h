#pragma once
// What the replacement of an unfit lock file may find under the temporary names of its own
// process id (<lock file>.<id>-<n>.new, n counted from 0 in each process), as installers in
// containers, which all have the same small ids, leave them for each other: a link, another
// user's file, one a live replacer holds, and the file a replacer killed before its swap
// left. Only the last may go.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::installer::testing {

class LockTemporaries {
public:
    // Plants them for the process id beside lockFile, the killed replacer's last, and puts
    // an unfit lock file (a link to another file) at lockFile. Root needed.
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
    int held_ = -1;                // the live replacer's hold
    ino_t heldInode_ = 0;
};

} // namespace orv::installer::testing
