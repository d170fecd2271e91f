/*
 * Starts test programs with fork and execv, each in a process group of its own, and learns whether
 * exec succeeded through a close-on-exec pipe: the read sees end-of-file when exec closes the
 * write end, or a byte written after a failed exec. LockHolder hands a second pipe to its command
 * as descriptor 3, and the command writes a line there once the lock is held. stop() kills the
 * whole group and then reaps the child.
 */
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
    // A read interrupted by a signal is retried.
    while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {}
    return got == 1;
}

} // namespace

Child::Child(std::vector<std::string> arguments, int readyFd) {
    Pipe execFailed; // closed by a successful exec; written by the child when it failed
    if (execFailed.writeEnd < 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // The child's own group lets kill(-pid) reach it and anything it starts.
        setpgid(0, 0);
        if (readyFd >= 0) {
            // Descriptor 3 only needs close-on-exec cleared; otherwise dup2 gives a copy without
            // it.
            if (readyFd == 3) fcntl(3, F_SETFD, 0);
            else dup2(readyFd, 3);
        }
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Any byte tells the parent that exec failed.
        [[maybe_unused]] const ssize_t told = write(execFailed.writeEnd, "x", 1);
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read could never see end-of-file.
    execFailed.closeWriteEnd();
    if (pid_ > 0) {
        setpgid(pid_, pid_); // whichever runs first
        running_ = !readByte(execFailed.readEnd);
    }
}

void Child::stop() {
    if (pid_ <= 0) return;
    // A negative pid sends the signal to the whole process group.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    running_ = false;
}

// Once the exec succeeded, /proc/<pid>/exe names the copy.
RenamedSleep::RenamedSleep(const std::string& path)
    : program((fs::copy_file("/bin/sleep", path), path)), child({path, "600"}), started(child.running()) {}

Pipe::Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd = ends[0];
    writeEnd = ends[1];
}

Pipe::~Pipe() {
    closeWriteEnd();
    if (readEnd >= 0) close(readEnd);
}

void Pipe::closeWriteEnd() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
}

LockHolder::LockHolder(const std::string& file)
    : ready(file + ".ready"),
      child({"/usr/bin/flock", "-o", file, "/bin/sh", "-c", ": > \"$0\"; echo >&3; exec 3>&- sleep 600", ready},
            told.writeEnd) {
    // With the parent's write end closed, the read ends at end-of-file if the command exits
    // without writing.
    told.closeWriteEnd();
    started = child.running() && readByte(told.readEnd);
}

} // namespace orv::testing
