// orv_in_private_home <program> [arguments...]: runs a program that can't set up its own
// private home (a C host, a libFuzzer binary) in one, as the test binaries do, and answers
// with the program's exit status (128 + the signal number when a signal ended it).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "testing/private_home.h"
#include "testing/sanitizer_defaults.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const auto home = orv::testing::PrivateHome::enter();
    if (!home) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execv(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
