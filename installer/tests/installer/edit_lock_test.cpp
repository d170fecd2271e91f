// The locks single edits take, through the real library: a reader can't hold the edits in
// the data folder's own folders, nor a lock temporary left there take the lock away, an
// edit lock that can't be had there is named, an edit that waits for a folder elsewhere
// says so, and the registration file stays locked from its check to its edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "install_fixture.h"
#include "installer/engine/base/edit_lock.h"
#include "lock_temporaries.h"
#include "reader_locks.h"
#include "testing/private_mounts.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class EditLockTest : public InstallTest {
protected:
    // The manufacturer's init package in a package folder of its own.
    std::string initPackage(const std::string& id, bool withProfile = true) const {
        const std::string folder = machine("updates-" + id + "/");
        fs::create_directories(folder);
        std::vector<orv::testing::RawEntry> entries{{id + "/geo/x.geo", "x"}};
        if (withProfile) entries.push_back({"profiles/" + id + ".cfg", "[config]\r\npath=\r\n[lib:" + id + "]\r\na=true\r\n"});
        orv::testing::writeRawArchive(folder + id + "_init.zip", entries);
        orv::testing::writeFile(folder + id + "_init.zsk", "1;" + id + ";init\r\n");
        return folder + id + "_init";
    }

    // Makes the 1.1 application's registration file lie in the data folder's own folder
    // (profiles, as the fixture has it, or registry), so that an installation edits there.
    std::string registerIn(const std::string& folder) {
        const std::string file = data / (folder + "/default.profiles");
        fs::create_directories(data / folder);
        interio.web11(file);
        return file;
    }

    static std::string waitingLine(const std::string& folder) {
        return "* Waiting for another edit in " + folder + " to end";
    }
    static std::string goingOnLine(const std::string& folder) { return "* The other edit in " + folder + " ended: going on"; }
};

