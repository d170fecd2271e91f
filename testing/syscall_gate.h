#pragma once
// Test support: chosen system calls of one thread, and of the threads it starts afterwards,
// wait at a gate (seccomp user notification) until the test's own thread lets each
// through, unchanged. So threads that race can be made to meet in the one order a test
// needs, with nothing timed.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>

namespace orv::testing {

class SyscallGate {
public:
    struct Call {
        std::uint64_t id = 0;
        pid_t thread = 0; // the calling thread's id
        long number = 0;
        std::array<std::uint64_t, 6> args{};
    };

    SyscallGate();
    ~SyscallGate();
    SyscallGate(const SyscallGate&) = delete;
    SyscallGate& operator=(const SyscallGate&) = delete;

    // On the thread to watch: from now on its calls of these numbers, and those of the
    // threads it starts, wait at the gate. False when the kernel allows no such gate; why()
    // tells.
    bool closeOnThisThread(std::initializer_list<long> numbers);
    // On the watched thread when its work is done: next() then gives nothing more.
    void finish();

    // On the test's thread: once the watched thread closed the gate (or failed to), whether
    // it is closed, and why not.
    bool closed();
    const std::string& why() const { return why_; }
    pid_t watchedThread() const { return watched_; }

    // The next call waiting at the gate; nullopt once the watched thread finished, or once
    // alsoUntil (a descriptor, when given) is readable and no call waits.
    std::optional<Call> next(int alsoUntil = -1);
    // The call goes on as made.
    void letThrough(const Call& call);
    // The text a waiting call's argument points to, read as the kernel reads it (the
    // waiting thread's memory holds still, but a sanitizer can't tell that a plain read of
    // it comes after the thread wrote it).
    static std::string textArgument(const Call& call, std::size_t index);

private:
    int finished_ = -1; // an eventfd
    int listener_ = -1;
    pid_t watched_ = 0;
    std::string why_;
    std::promise<bool> closedPromise_;
    std::shared_future<bool> closedFuture_ = closedPromise_.get_future().share();
};

// A descriptor that becomes readable when the thread (of this process) has ended; -1 and
// errno when the kernel has none (before Linux 6.9).
int threadEndDescriptor(pid_t thread);

} // namespace orv::testing
