// Files replaced in one step; see staged_file.h.
#include "platform/core/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/process.h"

namespace orv::platform {

namespace {

namespace fs = std::filesystem;

// Big enough for the disk to stream, small enough not to matter next to a texture.
constexpr std::size_t kCopyBlock = 1 << 20;

// The temporary file sits in the target's own folder, so the rename in commit stays on one file
// system and replaces the target in one step.
std::string temporaryPathFor(const fs::path& target) {
    return (target.parent_path() / temporaryNameFor(target.filename().string())).string();
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

} // namespace

// "." + name + ".tmp" + digits, in the target's folder.
std::string temporaryNameFor(std::string_view targetName) {
    // Each thread seeds its own generator once. Names carry at most nine digits, for example
    // ".a.ini.tmp123456789".
    thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + std::string(targetName) + ".tmp" + std::to_string(random() % 1000000000);
}

bool isTemporaryNameFor(std::string_view targetName, std::string_view entryName) {
    const std::string prefix = "." + std::string(targetName) + ".tmp";
    // For target "a.ini", ".a.ini.tmp42" matches, while ".a.ini.tmp" (no digits) and
    // ".a.ini.tmp4x" do not.
    if (!entryName.starts_with(prefix) || entryName.size() == prefix.size()) return false;
    entryName.remove_prefix(prefix.size());
    return std::all_of(entryName.begin(), entryName.end(), [](char c) { return c >= '0' && c <= '9'; });
}

StagedFile::StagedFile(std::string target, Durability durability)
    : target_(std::move(target)), durability_(durability) {
    struct stat old {};
    // Owner and mode are copied only from an existing regular file; otherwise the new file gets
    // 0666 less the umask.
    const bool hasOld = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // O_EXCL makes a name clash fail with EEXIST, which is retried with a new random name up to
    // 100 times; any other error stops the loop at once. O_NOFOLLOW refuses a link placed under
    // the temporary name.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporaryPathFor(target_);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // errno is saved before clear() and the message building can change it.
        const int error = errno;
        temporary_.clear();
        throw EFCreateError("Cannot create file " + inQuotes(target_) + ". " + std::strerror(error));
    }
    if (hasOld) {
        // Keep the owner (root rewriting a user's file); only root may, so best effort.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)!::fchown(fd_, old.st_uid, old.st_gid);
        // All permission bits, including setuid, setgid and sticky, are carried over; on failure
        // fail removes the temporary file and throws.
        if (::fchmod(fd_, old.st_mode & 07777) != 0) fail(target_, "write", errno);
    }
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

// fail always throws. It clears temporary_, so neither the destructor nor a later call tries to
// remove the file again.
void StagedFile::fail(const std::string& path, const char* what, int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    throw EInOutError(std::string("Cannot ") + what + " file " + inQuotes(path) + ". " + std::strerror(error));
}

void StagedFile::write(std::string_view bytes) {
    // After a fail, fd_ is -1, so every further write throws with EBADF.
    if (fd_ < 0) fail(target_, "write", EBADF);
    while (!bytes.empty()) {
        // Short writes are handled by advancing through bytes. written_ keeps the running total
        // that finish compares with the file size.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(target_, "write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        written_ += static_cast<std::uint64_t>(written);
    }
}

void StagedFile::copyFrom(const std::string& source) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw EFOpenError("Cannot open file " + inQuotes(source) + ". " + std::strerror(errno));
    std::vector<char> block(kCopyBlock);
    for (;;) {
        // The copy runs in kCopyBlock pieces. The source descriptor is closed on every path, since
        // both fail and write throw.
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(in);
            fail(source, "read", error);
        }
        if (got == 0) break;
        try {
            write(std::string_view(block.data(), static_cast<std::size_t>(got)));
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
}

void StagedFile::finish() {
    // With fd_ closed but temporary_ kept, finish has already run and returns quietly; after a
    // fail, temporary_ is empty, so the call throws.
    if (fd_ < 0) {
        if (temporary_.empty()) fail(target_, "write", EBADF);
        return;
    }
    // With Durability::none, fsync is skipped, so the content may still be only in cache when the
    // rename happens.
    if (durability_ != Durability::none && ::fsync(fd_) != 0) fail(target_, "write", errno);
    struct stat written {};
    if (::fstat(fd_, &written) != 0) fail(target_, "write", errno);
    // A file system that accepted fewer bytes than it reported is caught here.
    if (static_cast<std::uint64_t>(written.st_size) != written_) fail(target_, "write", EIO);
    // fd_ is reset before close, so a failing close never leaves the destructor to close the same
    // descriptor again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(target_, "write", errno);
}

void StagedFile::commit() {
    finish();
    // committed_ is set only after the rename succeeds, so if the rename fails, fail still removes
    // the temporary file.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(target_, "write", errno);
    committed_ = true;
    if (durability_ != Durability::contentAndName) return;
    // Make the rename itself durable; a failure here no longer endangers the content.
    const fs::path target(target_);
    // A target given without a folder is synced through ".".
    const int dirFd = ::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

int removeAbandonedTemporaries(const std::string& target) {
    const fs::path path(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::vector<std::string> candidates;
    // Matching names are collected first and removed only after the listing is closed.
    if (DIR* entries = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(entries))
            if (isTemporaryNameFor(path.filename().string(), entry->d_name)) candidates.push_back((folder / entry->d_name).string());
        ::closedir(entries);
    }
    int removed = 0;
    for (const std::string& candidate : candidates) {
        struct stat info {};
        // lstat skips links and anything that is not a regular file.
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (isFileOpenByAnyProcess(candidate)) continue; // a live writer is still at it
        if (::unlink(candidate.c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace orv::platform
