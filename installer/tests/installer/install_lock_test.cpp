// The installations' lock on a data folder, through the real library: only those who may
// write the folder can hold it, whatever stood at its name before, and an installation that
// waits for another says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "install_fixture.h"
#include "installer/engine/base/install_lock.h"
#include "lock_temporaries.h"
#include "platform/core/writers_lock.h"
#include "reader_locks.h"
#include "testing/private_mounts.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class InstallLockTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        archive("abc_init.zip", {{"abc/geo/x.geo", "x"}, {"profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\n"}});
        package = script("abc_init", {"abc;init"});
    }

    std::string lockFile() const { return data / kInstallLockFile; }
    static std::string waitingLine(const std::string& folder) {
        return "* Waiting for another installation into " + folder + " to end";
    }

    // Runs the host with the package into folder; fails the test when the installation
    // waits (and ends it then). The host's exit code.
    int installWithoutWaiting(const std::string& folder) const {
        const int host = startHost({package}, folder);
        const bool waited = waitForLogLine(host, waitingLine(folder));
        EXPECT_FALSE(waited) << "the installation waits for a lock a reader holds";
        return endOfHost(host, waited);
    }

    std::string package;
};

struct stat factsOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts;
}

TEST_F(InstallLockTest, AReaderOfTheDataFolderCantKeepAnInstallationWaiting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start a reader as another user";
    ASSERT_THAT(install({package}, data.folder()).codes, ElementsAre(0)) << "the first one leaves the lock file";
    letOthersEnter(data.folder(), fs::path(std::getenv("HOME")).parent_path());

    const ReaderLocks reader({data.folder()}, {lockFile()});
    ASSERT_EQ(reader.folderGrab(0), 0) << "the reader must reach and lock the folder, else this proves nothing";
    ASSERT_EQ(reader.fileGrab(0), EACCES) << "only writers of the folder may open the lock file";

    clearLog();
    EXPECT_EQ(installWithoutWaiting(data.folder()), 0);
    EXPECT_THAT(logLines(), Contains("ZOPRA packages installation returned : 0"));
}

// What a writer of the data folder, or an older installer, may have left at the lock
// file's name. The installation makes a lock file of its own in its place and never
// changes the file the name led to; a reader holding that file keeps no installation
// waiting. The other user's file has its owner's rights alone, so that each case is
// unfit for one reason only: another name, a link, rights for others.
TEST_F(InstallLockTest, ALockFileOthersMayOpenIsReplacedAndWhatItLedToStaysAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user and start a reader as them";
    letOthersEnter(data.folder(), fs::path(std::getenv("HOME")).parent_path());
    const fs::path theirs = home.path() / "theirs.txt";
    const gid_t dataGroup = factsOf(data.folder()).st_gid;
    struct Case {
        const char* what;
        std::function<void(const fs::path& name)> make;
    };
    const Case cases[] = {
        {"a hard link to another user's file", [&](const fs::path& name) { fs::create_hard_link(theirs, name); }},
        {"a symbolic link to another user's file", [&](const fs::path& name) { fs::create_symlink(theirs, name); }},
        {"another user's file that anyone may open",
         [&](const fs::path& name) {
             orv::testing::writeFile(name, "");
             ::chown(name.c_str(), kNobody, dataGroup);
             ::chmod(name.c_str(), 0666);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lockFile());
        orv::testing::writeFile(theirs, "their bytes");
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
        c.make(lockFile());

        ReaderLocks reader({}, {lockFile()});
        ASSERT_EQ(reader.fileGrab(0), 0) << "the reader must hold what the name leads to, else this proves nothing";
        clearLog();
        EXPECT_EQ(installWithoutWaiting(data.folder()), 0);
        EXPECT_THAT(logLines(), Contains("ZOPRA packages installation returned : 0"));

        const struct stat before = factsOf(theirs);
        EXPECT_EQ(before.st_uid, kNobody);
        EXPECT_EQ(before.st_mode & 07777, 0600u);
        EXPECT_EQ(before.st_nlink, 1u) << "the name no longer leads to it";
        EXPECT_EQ(orv::testing::readFile(theirs), "their bytes");
        const struct stat lock = factsOf(lockFile());
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_nlink, 1u);
        EXPECT_EQ(lock.st_uid, factsOf(data.folder()).st_uid);
        EXPECT_EQ(lock.st_mode & 07777, 0600u) << "the data folder's owner alone may write it";
    }
}

