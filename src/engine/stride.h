// What the construction, the reduction and the annealing share: the time limit at their
// strides, the subset lists of their hot loops, and the trace of the final status.
#pragma once

#include "engine/engine.h"
#include "engine/run.h"

namespace korvex {

// Hands the final status to the run's trace, when one is set, under the status mutex
// (publish_status hands over every publish of the stages itself).
inline void trace_final(SharedRun& run) {
    if (!run.on_publish) return;
    std::lock_guard lock(run.mutex);
    run.on_publish(run.status);
}

// The limit as whole seconds and nanoseconds below one second; nanoseconds of one
// second or more carry into the seconds, which saturate instead of wrapping.
inline Duration normalized_limit(const RunTuning& tuning) {
    u64 carry = tuning.limit_nanos / 1'000'000'000;
    u64 secs = tuning.limit_secs > kU64Max - carry ? kU64Max : tuning.limit_secs + carry;
    return {secs, static_cast<u32>(tuning.limit_nanos % 1'000'000'000)};
}

// True when a limit is present and the time since start has reached it.
inline bool time_limit_reached(Clock::time_point start, const RunTuning& tuning) {
    if (!tuning.has_limit()) return false;
    return duration_between(start, Clock::now()) >= normalized_limit(tuning);
}

// Every r-subset of mask, in the walk's order, into out (cleared first); the storage is
// reused from call to call, so a hot loop does not allocate once it has grown.
inline void list_subsets(std::vector<u64>& out, u64 mask, u32 r) {
    out.clear();
    for (SubsetWalk w(mask, r); w.valid(); w.next()) out.push_back(w.value());
}

}  // namespace korvex
