#pragma once
// Shared bits of the benchmark programs: wall time, peak memory of this process and of a
// program run beside it, repeated measurements, comparing outputs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start);

// Peak resident memory of this process (VmHWM) since it started or since the last
// resetPeakMemory(), in MiB.
double peakMemoryMiB();
// Starts a new peak at the present resident size.
void resetPeakMemory();

// User and system time this process (all its threads) has used so far.
double cpuSecondsUsed();
// The same with the children it has waited for added: around a step, the CPU time of
// the work in this process and of the programs it ran.
double cpuSecondsWithChildren();

// Runs work in this process: its time and its peak memory, taken from a fresh start at
// the present size. Gives work's answer.
bool inProcess(const std::function<bool()>& work, double& seconds, double& peakMiB);

// One run of another program.
struct ProgramRun {
    int exitCode = -1; // -1: it could not start or was killed
    double seconds = 0;
    double peakMiB = 0; // the program's own peak resident memory, read as it exits
    double cpuSeconds = 0; // user and system time of the program and the children it waited for
};
// Runs a program without a shell and waits. `folder`: its working folder (empty: ours);
// `quiet`: its standard output goes to /dev/null. Its peak memory is its own: a child's
// resource usage would start from this process's size.
ProgramRun runMeasured(const std::vector<std::string>& argv, const std::string& folder = {}, bool quiet = false);
// As runMeasured; just the exit code.
int runProgram(const std::vector<std::string>& argv);

// The ImageMagick program of a tool ("convert") as Debian installs it, so that no wrapper
// found earlier on the PATH counts in the process side's time.
std::string imageMagickProgram(const std::string& tool);

// convert's arguments for texture number i, 1024x1024 at `path`: a noise picture of its
// own colour and seed, so no two textures are alike.
std::vector<std::string> textureArguments(int i, const std::string& path);

// Repeated timings of one contestant.
class Samples {
public:
    void add(double value) { values_.push_back(value); }
    bool empty() const { return values_.empty(); }
    double median() const;
    double min() const;
    double max() const;
    // "1.234 s (1.200 .. 1.300)"
    std::string text() const;

private:
    std::vector<double> values_;
};

// Empty when the two trees hold the same folders and files with the same bytes; else
// the first difference found.
std::string treeDifference(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether two files hold the same bytes.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// The machine's load as `uptime` reports it ("load average: 1.00, 1.50, 2.00").
std::string loadAverage();

// Small and fast pseudo-random numbers; the same sequence every run.
struct XorShift {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Writes size bytes: words from a small vocabulary (compresses like text) or random bytes
// (like pictures). Memory stays at one block whatever the size.
void writeContent(const std::filesystem::path& file, std::uint64_t size, bool text, XorShift& random);

} // namespace orv::bench
