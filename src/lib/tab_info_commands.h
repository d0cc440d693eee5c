// The read-only tab commands that feed the page's status line and tab bar: the help text
// of an action (with the reason it is unavailable) and the tab summaries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/tab_snapshot.h"
#include "service/tab_summary.h"

namespace korvex {

// The help line of action `id` for a tab in the state `snap` describes; "" for an id
// without one. A disabled action gets one space and the reason appended.
std::string action_help_text(const TabSnapshot& snap, std::string_view id);

// tooltip_for {aba, id}.
CmdResult<std::string> tooltip_for(AppState& state, u32 aba, std::string_view id);

// resumo_abas {}: one summary per tab whose lock is free at this instant, in the map's
// order (write it with tab_summaries_json).
std::vector<TabSummary> resumo_abas(AppState& state);

}  // namespace korvex
