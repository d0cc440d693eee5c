#include "platform/memory_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvex {

void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
    if (!kSystemAllocator) return;
    // A fixed bar also keeps the trim threshold at its default, so the free top of an arena
    // goes back when it passes 128 KB instead of a threshold that grew with the blocks.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
    if (kSystemAllocator) malloc_trim(0);
#endif
}

}  // namespace korvex
