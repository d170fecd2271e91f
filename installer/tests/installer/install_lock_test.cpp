// The installations' lock on a data folder, through the real library: only those who may
// write the folder can hold it, and an installation that waits for another says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "install_fixture.h"
#include "installer/engine/base/install_lock.h"
#include "platform/core/writers_lock.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr uid_t kNobody = 65534;

// What a reader of the data folder got: 0 or the errno of each step.
struct ReaderGrab {
    int folderLock = -1;   // flock on the data folder itself
    int lockFileOpen = -1; // opening the lock file (for reading: enough for any lock)
    int lockFileLock = -1; // flock on it, when it opened
};

// A process of another user who may read the data folder but not write it, holding every
// lock it can get there until it is let go.
class Reader {
public:
    Reader(const std::string& folder, const std::string& lockFile) {
        int report[2], release[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(release[1]);
            ReaderGrab grab;
            if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
                const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
                grab.folderLock = folderFd >= 0 && ::flock(folderFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
                const int fileFd = ::open(lockFile.c_str(), O_RDONLY);
                grab.lockFileOpen = fileFd >= 0 ? 0 : errno;
                if (fileFd >= 0) grab.lockFileLock = ::flock(fileFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            }
            (void)!::write(report[1], &grab, sizeof grab);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // holds everything until let go
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        release_ = release[1];
        if (pid_ > 0 && ::read(report[0], &grab_, sizeof grab_) != sizeof grab_) grab_ = {};
        ::close(report[0]);
    }
    ~Reader() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const ReaderGrab& grab() const { return grab_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    ReaderGrab grab_;
};

class InstallLockTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        archive("abc_init.zip", {{"abc/geo/x.geo", "x"}, {"profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\n"}});
        package = script("abc_init", {"abc;init"});
    }

    std::string lockFile() const { return data / kInstallLockFile; }
    std::string waitingLine() const { return "* Waiting for another installation into " + data.folder() + " to end"; }

    // Blocks until the engine log holds the line; false when the process ends first.
    bool waitForLogLine(pid_t process, const std::string& line) const {
        const int changes = ::inotify_init1(IN_CLOEXEC);
        const int ended = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
        bool seen = false;
        if (changes >= 0 && ended >= 0 &&
            ::inotify_add_watch(changes, fs::path(logFile).parent_path().c_str(), IN_MODIFY | IN_CREATE) >= 0) {
            while (!(seen = std::ranges::count(logLines(), line) > 0)) {
                pollfd events[] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
                if (::poll(events, 2, -1) < 0 && errno != EINTR) break;
                if (events[1].revents) {
                    seen = std::ranges::count(logLines(), line) > 0;
                    break;
                }
                char buffer[4096];
                (void)!::read(changes, buffer, sizeof buffer);
            }
        }
        if (changes >= 0) ::close(changes);
        if (ended >= 0) ::close(ended);
        return seen;
    }

    std::string package;
};

// Readers of the data folder reach it through folders that others may enter.
void letOthersEnter(const fs::path& folder, const fs::path& upTo) {
    for (fs::path at = folder; at != upTo.parent_path() && at.has_relative_path(); at = at.parent_path())
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add);
}

TEST_F(InstallLockTest, AReaderOfTheDataFolderCantKeepAnInstallationWaiting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start a reader as another user";
    ASSERT_THAT(install({package}, data.folder()).codes, ElementsAre(0)) << "the first one leaves the lock file";
    letOthersEnter(data.folder(), fs::path(std::getenv("HOME")).parent_path());

    const Reader reader(data.folder(), lockFile());
    ASSERT_EQ(reader.grab().folderLock, 0) << "the reader must reach and lock the folder, else this proves nothing";
    ASSERT_EQ(reader.grab().lockFileOpen, EACCES) << "only writers of the folder may open the lock file";

    // A wait here would last until the test's time limit.
    clearLog();
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_THAT(logLines(), Not(Contains(waitingLine())));
}

TEST_F(InstallLockTest, AnInstallationWaitsForTheHolderAndSaysSo) {
    std::optional<platform::FolderWritersLock> other(std::in_place, data.folder(), kInstallLockFile);
    ASSERT_TRUE(other->tryLock());
    const int host = startHost({package}, data.folder());
    ASSERT_GT(host, 0);
    ASSERT_TRUE(waitForLogLine(host, waitingLine()));
    const std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.end()[-2], "Start ZOPRA packages installation") << "it waits before anything else";

    other.reset();
    int status = -1;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> after = logLines();
    const auto waiting = std::ranges::find(after, waitingLine());
    ASSERT_NE(waiting, after.end());
    EXPECT_THAT(std::vector<std::string>(waiting + 1, waiting + 3),
                ElementsAre("* The other installation ended: going on", "create commands list"));
    EXPECT_THAT(after, Contains("ZOPRA packages installation returned : 0"));
}

} // namespace
} // namespace orv::installer::testing
