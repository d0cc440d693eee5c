#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory_return.h"
#include "support/resident_memory.h"

namespace korvex {
namespace {

using fixtures::resident_bytes;

constexpr long long kMiB = 1 << 20;

// Kept where the compiler cannot see it unused, so that no block is optimised away.
void* volatile g_block = nullptr;

TEST(MemoryReturn, ALargeBlockGoesBackWhenFreedEvenAfterALargerOne) {
    if (!kSystemAllocator) GTEST_SKIP() << "a sanitizer's allocator";
    return_large_blocks_when_freed();
    // A freed mapping of 30 MB would raise the allocator's bar for mappings above 24 MB,
    // and the next block would stay in the arena after its release.
    g_block = std::malloc(30 * kMiB);
    std::memset(g_block, 1, 30 * kMiB);
    std::free(g_block);

    g_block = std::malloc(24 * kMiB);
    std::memset(g_block, 1, 24 * kMiB);
    const long long held = resident_bytes();
    std::free(g_block);
    const long long released = resident_bytes();
    EXPECT_GE(held - released, 20 * kMiB) << "held " << held << ", after the release " << released;
}

TEST(MemoryReturn, FreePagesWalledInsideAnArenaGoBack) {
    if (!kSystemAllocator) GTEST_SKIP() << "a sanitizer's allocator";
    return_large_blocks_when_freed();  // blocks below the bar come from the arena
    std::vector<void*> held = fixtures::blocks_with_holes(128, kOwnMappingFrom / 4);
    const long long before = resident_bytes();
    return_free_memory();
    const long long after = resident_bytes();
    fixtures::free_blocks(held);
    // 64 holes of 256 KB: 16 MB, all but a page or so of each.
    EXPECT_GE(before - after, 12 * kMiB) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace korvex
