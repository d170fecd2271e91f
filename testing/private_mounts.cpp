/*
 * Supports tests that need a mount or process namespace of their own. The parent side checks for
 * root and a working unshare, then reruns the same binary on just the current test under unshare
 * with a marker variable set, and collects its exit code and merged output. The child side
 * recognizes itself by that marker and may then mount a sized tmpfs, a small ext4 image or a
 * /dev/null bind over a file, fill and free a disk, and read the next process id. The mount
 * helpers refuse to run outside the marked child.
 */
#include "testing/private_mounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace orv::testing {

namespace {

constexpr const char* kMarker = "ORV_TEST_PRIVATE_MOUNTS";

// Runs a command line through the shell; its exit code and output.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    // Standard error is merged into the captured text; a failed popen or a shell ended by a signal
    // reports -1 as the code.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::array<char, 4096> block{};
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), pipe)) output.append(block.data(), got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Wraps the text in single quotes and turns each embedded quote into '\'', so a'b becomes 'a'\''b'
// and the shell sees one word.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

bool insidePrivateMounts() { return std::getenv(kMarker) != nullptr; }

namespace {

// Runs this test binary with only the current test selected under `unshare options`.
PrivateRun rerunUnder(const std::string& options) {
    PrivateRun result;
    if (::geteuid() != 0) {
        result.skipReason = "needs root for a private namespace";
        return result;
    }
    // A trial unshare with the same options tells a refused namespace apart from a failing test,
    // so the refusal becomes a skip rather than a failure.
    if (run("unshare " + options + " true").first != 0) {
        result.skipReason = "this machine allows no such private namespace (unshare " + options + " failed)";
        return result;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite.Name as the filter selects exactly this test in the rerun, and /proc/self/exe names
    // the binary running now.
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto [code, output] = run(std::string(kMarker) + "=1 unshare " + options + " " + shellQuoted(self) + " " +
                                    shellQuoted("--gtest_filter=" + filter));
    result.ran = true;
    result.exitCode = code;
    result.output = output;
    return result;
}

} // namespace

PrivateRun rerunInPrivateMounts() { return rerunUnder("--mount --propagation private"); }

PrivateRun rerunWithOwnProcesses() { return rerunUnder("--mount --propagation private --pid --fork --mount-proc"); }

int nextProcessId() {
    // The namespace's own /proc (rerunWithOwnProcesses mounts it) tells the last id handed out.
    FILE* file = std::fopen("/proc/sys/kernel/ns_last_pid", "r");
    // ns_last_pid holds the last id handed out, so the next one is that plus one; a missing or
    // unparsable file gives -1.
    int last = -1;
    if (file && std::fscanf(file, "%d", &last) != 1) last = -1;
    if (file) std::fclose(file);
    return last < 0 ? -1 : last + 1;
}

void mountSmallDisk(const std::string& folder, std::uint64_t bytes) {
    if (!insidePrivateMounts()) throw std::runtime_error("mounts only in a private mount namespace");
    std::filesystem::create_directories(folder);
    // tmpfs takes the size in bytes, e.g. size=65536 for a 64 KiB disk.
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("orv-small-disk", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a tmpfs on " + folder + ": " + std::strerror(errno));
}

void mountInodeReusingDisk(const std::string& folder, const std::string& image, std::uint64_t bytes) {
    if (!insidePrivateMounts()) throw std::runtime_error("mounts only in a private mount namespace");
    std::filesystem::create_directories(folder);
    // One group of inodes, with a journal (without one, ext4 holds back numbers freed lately).
    const auto [code, output] =
        run("truncate -s " + std::to_string(bytes) + " " + shellQuoted(image) + " && mkfs.ext4 -q -F -j -b 4096 -N 4096 " +
            shellQuoted(image) + " && mount -o loop " + shellQuoted(image) + " " + shellQuoted(folder));
    if (code != 0) throw std::runtime_error("cannot mount an ext4 image on " + folder + ": " + output);
}

void hideFile(const std::string& file) {
    if (!insidePrivateMounts()) throw std::runtime_error("mounts only in a private mount namespace");
    if (::mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot hide " + file + ": " + std::strerror(errno));
}

void fillDisk(const std::string& folder) {
    const std::string filler = folder + "/.filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + filler + ": " + std::strerror(errno));
    const std::string block(4096, 'f');
    // Whole blocks first, until a write stores nothing; single bytes then use up what a partly
    // used block still holds, stopping at the first failure such as ENOSPC.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) == 1) { // the last partial block
    }
    ::close(fd);
}

// Errors from unlink are ignored, so freeing a disk that was never filled does nothing.
void freeDisk(const std::string& folder) { ::unlink((folder + "/.filler").c_str()); }

std::size_t slackOf(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return 0;
    // With 4096-byte pages, a 5000-byte file uses 904 bytes of its last page, leaving 3192; a size
    // of 8192 or a failed stat gives 0.
    const auto block = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); // tmpfs allocates pages
    const auto used = static_cast<std::size_t>(info.st_size) % block;
    return used == 0 ? 0 : block - used;
}

} // namespace orv::testing
