#pragma once
// Files that other programs wrote (configuration, profile and script files, main files and
// their version resources, archives) are read only when they are regular files, links
// followed. A folder, FIFO, socket or device in a file's place counts as missing, and is
// never opened: a FIFO would block the reader, a device like /dev/zero would feed it
// without end. Text files are read whole, up to a bound the caller gives; a larger one
// is refused unread.
#include <cstdint>
#include <string>

namespace orv::platform {

// True when the path names a regular file (links followed). The path is used as given;
// fileExists (files.h) resolves it ignoring case first, as the system finds a file it was told.
bool isRegularFile(const std::string& path);

// The file opened for reading, without blocking; -1 when it is no regular file (errno
// ENOENT) or can't be opened (errno as open gives it). The kind is checked on the
// opened file too, so nothing else can be swapped in between.
int openRegularFile(const std::string& path);

enum class InputOutcome { Read, Missing, TooLarge, Unreadable };

struct InputFile {
    InputOutcome outcome = InputOutcome::Missing;
    std::string bytes;      // the whole file, when Read
    std::uint64_t size = 0; // the file's size, when TooLarge
    int error = 0;          // errno, when Unreadable
};

// The whole file, when it is a regular file of at most maxBytes bytes.
InputFile readInputFile(const std::string& path, std::uint64_t maxBytes);

// Bound for the configuration and profile (INI) files of the applications and of HiCAD:
// they hold a few KB in practice.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;

} // namespace orv::platform
