// Memory that ended runs and closed tabs leave behind goes back to the system instead of
// staying with the process (and in the memory figure the "Sistema" panel shows).
#pragma once

#include <cstddef>

namespace korvex {

// Whether the C library's allocator serves this build: a sanitizer brings an allocator of its
// own, whose memory the calls below cannot reach (and the C library's trim would walk arenas
// that were never set up), so there they do nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSystemAllocator = false;
#elif defined(__has_feature)
inline constexpr bool kSystemAllocator =
    !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||
      __has_feature(memory_sanitizer));
#else
inline constexpr bool kSystemAllocator = true;
#endif

// Blocks of this size or more are mapped each on its own and unmapped when freed.
inline constexpr std::size_t kOwnMappingFrom = std::size_t{1} << 20;
// The free top of an arena goes back to the system once it passes this size. Twice the
// largest block an arena serves: a smaller bar gave the top back and faulted it in again
// each time a reader's buffer of a few hundred kilobytes was freed and made again (reading
// a wheel file of 65,535 games took twice as long).
inline constexpr std::size_t kArenaTopKept = 2 * kOwnMappingFrom;

// From now on every block of kOwnMappingFrom bytes or more (an engine's per-formation lists
// above all) is mapped on its own and given back the moment it is freed, and an arena keeps
// at most kArenaTopKept free at its top. The allocator would otherwise raise both bars with
// each large block freed (up to 32 and 64 MB) and serve the next runs' lists from the arenas
// of the threads that made them, where they stay after the runs (tens of arenas on a machine
// of many processors). The price: a large buffer made again after its release is faulted in
// again. Called once at start, before any thread is started.
void return_large_blocks_when_freed();

// Gives the whole free pages inside every arena of the allocator back to the system. It walks
// and locks every arena, which takes up to a few hundred milliseconds when several threads
// call it at once on a busy machine, so it runs where nobody waits: on the thread that
// released a closed tab's record.
void return_free_memory();

}  // namespace korvex
