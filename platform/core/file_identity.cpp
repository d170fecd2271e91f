// The identity of a file (see file_identity.h).
#include "platform/core/file_identity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orv::platform {

bool identityOfOpenFile(int fd, FileIdentity& identity) {
    struct statx info {};
    // An empty path with AT_EMPTY_PATH makes statx describe the open descriptor itself, not
    // whatever a name leads to now.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_INO))
        return false;
    identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, std::nullopt, std::nullopt};
    std::int64_t birth = 0;
    // Birth is seconds times 1e9 plus nanoseconds, so 1 s and 5 ns give 1000000005; on overflow it
    // stays empty rather than wrapping.
    if ((info.stx_mask & STATX_BTIME) && !__builtin_mul_overflow(info.stx_btime.tv_sec, 1'000'000'000, &birth) &&
        !__builtin_add_overflow(birth, info.stx_btime.tv_nsec, &birth))
        identity.birth = birth;
    // The kernel gives an int, whatever the request's size says.
    int generation = 0;
    // When the file system rejects this request, generation stays empty.
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) identity.generation = static_cast<std::uint32_t>(generation);
    return true;
}

bool isSameFile(const FileIdentity& recorded, const FileIdentity& present) {
    if (!recorded.tellsLaterFilesApart()) return false;
    // Where recorded holds a value, present must hold the equal value; an empty optional in
    // present fails the match.
    return recorded.device == present.device && recorded.inode == present.inode &&
           (!recorded.birth || recorded.birth == present.birth) &&
           (!recorded.generation || recorded.generation == present.generation);
}

} // namespace orv::platform
