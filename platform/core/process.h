#pragma once
// The running process as the platform reports it.
#include <sys/stat.h>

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

} // namespace orv::platform
