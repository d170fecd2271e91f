// Freed memory stays in the process: a large block comes from the heap and is still there,
// free, after it was released.
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the compiler from dropping the block unused.
void* volatile sink = nullptr;

TEST(KeepFreedMemory, LargeBlocksAreTakenFromTheHeapAndKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    ASSERT_TRUE(orv::platform::keepFreedMemoryInProcess());
    constexpr std::size_t kBlock = 24 << 20;
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    sink = block;
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblkhd, before.hblkhd); // not a block mapped of its own
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, kBlock); // free in the heap, not given back
}

} // namespace
