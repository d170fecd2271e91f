// Reading files other programs wrote (see input_file.h).
#include "platform/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv::platform {

// An empty path is refused before stat; stat follows links, so a link to a regular file counts.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int openRegularFile(const std::string& path) {
    // The kind is checked before opening so that a FIFO or device is never opened; ENOENT makes
    // readInputFile report it as Missing.
    if (!isRegularFile(path)) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO swapped in after the check, and O_NOCTTY
    // keeps a terminal from becoming the process's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

InputFile readInputFile(const std::string& path, std::uint64_t maxBytes) {
    InputFile file;
    const int fd = openRegularFile(path);
    if (fd < 0) {
        // ENOENT and ENOTDIR leave the outcome at Missing; any other errno, such as EACCES, makes
        // it Unreadable.
        if (errno != ENOENT && errno != ENOTDIR) {
            file.outcome = InputOutcome::Unreadable;
            file.error = errno;
        }
        return file;
    }
    struct stat st;
    // When fstat fails the early size check is skipped, and the bound is then kept only while
    // reading.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        file.outcome = InputOutcome::TooLarge;
        file.size = static_cast<std::uint64_t>(st.st_size);
        return file;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            file.outcome = InputOutcome::Unreadable;
            file.error = errno;
            ::close(fd);
            return file;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        // With maxBytes 100 and a file that grew to 150 bytes after fstat, the first read appends
        // 150 and the check stops with size 150.
        if (bytes.size() > maxBytes) { // it grew while being read
            ::close(fd);
            file.outcome = InputOutcome::TooLarge;
            file.size = bytes.size();
            return file;
        }
    }
    ::close(fd);
    file.outcome = InputOutcome::Read;
    file.bytes = std::move(bytes);
    return file;
}

} // namespace orv::platform
