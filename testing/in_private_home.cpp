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
    if (ownProcesses && unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
        std::fprintf(stderr, "skipped: no process namespace of its own here: %s\n", std::strerror(errno));
        return 77;
    }
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        // The first process of the new namespace: a /proc of its own, not seen outside.
        if (ownProcesses && (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                             mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)) {
            std::perror("mount /proc");
            _exit(2);
        }
        execv(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
