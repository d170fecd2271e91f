// The process list from /proc, or from the list file tests provide.
#include "platform/core/running_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace orv::platform {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

// The lines of the list file when tests set one.
std::optional<std::vector<std::string>> listedProcesses() {
    const char* listFile = std::getenv("ORV_PROCESS_LIST_FILE");
    if (!listFile) return std::nullopt;
    std::vector<std::string> lines;
    std::ifstream in(listFile, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// The numeric entries of /proc, ascending.
std::vector<long> processIds() {
    std::vector<long> ids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long id = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(id);
        }
        ::closedir(proc);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string procPath(long id, const char* entry) { return "/proc/" + std::to_string(id) + "/" + entry; }

// The content of a /proc file; what was read so far when the process ends meanwhile (its
// files then fail with ESRCH), empty when it is gone.
std::string readWhole(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    char block[8192];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        content.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

// The program of a process; empty when it has none that can be read.
std::string programOf(long id) {
    char target[4096];
    const ssize_t length = ::readlink(procPath(id, "exe").c_str(), target, sizeof target);
    if (length > 0 && static_cast<size_t>(length) < sizeof target) {
        std::string path(target, static_cast<size_t>(length));
        // A program file replaced or removed while it runs is still that program.
        if (path.ends_with(kDeletedMark) && ::access(path.c_str(), F_OK) != 0)
            path.resize(path.size() - kDeletedMark.size());
        return path;
    }
    const std::string arguments = readWhole(procPath(id, "cmdline"));
    return arguments.substr(0, arguments.find('\0'));
}

// Calls found(device, inode) for each of the process's memory mappings of a file, until it
// answers true; true then.
template <typename Found>
bool forEachMappedFile(long id, Found found) {
    const std::string maps = readWhole(procPath(id, "maps"));
    for (std::size_t start = 0, end; start < maps.size(); start = end + 1) {
        end = std::min(maps.find('\n', start), maps.size());
        // address perms offset major:minor inode [path]
        const char* field = maps.data() + start;
        const char* const last = maps.data() + end;
        const auto skipField = [&] {
            while (field < last && *field != ' ') ++field;
            while (field < last && *field == ' ') ++field;
        };
        skipField(); // address
        skipField(); // perms
        skipField(); // offset
        unsigned major = 0, minor = 0;
        unsigned long long mappedInode = 0;
        auto [afterMajor, majorError] = std::from_chars(field, last, major, 16);
        if (majorError != std::errc() || afterMajor == last || *afterMajor != ':') continue;
        auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, last, minor, 16);
        if (minorError != std::errc()) continue;
        field = afterMinor;
        while (field < last && *field == ' ') ++field;
        if (std::from_chars(field, last, mappedInode).ec != std::errc() || mappedInode == 0) continue;
        if (found(makedev(major, minor), static_cast<ino_t>(mappedInode))) return true;
    }
    return false;
}

// True when one of the process's memory mappings is the file with this device and inode.
bool mapsFile(long id, dev_t device, ino_t inode) {
    return forEachMappedFile(id, [&](dev_t mappedDevice, ino_t mappedInode) {
        return mappedInode == inode && mappedDevice == device;
    });
}

// The snapshot this thread answers from, innermost first (a plain pointer: no
// destructor keeps a shared library loaded).
thread_local const RunningProcessSnapshot* currentSnapshot = nullptr;

} // namespace

std::vector<std::string> runningProcesses() {
    if (auto listed = listedProcesses()) return *listed;
    std::vector<std::string> programs;
    for (const long id : processIds())
        if (std::string program = programOf(id); !program.empty()) programs.push_back(std::move(program));
    return programs;
}

std::vector<FileIdentity> filesUsedByRunningProcesses() {
    std::vector<FileIdentity> files;
    struct stat program;
    if (auto listed = listedProcesses()) {
        for (const auto& name : *listed)
            if (::stat(name.c_str(), &program) == 0) files.push_back({program.st_dev, program.st_ino});
        return files;
    }
    for (const long id : processIds()) {
        if (::stat(procPath(id, "exe").c_str(), &program) == 0) files.push_back({program.st_dev, program.st_ino});
        forEachMappedFile(id, [&](dev_t device, ino_t inode) {
            files.push_back({device, inode});
            return false;
        });
    }
    return files;
}

RunningProcessSnapshot::RunningProcessSnapshot()
    : files_(filesUsedByRunningProcesses()), previous_(currentSnapshot) {
    std::sort(files_.begin(), files_.end());
    currentSnapshot = this;
}

RunningProcessSnapshot::~RunningProcessSnapshot() { currentSnapshot = previous_; }

bool RunningProcessSnapshot::uses(dev_t device, ino_t inode) const {
    return std::binary_search(files_.begin(), files_.end(), FileIdentity{device, inode});
}

bool isUsedByRunningProcess(const std::string& path) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return false;
    if (currentSnapshot) return currentSnapshot->uses(file.st_dev, file.st_ino);
    if (auto listed = listedProcesses()) {
        for (const auto& program : *listed) {
            struct stat running;
            if (::stat(program.c_str(), &running) == 0 && running.st_dev == file.st_dev && running.st_ino == file.st_ino)
                return true;
        }
        return false;
    }
    for (const long id : processIds()) {
        struct stat program;
        if (::stat(procPath(id, "exe").c_str(), &program) == 0 && program.st_dev == file.st_dev &&
            program.st_ino == file.st_ino)
            return true;
        if (mapsFile(id, file.st_dev, file.st_ino)) return true;
    }
    return false;
}

} // namespace orv::platform
