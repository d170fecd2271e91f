/*
 * Forks a child that gives up root for user kNobody, tries a non-blocking exclusive flock on each
 * given folder and then on each file, and sends one errno per target back through a pipe. The
 * child then blocks on a second pipe, keeping its descriptors and so its locks, until the parent
 * closes that pipe in letGo, which also reaps it. The order of grabs_ is folders first, then
 * files, as the header's accessors index it. The two free helpers let others enter a chain of
 * folders and list a folder.
 */
#include "reader_locks.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orv::installer::testing {

namespace fs = std::filesystem;

namespace {

// 0 when the path could be opened with flags and locked, else the errno of the failing step.
int lockAsReader(const std::string& path, int flags) {
    // O_NONBLOCK makes the open return at once instead of blocking the child.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd < 0) return errno;
    // The descriptor is never closed, because closing it would drop the flock. The child's exit
    // releases it.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; // held open until the process ends
}

} // namespace

ReaderLocks::ReaderLocks(const std::vector<std::string>& folders, const std::vector<std::string>& files)
    : folders_(folders.size()) {
    // report carries results from child to parent. release stays open in the parent, and closing
    // it ends the child's wait.
    int report[2], release[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(report[0]);
        ::close(release[1]);
        // Pre-filled with EPERM, so every target reports a failure when the switch of identity is
        // refused, for example when not running as root.
        std::vector<int> grabs(folders.size() + files.size(), EPERM);
        // The group must change before the user: once running as kNobody, the process may no
        // longer call setgid.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            std::size_t i = 0;
            for (const std::string& folder : folders) grabs[i++] = lockAsReader(folder, O_RDONLY | O_DIRECTORY);
            for (const std::string& file : files) grabs[i++] = lockAsReader(file, O_RDONLY);
        }
        (void)!::write(report[1], grabs.data(), grabs.size() * sizeof(int));
        char ignored;
        (void)!::read(release[0], &ignored, 1); // holds everything until let go
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    release_ = release[1];
    // -1 is an errno no call returns, so it marks "no report" apart from 0 and real codes.
    grabs_.assign(folders.size() + files.size(), -1);
    const auto bytes = static_cast<ssize_t>(grabs_.size() * sizeof(int));
    // A short read, including end of file when fork failed, resets every slot to -1, so no partial
    // report is kept.
    if (pid_ > 0 && ::read(report[0], grabs_.data(), static_cast<std::size_t>(bytes)) != bytes)
        grabs_.assign(grabs_.size(), -1);
    ::close(report[0]);
}

// Resetting both fields makes a second call, such as the destructor after an explicit letGo, do
// nothing.
void ReaderLocks::letGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    // Waiting means the child has exited, and its locks are gone, once letGo returns.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Adds others' execute bit on folder and each parent in turn, up to and including upTo. For folder
// /t/h/machine/data with upTo /t/h, it touches data, machine and h, then stops at /t. Reaching the
// root, whose relative path is empty, also stops it.
void letOthersEnter(const fs::path& folder, const fs::path& upTo) {
    for (fs::path at = folder; at != upTo.parent_path() && at.has_relative_path(); at = at.parent_path())
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add);
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> entries;
    // Entries come in directory_iterator order, which is unspecified. A missing folder throws
    // filesystem_error.
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().string());
    return entries;
}

} // namespace orv::installer::testing
