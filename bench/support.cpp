/*
 * Timing, peak memory, program runs and tree comparison for the benchmarks. runMeasured starts a
 * program with vfork, traces it with ptrace so that its own VmHWM can be read at its exit stop,
 * and takes its CPU time from wait4. inProcess instead resets this process's peak through
 * clear_refs, times a function and reads VmHWM afterwards. Samples collects per-round values for
 * the median, minimum and maximum text, and treeDifference lists two trees and compares file
 * bytes.
 */
#include "bench/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace orv::bench {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

namespace {

// A "Vm...:  1234 kB" line of /proc/<pid>/status in MiB; 0 when it isn't there.
double statusMiB(const std::string& statusFile, const char* key) {
    std::ifstream in(statusFile);
    const std::size_t length = std::strlen(key);
    // The key must be followed directly by ':'; strtod skips the spaces and stops at " kB", so
    // "VmHWM:   2048 kB" gives 2.0.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::strtod(line.c_str() + length + 1, nullptr) / 1024.0;
    return 0;
}

double cpuSecondsOf(const struct rusage& usage) {
    // tv_usec is in microseconds: 1 s and 500000 us give 1.5.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

double cpuSecondsUsed() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuSecondsOf(usage);
}

double cpuSecondsWithChildren() {
    struct rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    return cpuSecondsUsed() + cpuSecondsOf(children);
}

double peakMemoryMiB() { return statusMiB("/proc/self/status", "VmHWM"); }

void resetPeakMemory() {
    // Writing 5 resets the process's VmHWM to its current resident size, so the next reading is
    // the peak since now.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The child stops under ptrace as it exits, before its memory is released, and its own
// peak (VmHWM of the program, not of the process it was forked from) is read then. It is
// made with vfork, sharing this process's memory until it runs the program: a fork would
// mark every page of this process copy-on-write, and the next round measured in this
// process would pay a fault for each page it writes.
ProgramRun runMeasured(const std::vector<std::string>& argv, const std::string& folder, bool quiet) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ProgramRun run;
    const auto start = Clock::now();
    const pid_t pid = vfork();
    // If vfork fails, the default ProgramRun is returned without anything running.
    if (pid < 0) return run;
    if (pid == 0) { // system calls only, until the program runs
        // Being traced makes the exec stop the child with SIGTRAP, which gives the parent a point
        // to set options before the program runs.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
        }
        execvp(args[0], args.data());
        // 127 means the exec failed; 126 means tracing or chdir failed.
        _exit(127);
    }
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    bool options = false;
    for (;;) {
        int state = 0;
        struct rusage usage {};
        if (wait4(pid, &state, 0, &usage) < 0) return run;
        if (WIFEXITED(state) || WIFSIGNALED(state)) {
            run.seconds = secondsSince(start);
            run.cpuSeconds = cpuSecondsOf(usage);
            run.exitCode = WIFEXITED(state) ? WEXITSTATUS(state) : -1;
            return run;
        }
        if (!WIFSTOPPED(state)) continue;
        int signal = WSTOPSIG(state);
        // With PTRACE_O_TRACEEXIT, the exit stop reports SIGTRAP | PTRACE_EVENT_EXIT << 8 in the
        // status while the program's memory is still mapped. The trap is swallowed by resuming
        // with signal 0.
        if (state >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peakMiB = statusMiB(status, "VmHWM");
            signal = 0;
        } else if (signal == SIGTRAP) { // each exec (a program may start another one)
            if (!options) ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            options = true;
            signal = 0;
        }
        // Any other stop signal is passed back, so the program still receives it.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
}

int runProgram(const std::vector<std::string>& argv) {
    return runMeasured(argv).exitCode;
}

std::string imageMagickProgram(const std::string& tool) {
    return "/usr/bin/" + tool;
}

std::vector<std::string> textureArguments(int i, const std::string& path) {
    // For example, i = 1 gives rgb(97,143,141).
    const std::string colour = "rgb(" + std::to_string(60 + i * 37 % 150) + "," + std::to_string(90 + i * 53 % 120) +
                               "," + std::to_string(70 + i * 71 % 130) + ")";
    return {"-size", "1024x1024", "xc:" + colour, "-seed", std::to_string(i + 1), "-attenuate", "0.5",
            "+noise", "Uniform", "-blur", "0x2", path};
}

double Samples::median() const {
    // A sorted copy leaves values_ in the order they were added. {3,1,2} gives 2, {4,1,3,2} gives
    // 2.5, and an empty set gives 0.
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    if (n == 0) return 0;
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Samples::min() const { return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }
double Samples::max() const { return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end()); }

std::string Samples::text() const {
    char text[96];
    std::snprintf(text, sizeof text, "%7.3f s (%.3f .. %.3f)", median(), min(), max());
    return text;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Files of different sizes are rejected without being read.
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    std::vector<char> one(1 << 20), two(1 << 20);
    while (left && right) {
        left.read(one.data(), static_cast<std::streamsize>(one.size()));
        right.read(two.data(), static_cast<std::streamsize>(two.size()));
        // Files are compared in 1 MiB chunks; the last chunk may be shorter, and both reads must
        // return the same count.
        if (left.gcount() != right.gcount() || std::memcmp(one.data(), two.data(), left.gcount()) != 0) return false;
    }
    // Equal only if both streams end together.
    return left.eof() && right.eof();
}

namespace {

// Relative path -> is a folder.
std::map<std::string, bool> listTree(const fs::path& root) {
    std::map<std::string, bool> entries;
    // Each path below root as it is spelt: fs::relative would resolve every folder of
    // every path, over and over for a deep chain.
    const std::size_t rootLength = (root / "").string().size();
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries[entry.path().string().substr(rootLength)] = entry.is_directory();
    return entries;
}

} // namespace

std::string treeDifference(const fs::path& a, const fs::path& b) {
    const auto left = listTree(a);
    const auto right = listTree(b);
    // Only the first difference is reported. An empty string means the trees hold the same paths,
    // kinds and bytes.
    for (const auto& [name, folder] : left) {
        const auto other = right.find(name);
        if (other == right.end()) return name + " only in " + a.string();
        if (other->second != folder) return name + " is a folder on one side only";
        if (!folder && !sameBytes(a / name, b / name)) return name + " differs";
    }
    // Paths present only in b are found here.
    for (const auto& [name, folder] : right)
        if (!left.count(name)) return name + " only in " + b.string();
    return {};
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    // These are the 1-, 5- and 15-minute averages.
    return "load average: " + one + ", " + five + ", " + fifteen;
}

void writeContent(const std::filesystem::path& file, std::uint64_t size, bool text, XorShift& random) {
    static const char* words[] = {"material ", "texture ", "surface ", "diffuse ", "normal ", "metal ",
                                  "rough ",    "oak ",     "walnut ",  "chrome ",  "0.25 ",   "1.0 ",
                                  "scale ",    "offset ",  "\n",       "series "};
    std::ofstream out(file, std::ios::binary);
    std::string block;
    std::uint64_t written = 0;
    while (written < size) {
        block.clear();
        // Content is written in 1 MiB blocks: 3,000,000 bytes become 1048576 + 1048576 + 902848.
        const std::uint64_t want = std::min<std::uint64_t>(1 << 20, size - written);
        while (block.size() < want) {
            const std::uint64_t r = random.next();
            // r & 15 picks one of the 16 words; binary content appends the 8 bytes of r instead.
            if (text) block += words[r & 15];
            else block.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        // This trims the last word or 8-byte value, so exactly `want` bytes are written.
        block.resize(want);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += want;
    }
}

bool inProcess(const std::function<bool()>& work, double& seconds, double& peakMiB) {
    // The reset comes first so the peak covers only this work, but the reading is still that of
    // the whole process.
    resetPeakMemory();
    const auto start = Clock::now();
    const bool ok = work();
    seconds = secondsSince(start);
    peakMiB = peakMemoryMiB();
    return ok;
}

} // namespace orv::bench
