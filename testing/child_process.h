#pragma once
// Real child processes for tests: programs that run until the test ends them. Every wait
// here ends on an event the child brings about (a pipe written or closed), never on time.
#include <sys/types.h>

#include <string>
#include <vector>

namespace orv::testing {

// A child running arguments[0] with the arguments, in a process group of its own; the
// whole group (with what the program started) is ended by stop() or at destruction.
// The constructor returns once the program runs (or could not be started).
class Child {
public:
    // readyFd, when given, is open as descriptor 3 in the program.
    explicit Child(std::vector<std::string> arguments, int readyFd = -1);
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The program was started: the exec succeeded.
    bool running() const { return running_; }
    void stop();

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// A copy of sleep under another name, running until the test ends. started: the
// process runs that copy.
struct RenamedSleep {
    explicit RenamedSleep(const std::string& path);
    std::string program;
    Child child;
    bool started = false;
};

// A pipe whose ends are closed on exec and at destruction.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeWriteEnd();
    int readEnd = -1;
    int writeEnd = -1;
};

// flock(1) in a child holding a lock on the file until the test ends. With -o only flock
// itself holds the lock, so it is free once flock has been reaped. started: the lock is
// held.
struct LockHolder {
    explicit LockHolder(const std::string& file);
    void stop() { child.stop(); }
    std::string ready; // a file the command creates once flock holds the lock
    Pipe told;         // and a pipe it writes a line into then
    Child child;
    bool started = false;
};

} // namespace orv::testing
