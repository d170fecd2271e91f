#include "lock_temporaries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "reader_locks.h"
#include "testing/temp_dir.h"

namespace orv::installer::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTheirBytes = "their bytes";

struct stat factsOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts;
}

} // namespace

LockTemporaries::LockTemporaries(const fs::path& lockFile, int processId)
    : lockFile_(lockFile), processId_(processId), theirs_(lockFile.parent_path() / "theirs.txt") {
    orv::testing::writeFile(theirs_, kTheirBytes);
    EXPECT_EQ(::chown(theirs_.c_str(), kNobody, kNobody), 0);
    fs::create_symlink(theirs_, lockFile_);

    fs::create_symlink(theirs_, temporary(0));
    orv::testing::writeFile(temporary(1), kTheirBytes);
    EXPECT_EQ(::chown(temporary(1).c_str(), kNobody, kNobody), 0);
    held_ = ::open(temporary(2).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
    heldInode_ = factsOf(temporary(2)).st_ino;
    // Made as a replacer makes it, its owner's alone, and never locked again.
    ::close(::open(temporary(3).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

LockTemporaries::~LockTemporaries() {
    if (held_ >= 0) ::close(held_);
}

std::string LockTemporaries::temporary(int n) const {
    return lockFile_.string() + "." + std::to_string(processId_) + "-" + std::to_string(n) + ".new";
}

void LockTemporaries::expectOnlyTheAbandonedOneRemoved() const {
    EXPECT_TRUE(fs::is_symlink(temporary(0)));
    EXPECT_EQ(fs::read_symlink(temporary(0)), theirs_);
    for (const fs::path& file : {theirs_, fs::path(temporary(1))}) {
        EXPECT_EQ(factsOf(file).st_uid, kNobody) << file;
        EXPECT_EQ(factsOf(file).st_nlink, 1u) << file;
        EXPECT_EQ(orv::testing::readFile(file), kTheirBytes) << file;
    }
    EXPECT_EQ(factsOf(temporary(2)).st_ino, heldInode_) << "the live replacer's file was taken away";
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary(3)))) << "the killed replacer's file was left";

    std::vector<std::string> temporaries;
    const std::string prefix = lockFile_.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(lockFile_.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".new")) temporaries.push_back(entry.path().string());
    }
    std::sort(temporaries.begin(), temporaries.end());
    EXPECT_EQ(temporaries, (std::vector<std::string>{temporary(0), temporary(1), temporary(2)}));

    const struct stat lock = factsOf(lockFile_);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_nlink, 1u);
    EXPECT_EQ(lock.st_mode & 077, 0u) << "others than the folder's writers may open it";
}

} // namespace orv::installer::testing
