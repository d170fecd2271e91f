// Freed memory stays in the process: a large block comes from the heap and is still there,
// free, after it was released.
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Keeps the compiler from dropping the block unused.
void* volatile sink = nullptr;

TEST(KeepFreedMemory, LargeBlocksAreTakenFromTheHeapAndKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    ASSERT_TRUE(orv::platform::keepFreedMemoryInProcess());
    // Below and above the largest threshold glibc accepts (32 MiB).
    for (const std::size_t block : {std::size_t{24} << 20, std::size_t{48} << 20}) {
        const struct mallinfo2 before = mallinfo2();
        void* memory = std::malloc(block);
        ASSERT_NE(memory, nullptr);
        std::memset(memory, 1, block);
        sink = memory;
        const struct mallinfo2 held = mallinfo2();
        EXPECT_EQ(held.hblkhd, before.hblkhd) << block; // not a block mapped of its own
        std::free(memory);
        EXPECT_GE(mallinfo2().fordblks, block) << block; // free in the heap, not given back
    }
}

// A thread's own heap holds at most 64 MiB; a larger block still comes, from the main heap.
TEST(KeepFreedMemory, AThreadGetsBlocksLargerThanItsHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    ASSERT_TRUE(orv::platform::keepFreedMemoryInProcess());
    bool got = false;
    std::thread([&] {
        constexpr std::size_t kBlock = std::size_t{100} << 20;
        void* memory = std::malloc(kBlock);
        got = memory != nullptr;
        if (got) std::memset(memory, 1, kBlock);
        sink = memory;
        std::free(memory);
    }).join();
    EXPECT_TRUE(got);
}

} // namespace
