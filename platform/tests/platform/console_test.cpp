// Console: without a controlling terminal, attaching fails and leaves the streams alone.
#include "platform/core/console.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace orv::platform {
namespace {

TEST(Console, AttachWithoutTerminalKeepsStreams) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid(); // no controlling terminal any more
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        const bool attached = attachParentConsole();
        const char report = attached ? 'A' : 'n';
        (void)!write(STDOUT_FILENO, &report, 1);
        _exit(0);
    }
    close(pipeFds[1]);
    char report = 0;
    EXPECT_EQ(read(pipeFds[0], &report, 1), 1);
    EXPECT_EQ(report, 'n');
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
}

} // namespace
} // namespace orv::platform
