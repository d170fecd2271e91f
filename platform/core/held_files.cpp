// Files held by other processes, in one look (see held_files.h).
#include "platform/core/held_files.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace orv::platform {

namespace {

// The files of every lock /proc/locks lists: "<n>: [-> ]FLOCK ADVISORY WRITE <pid>
// <major>:<minor>:<inode> <start> <end>", device numbers in hex. Leases and delegations
// don't hold a file the way a lock does.
void addLockedFiles(std::vector<FileIdentity>& files) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind == "->") fields >> kind;
        if (kind != "FLOCK" && kind != "POSIX" && kind != "OFDLCK") continue;
        if (!(fields >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3)
            files.push_back({makedev(major, minor), static_cast<ino_t>(inode)});
    }
}

} // namespace

bool HeldFiles::holds(const struct stat& file) {
    if (!looked_) {
        held_ = filesUsedByRunningProcesses();
        addLockedFiles(held_);
        std::sort(held_.begin(), held_.end());
        held_.erase(std::unique(held_.begin(), held_.end()), held_.end());
        looked_ = true;
    }
    return std::binary_search(held_.begin(), held_.end(), FileIdentity{file.st_dev, file.st_ino});
}

} // namespace orv::platform
