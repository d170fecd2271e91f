#pragma once
// The running process as the platform reports it.
#include <string>
#include <vector>

namespace orv::platform {

// The arguments the process was started with (program name first), as the kernel
// recorded them; empty when they can't be read.
std::vector<std::string> processArguments();

} // namespace orv::platform
