#pragma once
// Starting a program with its arguments, without a shell: ";", "|" or "$()" in an
// argument reach the program as they are.
#include <functional>
#include <string>
#include <vector>

namespace orv::platform {

struct ProcessOutcome {
    bool started = false;
    std::string error; // why it could not be started
    int exitCode = 0;  // when waited for; a program ended by a signal gives 128 + signal
};

// Starts arguments[0] (searched on PATH when it holds no '/') with the arguments, in this
// process's environment and current folder; descriptors opened close-on-exec stay
// behind. With wait, blocks until it ends and gives its exit code. A program that isn't
// waited for is left to run; its exit status is never collected.
ProcessOutcome runProcess(const std::vector<std::string>& arguments, bool wait);

// How callers start programs, so tests can put a recorder in place of runProcess.
using ProcessRunner = std::function<ProcessOutcome(const std::vector<std::string>& arguments, bool wait)>;

} // namespace orv::platform
