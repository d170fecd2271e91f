#pragma once
// The processes running on the machine, as the system's process list reported them.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/core/file_identity.h"

namespace orv::platform {

// The program path of every running process, in process-id order, with no limit on their
// number: the target of /proc/<pid>/exe, or the process's first argument when that link
// can't be read (another user's process); processes with neither (kernel threads) are
// left out. When $ORV_PROCESS_LIST_FILE is set, its lines are the list instead (tests
// describe the running programs that way; a missing file is an empty list).
std::vector<std::string> runningProcesses();

// Every file that a running process executes or has mapped, from one look at all processes
// (unsorted, with repeats). With $ORV_PROCESS_LIST_FILE set: the files of its lines.
std::vector<FileIdentity> filesUsedByRunningProcesses();

// True when a running process executes the file or has it mapped (a loaded library, a
// mapped data file). With $ORV_PROCESS_LIST_FILE set: when the file is one of its lines.
bool isUsedByRunningProcess(const std::string& path);

// While one lives, isUsedByRunningProcess on its thread answers from the one look at the
// running processes taken when it was made, instead of a fresh look per file: for walks
// over many files (a tree deletion), where each look would read every process's mappings.
class RunningProcessSnapshot {
public:
    RunningProcessSnapshot();
    ~RunningProcessSnapshot();
    RunningProcessSnapshot(const RunningProcessSnapshot&) = delete;
    RunningProcessSnapshot& operator=(const RunningProcessSnapshot&) = delete;

    bool uses(dev_t device, ino_t inode) const;

private:
    std::vector<FileIdentity> files_; // sorted
    const RunningProcessSnapshot* previous_;
};

} // namespace orv::platform
