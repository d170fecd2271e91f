// Freed memory stays in the process: a large block comes from the heap and is still there,
// free, after it was released; with one heap for all threads, another thread reuses it.
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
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

// The memory held doesn't grow when a thread asks for what another just freed. Run in a
// process of its own, as the program sets it before its first thread starts.
TEST(ShareOneHeap, AThreadReusesWhatAnotherFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool set = orv::platform::keepFreedMemoryInProcess() && orv::platform::shareOneHeapBetweenThreads();
            // The freed block is larger, so the thread's own small blocks fit beside its block.
            void* freed = std::malloc(std::size_t{32} << 20);
            sink = freed;
            std::free(freed);
            const std::size_t before = mallinfo2().arena;
            std::size_t during = 0;
            std::thread([&] {
                void* memory = std::malloc(std::size_t{24} << 20);
                sink = memory;
                during = mallinfo2().arena;
                std::free(memory);
            }).join();
            std::fprintf(stderr, "heaps held %zu bytes, %zu while the thread had its block\n", before, during);
            std::_Exit(set && during == before ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
