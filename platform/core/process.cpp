// The running process as the kernel reports it in /proc.
#include "platform/core/process.h"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace orv::platform {

unsigned usableProcessorCount() {
    cpu_set_t set;
    // CPU_COUNT counts the CPUs in this thread's affinity mask; max guards against 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    // hardware_concurrency may return 0, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<std::string> processArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The kernel separates the arguments by NUL bytes, each followed by one.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // For "a\0b\0" the loop takes "a" (0 to 1), then "b" (2 to 3), and stops at start 4, the size;
    // a last piece without NUL is taken whole through npos. An empty file gives no arguments.
    for (std::size_t start = 0; start < raw.size();) {
        const std::size_t end = raw.find('\0', start);
        arguments.push_back(raw.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

bool isFileOpenByAnyProcess(const std::string& path) {
    struct stat file {};
    // stat follows links; a path that can't be looked at counts as not open.
    return ::stat(path.c_str(), &file) == 0 && isFileOpenByAnyProcess(file);
}

bool isFileOpenByAnyProcess(const struct stat& file) {
    // Every numeric entry of /proc is a process; each of its /proc/<pid>/fd entries is stat'ed,
    // which follows it to the open file, and matched by device and inode. The cost grows with all
    // processes' descriptors together.
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
    // Without a readable /proc the answer is false.
    if (!processes) return false;
    while (const dirent* process = ::readdir(processes.get())) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0]))) continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd/";
        const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir(fdFolder.c_str()), ::closedir);
        if (!descriptors) continue; // gone meanwhile, or not ours to inspect
        while (const dirent* fd = ::readdir(descriptors.get())) {
            struct stat open {};
            // "." and ".." are skipped by their leading dot; descriptor entries are numbers.
            if (fd->d_name[0] != '.' && ::stat((fdFolder + fd->d_name).c_str(), &open) == 0 &&
                open.st_dev == file.st_dev && open.st_ino == file.st_ino)
                return true;
        }
    }
    return false;
}

namespace {

// The state letter and start time of /proc/<pid>/stat; nullopt when it can't be read.
std::optional<std::pair<char, std::uint64_t>> stateAndStartTime(const std::string& statFile) {
    std::ifstream in(statFile);
    // The command name in parentheses may hold blanks, parentheses and line ends: the fields
    // follow its last ')'.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' closes the command name, since the name itself may hold ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    std::string skipped;
    // The state is the third field of the line; the loop skips fields 4 through 21, so the number
    // read next is field 22, the start time.
    fields >> state;
    for (int field = 4; field < 22 && fields >> skipped; ++field) {
    }
    std::uint64_t startTime = 0;
    if (!(fields >> startTime)) return std::nullopt;
    return std::pair{state, startTime};
}

} // namespace

pid_t thisProcessId() { return ::getpid(); }

ProcessIdentity thisProcess() {
    const auto facts = stateAndStartTime("/proc/self/stat");
    // The start time is 0 when /proc/self/stat can't be read.
    return {::getpid(), facts ? facts->second : 0};
}

bool isRunning(const ProcessIdentity& process) {
    // Ids of 0 and below name no single process.
    if (process.pid <= 0) return false;
    const auto facts = stateAndStartTime("/proc/" + std::to_string(process.pid) + "/stat");
    // A different start time means the id now belongs to a later process; 'Z' is a zombie and 'X'
    // a dead process.
    return facts && facts->second == process.startTime && facts->first != 'Z' && facts->first != 'X';
}

// The effective user counts, not the real one.
bool isOwnedByThisUserOrRoot(const struct stat& file) { return file.st_uid == ::geteuid() || file.st_uid == 0; }

} // namespace orv::platform
