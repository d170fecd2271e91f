#pragma once
#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>

namespace orv::platform {

// A file as the kernel knows it, whatever names lead to it. Device and number tell it from
// every other file there now; once it is gone a later file may get its number (ext4 gives a
// freed number to the next file at once). What tells it from such a later file, its birth
// time and the generation the file system gave its inode, is there only where read from the
// open file (identityOfOpenFile), and only where the file system tells it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<std::int64_t> birth = std::nullopt;        // nanoseconds since the epoch (statx's btime)
    std::optional<std::uint32_t> generation = std::nullopt; // FS_IOC_GETVERSION
    auto operator<=>(const FileIdentity&) const = default;

    // Whether a later file given the same number can be told from this one.
    bool tellsLaterFilesApart() const { return birth || generation; }
};

// The open file's identity with its birth time and generation where the file system gives
// them; false when the file can't be looked at.
bool identityOfOpenFile(int fd, FileIdentity& identity);

// Whether present (read now) is the very file recorded (read earlier) names: the same
// device and number, and the same birth time and generation wherever recorded holds them.
// Never when recorded holds neither: a later file at that number couldn't be told from it.
bool isSameFile(const FileIdentity& recorded, const FileIdentity& present);

} // namespace orv::platform
