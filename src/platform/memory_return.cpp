#include "platform/memory_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvex {

void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
    if (!kSystemAllocator) return;
    // Either setting turns off the allocator's own raising of both.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kArenaTopKept));
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
    if (kSystemAllocator) malloc_trim(0);
#endif
}

}  // namespace korvex
