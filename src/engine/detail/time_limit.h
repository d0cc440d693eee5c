// The time limit of a run as the stages look at it.
#pragma once

#include "engine/run.h"

namespace korvex {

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

}  // namespace korvex
