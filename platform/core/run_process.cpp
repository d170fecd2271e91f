// Starting programs without a shell (see run_process.h).
#include "platform/core/run_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orv::platform {

ProcessOutcome runProcess(const std::vector<std::string>& arguments, bool wait) {
    ProcessOutcome outcome;
    if (arguments.empty() || arguments.front().empty()) {
        outcome.error = "No program given";
        return outcome;
    }
    // The argv entries point into the strings held by arguments, which outlive the spawn call; the
    // trailing nullptr ends the list as posix_spawnp requires.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = -1;
    // posix_spawnp returns its error number instead of setting errno, so that number goes straight
    // to strerror.
    const int failed = ::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        outcome.error = std::strerror(failed);
        return outcome;
    }
    outcome.started = true;
    if (!wait) return outcome;
    int status = 0;
    pid_t ended;
    // waitpid is retried only when a signal interrupts it; any other failure leaves exitCode at 0.
    do {
        ended = ::waitpid(child, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended == child) {
        // For example, a program killed by signal 9 gives 128 + 9 = 137.
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) outcome.exitCode = 128 + WTERMSIG(status);
    }
    return outcome;
}

} // namespace orv::platform
