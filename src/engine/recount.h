// The independent proof of coverage, and the pass-worker split shared by the
// load, the validation, the matrix check and the guarantee report.
#pragma once

#include <atomic>
#include <span>

#include "engine/types.h"

namespace korvex {

struct MatrixCheckProgress {
    std::atomic<u64> done{0};
    std::atomic<u64> total{0};
    std::atomic<bool> cancel{false};
};

enum class RecountCode : u8 { NotCovered = 0, Uncovered = 1, Covered = 2, Cancelled = 4 };

struct RecountResult {
    RecountCode code = RecountCode::NotCovered;
    u64 uncovered = 0;  // meaningful only with Uncovered
};

// The processors this process may use (usable_processors.h), at most 16.
// A non-zero override (tests, benchmarks) is used instead, also capped at 16.
unsigned pass_worker_count(unsigned override_count = 0);

RecountResult recount_coverage(const ParamsDto& params, std::span<const GameMask> games,
                               MatrixCheckProgress& progress, unsigned workers = 0);

}  // namespace korvex
