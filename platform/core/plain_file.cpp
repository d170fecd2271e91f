// Plain file access (see plain_file.h).
#include "platform/core/plain_file.h"

#include "platform/core/exceptions.h"
#include "platform/core/process.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

FileReader::FileReader(const std::string& path, Open open)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (open == Open::regularFileItself ? O_NOFOLLOW | O_NONBLOCK : 0))) {
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat info {};
    // The kind is checked on the opened descriptor; anyFile skips the check.
    if (open == Open::regularFileItself && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        throw EFOpenError("Cannot open file \"" + path + "\". Not a regular file");
    }
}

FileReader::~FileReader() { ::close(fd_); }

std::uint64_t FileReader::size() const {
    struct stat info {};
    // A failed fstat or a size that isn't positive both give 0.
    return ::fstat(fd_, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::int64_t FileReader::readSomeAt(std::uint64_t offset, char* data, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        // Positions past INT64_MAX can't be given as off_t; reading stops there with what was read
        // so far.
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) break;
        const ssize_t got = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // End of file: the count returned falls short of size, which makes readAt false.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool FileReader::isOwnedByThisUserOrRoot() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 && platform::isOwnedByThisUserOrRoot(info);
}

bool FileReader::readAt(std::uint64_t offset, char* data, std::size_t size) const {
    // A short read and -1 both differ from size, so either gives false.
    return readSomeAt(offset, data, size) == static_cast<std::int64_t>(size);
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool NewFile::create(const std::string& path, int& error) {
    // O_EXCL with O_CREAT fails with EEXIST on any existing entry, a link included; the mode 0666
    // is narrowed by the umask.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    error = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

bool NewFile::identity(FileIdentity& identity) const { return identityOfOpenFile(fd_, identity); }

bool NewFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        // A write returning 0 for a nonzero size sets no errno, so EIO is kept in its place.
        if (written <= 0) {
            writeError_ = written < 0 ? errno : EIO; // taken now: later calls may change errno
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool NewFile::setModified(std::int64_t seconds) {
    // UTIME_OMIT leaves the access time untouched; the modification time gets whole seconds with 0
    // nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::futimens(fd_, times) == 0;
}

bool NewFile::close() {
    // fd_ is cleared before closing so the destructor never closes the descriptor again, even when
    // close fails; a second call closes -1 and returns false.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

} // namespace orv::platform
