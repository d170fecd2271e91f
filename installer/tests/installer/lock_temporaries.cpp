/*
 * Sets up a lock file's folder in the states a lock-file replacer must handle, and checks the
 * folder afterwards. LockTemporaries plants a symlink to another user's file at the lock file's
 * name, plus temporaries named after it: a symlink, another user's file, one held under an
 * exclusive flock, an unlocked owner-only file as a killed replacer would leave, and a look-alike
 * with the id "abc" in place of the process id. expectOnlyTheAbandonedOneRemoved then requires
 * that only the unlocked one is gone and that a fit lock file stands. TakenLockTemporaryNames
 * fills the first hundred temporary names with another user's files, and checks they survive while
 * the lock file still ends up fit.
 */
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

// Contents that prove the planted files were never overwritten.
constexpr const char* kTheirBytes = "their bytes";
constexpr const char* kOwnBytes = "the user's own";

// lstat describes a symlink itself, not its target. Its result is not checked, so a missing path
// gives all-zero facts.
struct stat factsOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts;
}

fs::path temporaryOf(const fs::path& lockFile, const std::string& id, int n) {
    // lockFile "/t/x.lock", id "42" and n 3 give "/t/x.lock.42-3.new".
    return lockFile.string() + "." + id + "-" + std::to_string(n) + ".new";
}

// Another user's file beside lockFile, and a link to it at lockFile's name.
fs::path plantUnfitLockFile(const fs::path& lockFile) {
    const fs::path theirs = lockFile.parent_path() / "theirs.txt";
    orv::testing::writeFile(theirs, kTheirBytes);
    EXPECT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    // The lock file's name starts as a symlink to the foreign file, so it is unfit until replaced.
    fs::create_symlink(theirs, lockFile);
    return theirs;
}

void expectTheirFile(const fs::path& file) {
    EXPECT_EQ(factsOf(file).st_uid, kNobody) << file;
    // A link count of 1 shows that no hard link to the foreign file was made.
    EXPECT_EQ(factsOf(file).st_nlink, 1u) << file;
    EXPECT_EQ(orv::testing::readFile(file), kTheirBytes) << file;
}

void expectAFitLockFile(const fs::path& lockFile) {
    const struct stat lock = factsOf(lockFile);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_nlink, 1u);
    // No group or other permission bits may be set.
    EXPECT_EQ(lock.st_mode & 077, 0u) << "others than the folder's writers may open it";
}

} // namespace

LockTemporaries::LockTemporaries(const fs::path& lockFile, int processId)
    : lockFile_(lockFile), processId_(processId), idless_(temporaryOf(lockFile, "abc", 1)) {
    theirs_ = plantUnfitLockFile(lockFile_);

    fs::create_symlink(theirs_, temporary(0));
    orv::testing::writeFile(temporary(1), kTheirBytes);
    EXPECT_EQ(::chown(temporary(1).c_str(), kNobody, kNobody), 0);
    // The descriptor, and the flock with it, stay open until the destructor. So this temporary
    // looks like one whose replacer is still running.
    held_ = ::open(temporary(2).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
    // The inode shows later that this very file, not a new one at its name, is still there.
    heldInode_ = factsOf(temporary(2)).st_ino;
    // Made as a replacer makes it, its owner's alone, and never locked again.
    ::close(::open(temporary(3).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The same but for its name, which no replacer gives.
    orv::testing::writeFile(idless_, kOwnBytes);
    // Same mode as temporary(3), so only its name tells it apart.
    EXPECT_EQ(::chmod(idless_.c_str(), 0600), 0);
}

LockTemporaries::~LockTemporaries() {
    // held_ is negative if the open failed.
    if (held_ >= 0) ::close(held_);
}

std::string LockTemporaries::temporary(int n) const {
    return temporaryOf(lockFile_, std::to_string(processId_), n).string();
}

void LockTemporaries::expectOnlyTheAbandonedOneRemoved() const {
    EXPECT_TRUE(fs::is_symlink(temporary(0)));
    EXPECT_EQ(fs::read_symlink(temporary(0)), theirs_);
    for (const fs::path& file : {theirs_, fs::path(temporary(1))}) expectTheirFile(file);
    EXPECT_EQ(factsOf(temporary(2)).st_ino, heldInode_) << "the live replacer's file was taken away";
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary(3)))) << "the killed replacer's file was left";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(idless_))) << "a file no replacer made was taken for one";
    if (fs::exists(fs::symlink_status(idless_))) EXPECT_EQ(orv::testing::readFile(idless_), kOwnBytes);

    std::vector<std::string> temporaries;
    const std::string prefix = lockFile_.filename().string() + ".";
    // Every name with the lock file's prefix and the .new suffix is gathered. So any extra
    // temporary left behind fails the comparison.
    for (const auto& entry : fs::directory_iterator(lockFile_.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".new")) temporaries.push_back(entry.path().string());
    }
    // Sorted to compare with the expected list. The process id's digits sort before "abc", and n 0
    // to 2 sort in order.
    std::sort(temporaries.begin(), temporaries.end());
    EXPECT_EQ(temporaries, (std::vector<std::string>{temporary(0), temporary(1), temporary(2), idless_.string()}));
    expectAFitLockFile(lockFile_);
}

TakenLockTemporaryNames::TakenLockTemporaryNames(const fs::path& lockFile, int processId) : lockFile_(lockFile) {
    plantUnfitLockFile(lockFile_);
    // All hundred names, 0 to 99, for this process id are taken by another user's files.
    for (int n = 0; n < 100; ++n) {
        const fs::path name = temporaryOf(lockFile_, std::to_string(processId), n);
        orv::testing::writeFile(name, kTheirBytes);
        EXPECT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
        taken_.push_back(name);
    }
}

void TakenLockTemporaryNames::expectAllStandAndALockFileTookTheName() const {
    for (const fs::path& name : taken_) expectTheirFile(name);
    // The lock file must end up fit even though none of those hundred names was free.
    expectAFitLockFile(lockFile_);
}

} // namespace orv::installer::testing
