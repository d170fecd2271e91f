#include "platform/core/memory.h"

#include <malloc.h>

namespace orv::platform {

bool keepFreedMemoryInProcess() {
    // 32 MiB is the largest block glibc lets the heap serve on 64-bit systems.
    constexpr int kHeapBlockLimit = 32 << 20;
    constexpr int kFreeKeptAtEnd = 64 << 20;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kFreeKeptAtEnd) == 1;
    return mapped && trimmed;
}

} // namespace orv::platform
