// The lock among a folder's writers: who may open its lock file, what it never opens nor
// changes, and holders that find the file replaced.
#include "platform/core/writers_lock.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

constexpr const char* kName = ".lock";
constexpr uid_t kNobody = 65534;

struct stat factsOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts;
}

mode_t modeOf(const fs::path& path) { return factsOf(path).st_mode & 07777; }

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

// Rights narrower than the folder's writers': no one else could open it, so the file is
// kept and widened (a creator stopped before setting them, or the folder's rights widened).
TEST(FolderWritersLock, AFileWithNarrowerRightsIsKeptAndFollowsTheFolder) {
    TempDir dir;
    writeFile(dir.path() / kName, "");
    ::chmod((dir.path() / kName).c_str(), 0600);
    ::chmod(dir.path().c_str(), 0770);
    const ino_t before = factsOf(dir.path() / kName).st_ino;
    FolderWritersLock lock(dir.path().string(), kName);
    EXPECT_EQ(factsOf(dir.path() / kName).st_ino, before);
    EXPECT_EQ(modeOf(dir.path() / kName), 0660);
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

// Whatever others might open at the name gives way to a new lock file of the folder's
// writers; the file it led to keeps its bytes, owner and rights.
TEST(FolderWritersLock, WhatOthersMightOpenAtItsNameIsReplacedAndWhatItLedToStays) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const fs::path& name, const fs::path& other)> make;
    };
    const Case cases[] = {
        {"a symbolic link", [](const fs::path& name, const fs::path& other) { fs::create_symlink(other, name); }},
        {"a hard link", [](const fs::path& name, const fs::path& other) { fs::create_hard_link(other, name); }},
        {"a FIFO", [](const fs::path& name, const fs::path&) { ::mkfifo(name.c_str(), 0600); }},
        {"a file others may read",
         [](const fs::path& name, const fs::path&) {
             writeFile(name, "");
             ::chmod(name.c_str(), 0644);
         }},
        {"a file of another group with group rights",
         [root](const fs::path& name, const fs::path&) {
             writeFile(name, "");
             if (root) (void)!::chown(name.c_str(), 0, kNobody);
             ::chmod(name.c_str(), root ? 0660 : 0606);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0770);
        const fs::path other = dir.path() / "elsewhere";
        writeFile(other, "keep");
        ::chmod(other.c_str(), 0640);
        c.make(dir.path() / kName, other);
        const ino_t unfit = factsOf(dir.path() / kName).st_ino;

        FolderWritersLock lock(dir.path().string(), kName);
        EXPECT_TRUE(lock.tryLock());
        EXPECT_EQ(lock.unfitFileReason(), "");
        const struct stat file = factsOf(dir.path() / kName);
        EXPECT_NE(file.st_ino, unfit) << "a reader may hold it open from before";
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_nlink, 1u);
        EXPECT_EQ(file.st_mode & 07777, 0660u);
        EXPECT_EQ(readFile(other), "keep");
        EXPECT_EQ(modeOf(other), 0640u);
        EXPECT_EQ(factsOf(other).st_nlink, 1u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "nothing left beside the two";
    }
}

// The replacement of an unfit lock file removes the temporaries no replacer holds any more,
// whichever process made them and however it numbered them, and nothing else: a file of
// the user's own that only looks like one stays.
TEST(FolderWritersLock, AbandonedTemporariesGoAndFilesThatOnlyLookLikeThemStay) {
    TempDir dir;
    const std::string lock = kName;
    const std::vector<std::string> abandoned = {lock + ".7-0.new", lock + ".123-18446744073709551615.new"};
    const std::vector<std::string> kept = {
        lock + ".abc-1.new", lock + ".1-abc.new", lock + ".-1.new", lock + ".1-.new", lock + ".1.new",
        lock + ".1-2-3.new", lock + ".1-2.new.old", lock + ".1-2.NEW", lock + "2.1-2.new", "x" + lock + ".1-2.new",
    };
    for (const std::vector<std::string>* names : {&abandoned, &kept})
        for (const std::string& name : *names) {
            writeFile(dir.path() / name, "x");
            ::chmod((dir.path() / name).c_str(), 0600);
        }
    writeFile(dir.path() / kName, "");
    ::chmod((dir.path() / kName).c_str(), 0644); // others may read it: replaced

    FolderWritersLock writers(dir.path().string(), kName);
    EXPECT_TRUE(writers.tryLock());
    EXPECT_EQ(writers.unfitFileReason(), "");
    for (const std::string& name : abandoned) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::is_regular_file(dir.path() / name) && readFile(dir.path() / name) == "x") << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(kept.size() + 1))
        << "a temporary left beside the lock file";
}

// A folder at the name is never moved aside: no lock, and the reason says why.
TEST(FolderWritersLock, AFolderAtItsNameGivesNoLockAndSaysWhy) {
    TempDir dir;
    fs::create_directory(dir.path() / kName);
    FolderWritersLock lock(dir.path().string(), kName);
    EXPECT_TRUE(lock.tryLock()) << "no lock to wait for";
    EXPECT_EQ(lock.unfitFileReason(), (dir.path() / kName).string() + " is a folder");
    EXPECT_TRUE(fs::is_directory(dir.path() / kName));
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

// One opened the lock file, and another process put a new one in its place before the
// first locked it: the first then locks what the name holds, where the new file's holder
// keeps it waiting.
TEST(FolderWritersLock, AHolderWhoseFileWasReplacedLocksWhatTheNameHoldsNow) {
    TempDir dir;
    std::optional<FolderWritersLock> early(std::in_place, dir.path().string(), kName);
    writeFile(dir.path() / "new", "");
    ::chmod((dir.path() / "new").c_str(), 0600);
    fs::rename(dir.path() / "new", dir.path() / kName);
    std::optional<FolderWritersLock> late(std::in_place, dir.path().string(), kName);
    ASSERT_TRUE(late->tryLock());

    EXPECT_FALSE(early->tryLock()) << "it locked the file no one looks for any more";
    late.reset();
    EXPECT_TRUE(early->tryLock());
    FolderWritersLock third(dir.path().string(), kName);
    EXPECT_FALSE(third.tryLock());
}

// Threads that find one unfit lock file at once each replace it; whichever file ends at
// the name, no two of them hold a lock at the same time. Each round is a race that let
// two holders work at once before a replacement waited for the lock file it displaced.
TEST(FolderWritersLock, ThoseWhoReplaceAnUnfitFileAtOnceStillTakeTurns) {
    constexpr int kThreads = 8, kRounds = 300;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    std::atomic<int> inside{0};
    std::atomic<bool> together{false};
    std::barrier start(kThreads, [&]() noexcept {
        fs::remove(dir.path() / kName);
        writeFile(dir.path() / kName, "");
        ::chmod((dir.path() / kName).c_str(), 0666);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                FolderWritersLock lock(dir.path().string(), kName);
                lock.lock();
                if (inside.fetch_add(1) != 0) together = true;
                for (int i = 0; i < 50; ++i) std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(together);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary left beside the lock file";
}

} // namespace
} // namespace orv::platform
