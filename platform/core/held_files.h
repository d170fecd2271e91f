#pragma once
// Files that other processes hold the way a Windows program holds a file it opened without
// sharing: locked (flock or record locks, by any process), or executed or mapped by a
// running process. Merely open files don't count (Linux has no sharing modes), and the
// caller's own rights to the file play no part. Taken in one look at the whole machine,
// for callers that ask about many files: the answer is as of that look.
#include <sys/stat.h>

#include <vector>

#include "platform/core/running_processes.h"

namespace orv::platform {

class HeldFiles {
public:
    // The first question reads /proc/locks and every process's program and mappings; the
    // later ones are answered from that look.
    bool holds(const struct stat& file);

private:
    bool looked_ = false;
    std::vector<FileIdentity> held_; // sorted
};

} // namespace orv::platform
