// Memory that ended runs and closed tabs leave behind goes back to the system instead of
// staying with the process (and in the memory figure the "Sistema" panel shows).
#pragma once

#include <cstddef>

namespace korvex {

// Blocks of this size or more are mapped each on its own and unmapped when freed.
inline constexpr std::size_t kOwnMappingFrom = std::size_t{1} << 20;

// From now on every block of kOwnMappingFrom bytes or more (an engine's per-formation lists
// above all) is mapped on its own and given back the moment it is freed. The allocator would
// otherwise raise that bar to the size of each large block freed, up to 32 MB, and serve the
// next runs' lists from the arenas of the threads that made them, where they stay after the
// runs (tens of arenas on a machine of many processors). Called once at start, before any
// thread is started.
void return_large_blocks_when_freed();

// Gives the whole free pages inside every arena of the allocator back to the system. It walks
// and locks every arena, which takes up to a few hundred milliseconds when several threads
// call it at once on a busy machine, so it runs where nobody waits: on the thread that
// released a closed tab's record.
void return_free_memory();

}  // namespace korvex
