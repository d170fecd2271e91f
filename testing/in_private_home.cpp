// orv_in_private_home [--own-processes] <program> [arguments...]: runs a program that can't
// set up its own private home (a C host, a libFuzzer binary) in one, as the test binaries
// do, and answers with the program's exit status (128 + the signal number when a signal
// ended it). With --own-processes the program runs in a process namespace with its own
// /proc, so it sees only the processes it starts itself; where the machine allows no such
// namespace the answer is 77 (skipped).
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "testing/private_home.h"
#include "testing/sanitizer_defaults.h"

namespace {

// 128 + the signal number when a signal ended the program, else its exit code.
int statusOf(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

[[noreturn]] void execute(char** argv) {
    execv(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
}

// The program as the first process of a new process namespace with a /proc of its own. The
// namespace is made in a child of ours, never in this process: once the program has ended, a
// process whose children would join that namespace can't start any (the leak checker's
// tracer at this process's exit among them).
int runWithOwnProcesses(char** argv) {
    const pid_t keeper = fork();
    if (keeper < 0) return 2;
    if (keeper == 0) {
        if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
            std::fprintf(stderr, "skipped: no process namespace of its own here: %s\n", std::strerror(errno));
            _exit(77);
        }
        const pid_t first = fork();
        if (first < 0) _exit(2);
        if (first == 0) {
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                std::perror("mount /proc");
                _exit(2);
            }
            execute(argv);
        }
        _exit(statusOf(first));
    }
    return statusOf(keeper);
}

} // namespace

int main(int argc, char** argv) {
    const char* self = argv[0];
    const bool ownProcesses = argc > 1 && std::strcmp(argv[1], "--own-processes") == 0;
    if (ownProcesses) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--own-processes] <program> [arguments...]\n", self);
        return 2;
    }
    const auto home = orv::testing::PrivateHome::enter();
    if (!home) return 2;
    if (ownProcesses) return runWithOwnProcesses(argv + 1);
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) execute(argv + 1);
    return statusOf(child);
}
