#pragma once
// The running process as the platform reports it.
#include <sys/stat.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::platform {

// The arguments the process was started with (program name first), as the kernel
// recorded them; empty when they can't be read.
std::vector<std::string> processArguments();

// How many processors this thread may run on (its affinity, as `taskset` sets it); at
// least 1.
unsigned usableProcessorCount();

// True when a running process (this one included) holds the file open, as far as
// /proc lets this process see: descriptors of processes it may not inspect are not seen.
bool isFileOpenByAnyProcess(const std::string& path);
// The same for the file stat gave.
bool isFileOpenByAnyProcess(const struct stat& file);

// A process told apart from a later one that got the same id: its id and the time it
// started (clock ticks after boot, as the kernel counts them).
struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

// This process's id (cheap: no look at /proc).
pid_t thisProcessId();
// This process's identity.
ProcessIdentity thisProcess();
// True while the process runs (a zombie holds nothing any more and doesn't count). A
// process of another process namespace is judged by the id this namespace gives it.
bool isRunning(const ProcessIdentity& process);

// Whether the file stat described is owned by this process's effective user or by root.
bool isOwnedByThisUserOrRoot(const struct stat& file);

} // namespace orv::platform
