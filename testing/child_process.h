#pragma once
// Real child processes for tests: programs that run until the test ends them.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orv::testing {

// A child running arguments[0] with the arguments, in a process group of its own; the
// whole group (with what the program started) is ended by stop() or at destruction.
class Child {
public:
    explicit Child(std::vector<std::string> arguments);
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
};

// Waits up to ten seconds for a condition a child brings about.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A copy of sleep under another name, running until the test ends. started: the
// process runs that copy.
struct RenamedSleep {
    explicit RenamedSleep(const std::string& path);
    std::string program;
    Child child;
    bool started = false;
};

// flock(1) in a child holding a lock on the file until the test ends. With -o only flock
// itself holds the lock, so it is free once flock has been reaped. started: the lock is
// held.
struct LockHolder {
    explicit LockHolder(const std::string& file);
    void stop() { child.stop(); }
    std::string ready;
    Child child;
    bool started = false;
};

} // namespace orv::testing
