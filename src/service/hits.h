// The guarantee report's commands: `hits` runs a report on a copy of a tab's wheel,
// `hits_progress` and `hits_cancel` reach the running report through AppState's `hits`
// map. `hits` blocks its calling thread; the dispatcher runs it on the blocking pool.
#pragma once

#include <optional>
#include <utility>

#include "engine/types.h"
#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/hits_report.h"

namespace korvex {

inline constexpr const char* kNoWheelText = "Gere um fechamento primeiro (F9 ou F8).";

// hits {aba}: the report of the tab's current wheel, nothing when it was cancelled (by
// hits_cancel, by closing the tab or by a later report on the same tab), or the message.
// `workers` overrides the pass-worker count (0: the processor count).
CmdResult<std::optional<HitsResult>> hits(AppState& state, u32 aba, unsigned workers = 0);

// hits_progress {aba}: [done, total] of the tab's running report, or nothing.
std::optional<std::pair<u64, u64>> hits_progress(AppState& state, u32 aba);

// hits_cancel {aba}: asks the tab's running report, if any, to stop; its entry goes when
// the report ends.
Unit hits_cancel(AppState& state, u32 aba);

}  // namespace korvex
