// The split of a pass over scoped pass workers (the load, the validation, the matrix
// check's re-count, the guarantee report): consecutive pieces of ceil(units / workers)
// units, one thread per piece, and the calling thread waits for all of them.
#pragma once

#include <functional>

#include "engine/types.h"

namespace korvex {

// A reported processor count made usable: 1 for 0, at most 16.
unsigned clamp_pass_workers(unsigned reported);

// Units per piece: ceil(units / workers), at least 1.
u64 piece_chunk(u64 units, unsigned workers);

// Runs piece(index, first, end) for every piece [first, end) of [0, units), each on a
// thread of its own; returns when all have ended. A thread that cannot be started has
// its piece done on the calling thread instead. A piece that fails does not stop the
// others; the first failure is rethrown here once every piece has ended.
void run_pieces(u64 units, unsigned workers,
                const std::function<void(unsigned index, u64 first, u64 end)>& piece);

}  // namespace korvex
