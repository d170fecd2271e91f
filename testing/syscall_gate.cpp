// Test support: a gate for system calls (see syscall_gate.h).
#include "testing/syscall_gate.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orv::testing {

namespace {

#if defined(__x86_64__)
// The one architecture the filter gates; calls made under any other ABI are allowed at once.
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// The filter: calls of the numbers go to the listener, every other call runs.
std::vector<sock_filter> gateFilter(std::initializer_list<long> numbers) {
    // A matching arch jumps over the allow to load the call number; a mismatch returns allow.
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // Jump offsets are 8-bit, so fewer than 256 numbers fit. Comparison i of n jumps n-i
    // instructions on a match, past the remaining comparisons and the allow, onto the notify
    // return: for {a, b} the first jumps 2 and the second 1. A number matching none falls through
    // to the allow.
    auto left = static_cast<std::uint8_t>(numbers.size()); // comparisons from this one on
    for (const long number : numbers)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), left--, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    return program;
}

} // namespace

SyscallGate::SyscallGate() : finished_(::eventfd(0, EFD_CLOEXEC)) {
    if (finished_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

SyscallGate::~SyscallGate() {
    if (listener_ >= 0) ::close(listener_);
    ::close(finished_);
}

bool SyscallGate::closeOnThisThread(std::initializer_list<long> numbers) {
    // The kernel thread id rather than the process id, so the test can name the very thread that
    // closed the gate.
    watched_ = static_cast<pid_t>(::syscall(SYS_gettid));
    std::vector<sock_filter> filter = gateFilter(numbers);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // An unprivileged thread can install a filter only with no-new-privileges set; if prctl fails,
    // listener_ stays -1 and errno is prctl's.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        listener_ = static_cast<int>(
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
    if (listener_ < 0) why_ = std::string("no seccomp user notification here: ") + std::strerror(errno);
    // Wakes closed() on the test's thread; a promise can be set only once, so this runs once per
    // gate.
    closedPromise_.set_value(listener_ >= 0);
    return listener_ >= 0;
}

void SyscallGate::finish() {
    const std::uint64_t one = 1;
    // The counter is never read back, so the eventfd stays readable and every later next() with no
    // call waiting returns nullopt.
    [[maybe_unused]] const auto written = ::write(finished_, &one, sizeof one);
}

// Blocks until closeOnThisThread has run on the watched thread.
bool SyscallGate::closed() { return closedFuture_.get(); }

std::optional<SyscallGate::Call> SyscallGate::next(int alsoUntil) {
    if (!closed()) return std::nullopt;
    // The third slot is polled only when alsoUntil is given (3 descriptors instead of 2).
    pollfd waits[] = {{listener_, POLLIN, 0}, {finished_, POLLIN, 0}, {alsoUntil, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, alsoUntil >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        // A waiting call is served before the finish and alsoUntil checks, so a queued call isn't
        // dropped when both are ready.
        if (waits[0].revents & POLLIN) {
            seccomp_notif notification;
            std::memset(&notification, 0, sizeof notification);
            if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0) {
                if (errno == EINTR || errno == ENOENT) continue; // the caller went away meanwhile
                throw std::runtime_error(std::string("seccomp receive: ") + std::strerror(errno));
            }
            Call call{notification.id, static_cast<pid_t>(notification.pid), notification.data.nr, {}};
            std::memcpy(call.args.data(), notification.data.args, sizeof notification.data.args);
            return call;
        }
        if ((waits[1].revents | (alsoUntil >= 0 ? waits[2].revents : 0)) != 0) return std::nullopt;
        // A hang-up on the listener means no thread under the filter is left.
        if (waits[0].revents & POLLHUP) return std::nullopt; // no thread left behind the gate
    }
}

void SyscallGate::letThrough(const Call& call) {
    seccomp_notif_resp response;
    std::memset(&response, 0, sizeof response);
    response.id = call.id;
    // CONTINUE has the kernel run the call as made; ENOENT means the caller is gone and there is
    // nothing to answer.
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && errno != ENOENT)
        throw std::runtime_error(std::string("seccomp send: ") + std::strerror(errno));
}

std::string SyscallGate::textArgument(const Call& call, std::size_t index) {
    std::string text;
    auto address = static_cast<std::uintptr_t>(call.args.at(index));
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (;;) { // a page at a time: the text may end just before memory that isn't mapped
        char block[4096];
        // Bytes up to the end of the current page, capped by the block: with 4096-byte pages and
        // address 0x1ffa the first read takes 6 bytes, so no read spans into a possibly unmapped
        // page.
        const std::size_t size = std::min<std::size_t>(sizeof block, page - address % page);
        iovec local{block, size}, remote{reinterpret_cast<void*>(address), size};
        // Reads this process's own memory, since the watched thread is one of its threads.
        const ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (got <= 0) throw std::runtime_error(std::string("process_vm_readv: ") + std::strerror(errno));
        const std::size_t length = ::strnlen(block, static_cast<std::size_t>(got));
        text.append(block, length);
        // A NUL inside what was read ends the text; otherwise reading goes on from the next page.
        if (length < static_cast<std::size_t>(got)) return text;
        address += static_cast<std::uintptr_t>(got);
    }
}

int threadEndDescriptor(pid_t thread) {
    // Passed as the flag asking for a descriptor of the thread itself rather than of its process.
    constexpr unsigned kThread = O_EXCL; // PIDFD_THREAD
    return static_cast<int>(::syscall(SYS_pidfd_open, thread, kThread));
}

} // namespace orv::testing
