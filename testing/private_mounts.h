#pragma once
// Test support: runs the current test again in a child process of its own mount namespace
// (root and `unshare` needed), where it may mount a small tmpfs (a full disk) or hide a
// system file without touching the machine. Usage inside a test body:
//
//   if (!insidePrivateMounts()) {
//       const PrivateRun run = rerunInPrivateMounts();
//       if (!run.ran) GTEST_SKIP() << run.skipReason;
//       EXPECT_EQ(run.exitCode, 0) << run.output;
//       return;
//   }
//   ... the test itself, free to mount ...
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::testing {

struct PrivateRun {
    bool ran = false;
    std::string skipReason; // why it could not run here
    int exitCode = -1;
    std::string output; // the child's standard output and error
};

// True in the child started by rerunInPrivateMounts.
bool insidePrivateMounts();

// Runs this test binary with only the current test selected, in a new mount namespace
// whose mounts don't propagate back.
PrivateRun rerunInPrivateMounts();

// The same in a new process namespace as well, with its own /proc: the test sees only
// the processes it starts itself, not those of tests running beside it.
PrivateRun rerunWithOwnProcesses();

// In the child of rerunWithOwnProcesses: the process id the next process started gets, as
// nothing else starts processes in that namespace (-1 when it can't be told).
int nextProcessId();

// In the child: mounts a tmpfs of `bytes` on the folder (created when missing). Throws
// std::runtime_error on failure.
void mountSmallDisk(const std::string& folder, std::uint64_t bytes);

// In the child: mounts on the folder (created when missing) an ext4 file system of its own,
// kept in image (made anew, of `bytes`): one that hands a freed inode number to the next
// file made, with nothing but the test making files there, so that which file gets which
// number follows from what the test does alone. Throws std::runtime_error on failure.
void mountInodeReusingDisk(const std::string& folder, const std::string& image, std::uint64_t bytes);

// In the child: makes `file` read as empty (bind-mounts /dev/null over it). Throws
// std::runtime_error on failure.
void hideFile(const std::string& file);

// The usage above in one line: reruns the current test through `rerun` (one of the two
// above) and returns with its result (or skips), unless this already is that rerun.
#define ORV_TEST_RERUN_THROUGH(rerun)                                                     \
    if (!::orv::testing::insidePrivateMounts()) {                                         \
        const ::orv::testing::PrivateRun orvPrivateRun = ::orv::testing::rerun();         \
        if (!orvPrivateRun.ran) GTEST_SKIP() << orvPrivateRun.skipReason;                 \
        EXPECT_EQ(orvPrivateRun.exitCode, 0) << orvPrivateRun.output;                     \
        return;                                                                           \
    }
#define ORV_TEST_IN_PRIVATE_MOUNTS() ORV_TEST_RERUN_THROUGH(rerunInPrivateMounts)
// For a test that looks at the machine's running programs.
#define ORV_TEST_WITH_OWN_PROCESSES() ORV_TEST_RERUN_THROUGH(rerunWithOwnProcesses)

// In the child: fills the free space of the small disk mounted on folder with a filler
// file, so the next write that needs a new block fails with ENOSPC; freeDisk removes it.
void fillDisk(const std::string& folder);
void freeDisk(const std::string& folder);

// Bytes that can still be appended to file once its disk is full: the rest of its last
// block. A test fills them first when every later append must fail.
std::size_t slackOf(const std::string& file);

} // namespace orv::testing

