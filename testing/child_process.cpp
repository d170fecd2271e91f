#include "testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace orv::testing {

namespace {

// Reads one byte; false at the end of the pipe (its writers all gone).
bool readByte(int fd) {
    char byte = 0;
    ssize_t got = 0;
    while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {}
    return got == 1;
}

} // namespace

Child::Child(std::vector<std::string> arguments, int readyFd) {
    // Closed by a successful exec; the child writes into it only when the exec failed.
    int execFailed[2];
    if (pipe2(execFailed, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        if (readyFd >= 0) {
            if (readyFd == 3) fcntl(3, F_SETFD, 0);
            else dup2(readyFd, 3);
        }
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        [[maybe_unused]] const ssize_t told = write(execFailed[1], "x", 1);
        _exit(127);
    }
    close(execFailed[1]);
    if (pid_ > 0) {
        setpgid(pid_, pid_); // whichever runs first
        running_ = !readByte(execFailed[0]);
    }
    close(execFailed[0]);
}

void Child::stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    running_ = false;
}

// Once the exec succeeded, /proc/<pid>/exe names the copy.
RenamedSleep::RenamedSleep(const std::string& path)
    : program((fs::copy_file("/bin/sleep", path), path)), child({path, "600"}), started(child.running()) {}

LockHolder::LockHolder(const std::string& file)
    : ready(file + ".ready"),
      child((pipe2(told, O_CLOEXEC), std::vector<std::string>{"/usr/bin/flock", "-o", file, "/bin/sh", "-c",
                                                              ": > \"$0\"; echo >&3; exec 3>&- sleep 600", ready}),
            told[1]) {
    close(told[1]);
    started = child.running() && readByte(told[0]);
    close(told[0]);
}

} // namespace orv::testing