// A flock on a folder, as any process that may read it can take.
class FolderHolder {
public:
    explicit FolderHolder(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~FolderHolder() { letGo(); }
    bool held() const { return held_; }
    void letGo() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// The reader holds the folder and every file there it may open; the installation edits the
// registration file there (and in profiles the manufacturer's profile) all the same.
TEST_F(EditLockTest, AReaderOfADataFoldersOwnFolderCantKeepAnInstallationWaiting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start a reader as another user";
    letOthersEnter(data.folder(), fs::path(std::getenv("HOME")).parent_path());
    data.series("abc_x_DE_1"); // a file in registry the reader holds as well
    for (const std::string name : {"profiles", "registry"}) {
        SCOPED_TRACE(name);
        const std::string registration = registerIn(name);
        ASSERT_THAT(install({initPackage("abc")}, data.folder()).codes, ElementsAre(0));
        // The next init brings no profile of its own: one the reader holds would be in use.
        const std::string again = initPackage("abc", false);
        const std::string folder = data / name;

        const std::vector<std::string> files = entriesOf(folder);
        const ReaderLocks reader({folder}, files);
        ASSERT_EQ(reader.folderGrab(0), 0) << "the reader must reach and lock the folder, else this proves nothing";
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(fs::path(files[i]).extension() == ".lock" || reader.fileGrab(i) == 0) << files[i];
        ASSERT_THAT(files, Contains(registration));

        clearLog();
        const int host = startHost({again}, data.folder());
        const bool waited = waitForLogLine(host, waitingLine(folder));
        EXPECT_FALSE(waited) << "the installation waits for a lock a reader holds";
        EXPECT_EQ(endOfHost(host, waited), 0);
        EXPECT_THAT(logLines(), Contains("ZOPRA packages installation returned : 0"));
        EXPECT_THAT(logLines(), Not(Contains(HasSubstr("* Waiting for another edit"))));
        EXPECT_EQ(registeredIn(registration), std::set<std::string>{"ABC"});
    }
}

// Something in the lock file's place that can't be replaced (a folder is never moved aside):
// the edits go on without the lock, and the engine log names it.
TEST_F(EditLockTest, AnEditLockThatCantBeHadIsNamedInTheLog) {
    for (const std::string name : {"profiles", "registry"}) {
        SCOPED_TRACE(name);
        const std::string registration = registerIn(name);
        const std::string lockFile = data / (name + "/" + kEditLockFile);
        fs::create_directories(lockFile);
        clearLog();
        EXPECT_THAT(install({initPackage("abc")}, data.folder()).codes, ElementsAre(0));
        EXPECT_THAT(logLines(), Contains("* Going on without the edit lock in " + data / name + ": " + lockFile +
                                         " is a folder"));
        EXPECT_EQ(registeredIn(registration), std::set<std::string>{"ABC"});
        fs::remove(lockFile);
    }
}

// A replacer killed before its swap leaves its temporary lock file, which the next one of the
// same process id finds (installers in containers all have the same small ids): it takes
// another name, and removes only the temporaries nobody holds any more. The edit lock is had
// all the same: an installation into another data folder that registers there waits for it.
TEST_F(EditLockTest, LockTemporariesLeftUnderTheReplacersProcessIdTakeNoEditLockAway) {
    ORV_TEST_WITH_OWN_PROCESSES();
    const orv::testing::DataFolder other(home.path() / "machine/data2");
    const std::string abc = initPackage("abc"), def = initPackage("def");
    const int id = orv::testing::nextProcessId();
    const LockTemporaries planted(data / (std::string("profiles/") + kEditLockFile), id);
    EXPECT_TRUE(secondWaitsForFirst("registration file locked", {{abc}, data.folder()}, {{def}, other.folder()},
                                    waitingLine(data / "profiles"), id))
        << "the second installation registered while the first held the registration file";
    EXPECT_THAT(logLines(), Not(Contains(HasSubstr("Going on without"))));
    EXPECT_EQ(registeredIn(data.registrationPath()), (std::set<std::string>{"ABC", "DEF"}));
    planted.expectOnlyTheAbandonedOneRemoved();
}

// A folder lock held elsewhere: the installation writes that it waits, and goes on once
// the holder lets go.
TEST_F(EditLockTest, AnEditWaitingForAFolderElsewhereSaysSoAndGoesOnOnceItIsFree) {
    orv::testing::HiCadFolder hicad(machine("hicad"));
    struct Case {
        const char* what;
        std::string folder;
        bool hicad;
    };
    const Case cases[] = {{"an application's startup folder", ld / "etc/startup", false},
                          {"HiCAD's folder", machine("hicad"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orv::testing::ScopedEnv env("HICAD", c.hicad ? hicad.folder().c_str() : nullptr);
        clearLog();
        FolderHolder holder(c.folder);
        ASSERT_TRUE(holder.held());
        const int host = startHost({initPackage("abc")}, data.folder());
        if (!waitForLogLine(host, waitingLine(c.folder))) {
            ADD_FAILURE() << "no waiting line";
            endOfHost(host, true);
            continue;
        }
        holder.letGo();
        EXPECT_EQ(endOfHost(host), 0);
        const std::vector<std::string> log = logLines();
        const auto waiting = std::ranges::find(log, waitingLine(c.folder));
        ASSERT_NE(waiting, log.end());
        EXPECT_EQ(waiting[1], goingOnLine(c.folder));
        EXPECT_THAT(log, Contains("ZOPRA packages installation returned : 0"));
    }
    EXPECT_EQ(registeredIn(ld.defaultCfgPath()), std::set<std::string>{"ABC"});
}

// An installation held where it has locked the registration file: an installation into
// another data folder that registers in the same file waits for it, and both
// registrations stay.
TEST_F(EditLockTest, TheRegistrationFileStaysLockedWhileAnInstallationRegistersInIt) {
    const orv::testing::DataFolder other(home.path() / "machine/data2");
    const std::string abc = initPackage("abc"), def = initPackage("def");
    EXPECT_TRUE(secondWaitsForFirst("registration file locked", {{abc}, data.folder()}, {{def}, other.folder()},
                                    waitingLine(data / "profiles")))
        << "the second installation registered while the first held the registration file";
    EXPECT_EQ(registeredIn(data.registrationPath()), (std::set<std::string>{"ABC", "DEF"}));
}

// The lock file is no content of the profiles folder: once the manufacturer's removal
// has emptied it, the folder goes as it would without.
TEST_F(EditLockTest, AProfilesFolderLeftWithItsLockFileAloneIsRemovedWithTheManufacturer) {
    ASSERT_THAT(install({initPackage("abc")}, data.folder()).codes, ElementsAre(0));
    ASSERT_TRUE(fs::exists(data / (std::string("profiles/") + kEditLockFile)));
    const std::string remove = machine("updates-abc/abc_exit");
    orv::testing::writeFile(remove + ".zsk", "1;abc;exit;delete\r\n");
    EXPECT_THAT(install({remove}, data.folder(), "profiles/abc.cfg\nprofiles/default.profiles\n").codes,
                ElementsAre(0));
    EXPECT_FALSE(fs::exists(data / "profiles"));
}

} // namespace
} // namespace orv::installer::testing
