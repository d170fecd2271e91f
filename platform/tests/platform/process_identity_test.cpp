// Telling a running process from one that ended and left its id behind, with real
// children: each child names itself, reports its own identity through a pipe and lives
// until the test closes another pipe, so every step waits on the child, never on time.
#include "platform/core/process.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

namespace orv::platform {
namespace {

using orv::testing::Pipe;
using orv::testing::readFile;

// A forked child that takes the command name `name`, reports thisProcess() and ends once
// released.
class ReportingChild {
public:
    explicit ReportingChild(const std::string& name) {
        pid_ = ::fork();
        if (pid_ == 0) {
            released_.closeWriteEnd();
            ::prctl(PR_SET_NAME, name.c_str());
            const ProcessIdentity me = thisProcess();
            (void)!::write(reported_.writeEnd, &me, sizeof me);
            char byte = 0;
            while (::read(released_.readEnd, &byte, 1) > 0) {
            }
            _exit(0);
        }
        reported_.closeWriteEnd();
        reportedFully_ = ::read(reported_.readEnd, &identity_, sizeof identity_) == sizeof identity_;
    }
    ~ReportingChild() {
        release();
        reap();
    }
    ReportingChild(const ReportingChild&) = delete;
    ReportingChild& operator=(const ReportingChild&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the child's thisProcess() came through the pipe; identity() holds it.
    bool reported() const { return reportedFully_; }
    const ProcessIdentity& identity() const { return identity_; }

    // Lets the child end and returns once it has: a zombie until reaped.
    void releaseAndAwaitItsEnd() {
        release();
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    void reap() {
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    void release() { released_.closeWriteEnd(); }

    Pipe reported_;
    Pipe released_;
    pid_t pid_ = -1;
    ProcessIdentity identity_;
    bool reportedFully_ = false;
};

// State and start time (fields 3 and 22) of /proc/<pid>/stat, split after the known command
// name instead of by a search for parentheses.
struct StatFields {
    char state = 0;
    std::uint64_t startTime = 0;
};
StatFields statFieldsOf(pid_t pid, const std::string& name) {
    const std::string line = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string head = std::to_string(pid) + " (" + name + ") ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    std::istringstream fields(line.substr(std::min(head.size(), line.size())));
    StatFields facts;
    fields >> facts.state;
    std::string skipped;
    for (int field = 4; field < 22; ++field) fields >> skipped;
    fields >> facts.startTime;
    EXPECT_FALSE(fields.fail()) << line;
    return facts;
}

TEST(ProcessIdentity, ALiveProcessRunsUnderItsOwnStartTimeOnly) {
    ReportingChild child("identity child");
    ASSERT_TRUE(child.reported());
    const ProcessIdentity identity = child.identity();
    EXPECT_EQ(identity.pid, child.pid());
    EXPECT_EQ(identity.startTime, statFieldsOf(child.pid(), "identity child").startTime);
    EXPECT_TRUE(isRunning(identity));
    // The same id with another start time: a later process that got the id of an ended one.
    for (const std::uint64_t other : {identity.startTime + 1, identity.startTime - 1, std::uint64_t{0}}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(isRunning({identity.pid, other}));
    }
    EXPECT_FALSE(isRunning({0, identity.startTime}));
}

TEST(ProcessIdentity, AProcessThatEndedIsNotRunningBeforeOrAfterItIsReaped) {
    ReportingChild child("identity child");
    ASSERT_TRUE(child.reported());
    child.releaseAndAwaitItsEnd();
    ASSERT_EQ(statFieldsOf(child.pid(), "identity child").state, 'Z');
    EXPECT_FALSE(isRunning(child.identity())) << "a zombie";
    child.reap();
    EXPECT_FALSE(isRunning(child.identity())) << "reaped";
}

TEST(ProcessIdentity, CommandNameWithParenthesesBlanksAndLineBreaks) {
    // At most 15 bytes: the kernel keeps no more of a command name.
    for (const std::string name : {") x (", "a) b (c", ") 1 2 3 4 5 (", "))", "a)\n(b", "(", "x ) R 1 ) S"}) {
        SCOPED_TRACE(name);
        ReportingChild child(name);
        ASSERT_TRUE(child.reported());
        EXPECT_EQ(child.identity().startTime, statFieldsOf(child.pid(), name).startTime);
        EXPECT_TRUE(isRunning(child.identity()));
        child.releaseAndAwaitItsEnd();
        EXPECT_FALSE(isRunning(child.identity())) << "a zombie";
    }
}

} // namespace
} // namespace orv::platform
