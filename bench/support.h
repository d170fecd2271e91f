#pragma once
// Shared bits of the benchmark programs: wall time, peak memory, running a command.
#include <chrono>
#include <string>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start);
// Peak resident memory of this process so far, in MiB.
double peakMemoryMiB();
// Peak resident memory of finished child processes so far, in MiB.
double childrenPeakMemoryMiB();
// Runs a program without a shell, waits; returns its exit status (-1 when it could not start).
int runProgram(const std::vector<std::string>& argv);

} // namespace orv::bench
