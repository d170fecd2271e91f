#pragma once
#include <sys/types.h>

#include <compare>

namespace orv::platform {

// A file as the kernel knows it, whatever names lead to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

} // namespace orv::platform
