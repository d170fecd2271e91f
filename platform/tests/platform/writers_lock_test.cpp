// The lock among a folder's writers: who may open its lock file, and what it never opens.
#include "platform/core/writers_lock.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

constexpr const char* kName = ".lock";

mode_t modeOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// The umask narrows a mode given at creation only: a strict one shows that the rights are set.
class StrictUmask {
public:
    StrictUmask() : old_(::umask(077)) {}
    ~StrictUmask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(FolderWritersLock, ItsFileMayBeOpenedByExactlyThoseWhoMayWriteTheFolder) {
    const StrictUmask umask;
    struct Case {
        mode_t folder, file;
    };
    for (const Case c : {Case{0755, 0600}, Case{0775, 0660}, Case{0777, 0666}, Case{0757, 0606}, Case{0555, 0}}) {
        SCOPED_TRACE(std::to_string(c.folder));
        TempDir dir;
        const fs::path folder = dir.path() / "data";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), c.folder);
        FolderWritersLock lock(folder.string(), kName);
        EXPECT_TRUE(lock.tryLock());
        if (::geteuid() != 0 && !(c.folder & S_IWUSR)) continue; // none of ours: not created
        EXPECT_EQ(modeOf(folder / kName), c.file);
    }
}

TEST(FolderWritersLock, AFileLeftWithOtherRightsFollowsTheFolderAgain) {
    TempDir dir;
    writeFile(dir.path() / kName, "");
    ::chmod((dir.path() / kName).c_str(), 0644); // a creator stopped before setting them, or the folder's rights changed
    ::chmod(dir.path().c_str(), 0700);
    FolderWritersLock lock(dir.path().string(), kName);
    EXPECT_EQ(modeOf(dir.path() / kName), 0600);
}

TEST(FolderWritersLock, GetsTheFoldersGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder another group";
    TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), 0, 65534), 0);
    ::chmod(dir.path().c_str(), 0770);
    FolderWritersLock lock(dir.path().string(), kName);
    struct stat facts {};
    ASSERT_EQ(::stat((dir.path() / kName).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_gid, 65534u);
    EXPECT_EQ(modeOf(dir.path() / kName), 0660);
}

TEST(FolderWritersLock, NeverOpensThroughALink) {
    TempDir dir;
    writeFile(dir.path() / "elsewhere", "keep");
    ::chmod((dir.path() / "elsewhere").c_str(), 0644);
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / kName);
    FolderWritersLock lock(dir.path().string(), kName);
    EXPECT_TRUE(lock.tryLock()) << "no lock to wait for";
    EXPECT_EQ(modeOf(dir.path() / "elsewhere"), 0644);
    EXPECT_EQ(readFile(dir.path() / "elsewhere"), "keep");
}

TEST(FolderWritersLock, HoldersOfOneFolderTakeTurns) {
    TempDir dir;
    std::optional<FolderWritersLock> first(std::in_place, dir.path().string(), kName);
    FolderWritersLock second(dir.path().string(), kName);
    ASSERT_TRUE(first->tryLock());
    EXPECT_FALSE(second.tryLock());
    first.reset();
    EXPECT_TRUE(second.tryLock());
}

} // namespace
} // namespace orv::platform