// An unfit lock file in a folder the installation can't write: it can't be replaced, so
// the installation goes on without the lock and says so.
TEST_F(InstallLockTest, AnUnfitLockFileThatCantBeReplacedIsNamedInTheLog) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    orv::testing::mountSmallDisk(data.folder(), 1 << 20);
    orv::testing::writeFile(data / "theirs.txt", "their bytes");
    ASSERT_EQ(::chmod((data / "theirs.txt").c_str(), 0640), 0);
    fs::create_hard_link(data / "theirs.txt", lockFile());
    ASSERT_EQ(::mount(nullptr, data.folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

    install({package}, data.folder());
    EXPECT_THAT(logLines(), Contains("* Going on without the installations' lock in " + data.folder() + ": " +
                                     lockFile() + " has other links, and no new one can be made there (" +
                                     std::strerror(EROFS) + ")"));
    EXPECT_EQ(factsOf(data / "theirs.txt").st_mode & 07777, 0640u);
}

// A replacer killed before its swap leaves its temporary lock file, which the next one of the
// same process id finds (installers in containers all have the same small ids): it takes
// another name, and removes only the temporaries nobody holds any more, never a file of
// the user's own that only looks like one. The lock is had all the same: a second
// installation waits for the first.
TEST_F(InstallLockTest, LockTemporariesLeftUnderTheReplacersProcessIdTakeNoLockAway) {
    ORV_TEST_WITH_OWN_PROCESSES();
    const int id = orv::testing::nextProcessId();
    const LockTemporaries planted(lockFile(), id);
    EXPECT_TRUE(secondWaitsForFirst("installation locked", {{package}, data.folder()}, {{package}, data.folder()},
                                    waitingLine(data.folder()), id))
        << "the second installation ran beside the first";
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("Going on without"))));
    planted.expectOnlyTheAbandonedOneRemoved();
}

// Another user who may write the data folder takes, before the installer starts, every name
// under its process id that a counted naming would give its new lock file: the lock file
// is replaced all the same, and a second installation waits for the first.
TEST_F(InstallLockTest, LockTemporaryNamesAnotherUserTookTakeNoLockAway) {
    ORV_TEST_WITH_OWN_PROCESSES();
    const int id = orv::testing::nextProcessId();
    const TakenLockTemporaryNames taken(lockFile(), id);
    EXPECT_TRUE(secondWaitsForFirst("installation locked", {{package}, data.folder()}, {{package}, data.folder()},
                                    waitingLine(data.folder()), id))
        << "the second installation ran beside the first";
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("Going on without"))));
    taken.expectAllStandAndALockFileTookTheName();
}

// Held by another process on the folder as it is on disk; the installation names it as
// it was told.
TEST_F(InstallLockTest, AnInstallationWaitsForTheHolderAndSaysSo) {
    for (const std::string& spelling : {data.folder(), machine("DATA/")}) {
        SCOPED_TRACE(spelling);
        clearLog();
        std::optional<platform::FolderWritersLock> other(std::in_place, data.folder(), kInstallLockFile);
        ASSERT_TRUE(other->tryLock());
        const int host = startHost({package}, spelling);
        ASSERT_GT(host, 0);
        if (!waitForLogLine(host, waitingLine(spelling))) {
            ADD_FAILURE() << "the installation did not wait for the holder";
            endOfHost(host, true);
            continue;
        }
        const std::vector<std::string> log = logLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.end()[-2], "Start ZOPRA packages installation") << "it waits before anything else";

        other.reset();
        EXPECT_EQ(endOfHost(host), 0);
        const std::vector<std::string> after = logLines();
        const auto waiting = std::ranges::find(after, waitingLine(spelling));
        ASSERT_NE(waiting, after.end());
        EXPECT_THAT(std::vector<std::string>(waiting + 1, waiting + 3),
                    ElementsAre("* The other installation ended: going on", "create commands list"));
        EXPECT_THAT(after, Contains("ZOPRA packages installation returned : 0"));
        EXPECT_FALSE(fs::exists(machine("DATA"))) << "no second data folder beside the one on disk";
    }
}

// Two installations into a data folder that doesn't exist yet: the second waits for the
// first, which is held at the point where it has its lock.
TEST_F(InstallLockTest, InstallationsIntoADataFolderStillToBeMadeTakeTurns) {
    const std::string fresh = machine("new/data/");
    const int first = startHostStoppedAt("installation locked", {package}, fresh);
    ASSERT_GT(first, 0) << "the installation ended before it had its lock";

    const int second = startHost({package}, fresh);
    const bool waited = waitForLogLine(second, waitingLine(fresh));
    EXPECT_TRUE(waited) << "the second installation ran beside the first";
    ::kill(first, SIGCONT);
    EXPECT_EQ(endOfHost(first), 0);
    EXPECT_EQ(endOfHost(second), 0);
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("returned : -"))));
}

} // namespace
} // namespace orv::installer::testing
