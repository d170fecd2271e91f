// Starting programs without a shell: arguments reach the program as they are, the exit
// code comes back, a program that can't start says why.
#include "platform/core/run_process.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include "testing/temp_dir.h"

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// A script writing its arguments, one per line, beside itself and ending with code 7.
std::string recordingScript(const TempDir& dir) {
    const std::string script = dir / "rec ord.sh";
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 7\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

TEST(RunProcess, ArgumentsReachTheProgramLiterally) {
    TempDir dir;
    const std::string script = recordingScript(dir);
    const ProcessOutcome outcome = runProcess({script, ";", "touch", dir / "pwned", "$(id)", "a b", ""}, true);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_EQ(readFile(dir / "args"), ";\ntouch\n" + (dir / "pwned") + "\n$(id)\na b\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(RunProcess, ProgramThatCannotStart) {
    TempDir dir;
    writeFile(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{dir / "missing"}, "No such file or directory"},
        {{dir / "not-executable"}, "Permission denied"},
        {{}, "No program given"},
    };
    for (const auto& c : cases) {
        const ProcessOutcome outcome = runProcess(c.arguments, true);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(RunProcess, ProgramOnThePathAndEndedBySignal) {
    EXPECT_EQ(runProcess({"sh", "-c", "exit 3"}, true).exitCode, 3);
    EXPECT_EQ(runProcess({"sh", "-c", "kill -9 $$"}, true).exitCode, 128 + 9);
}

} // namespace
} // namespace orv::platform
