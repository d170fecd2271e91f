#include "platform/core/memory.h"

#include <malloc.h>

namespace orv::platform {

bool keepFreedMemoryInProcess() {
    // 32 MiB is the largest block glibc lets the heap serve on 64-bit systems.
    constexpr int kHeapBlockLimit = 32 << 20;
    constexpr int kFreeKeptAtEnd = 64 << 20;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kFreeKeptAtEnd) == 1;
    // Larger blocks (a 2048x2048 picture's pixels are just above the limit) would still be
    // mapped one by one and faulted in anew each time: none is mapped of its own at all.
    const bool unmapped = mallopt(M_MMAP_MAX, 0) == 1;
    return mapped && trimmed && unmapped;
}

bool shareOneHeapBetweenThreads() {
    return mallopt(M_ARENA_MAX, 1) == 1;
}

} // namespace orv::platform
