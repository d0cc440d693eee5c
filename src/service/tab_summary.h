// One short line per tab for the page's tab bar, history and memory warning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/types.h"
#include "service/tab_service.h"

namespace korvex {

struct TabSummary {
    u32 aba = 0;
    bool running = false;
    std::string phase;
    u64 total = 0;
    u64 wheel_len = 0;
    bool exported = false;
    u128 memory_bytes = 0;  // what a run of the tab's parameters needs
    friend bool operator==(const TabSummary&, const TabSummary&) = default;
};

// Call it under the tab's mutex.
TabSummary summary_of(u32 aba, const TabService& tab);

// Absent when the tab's mutex is held by another thread at this instant: never waits.
std::optional<TabSummary> summarize_tab(u32 aba, const TabHandle& handle);

// {"aba":…,"running":…,"phase":…,"total":…,"wheel_len":…,"exported":…,"memory_bytes":…}
std::string tab_summary_json(const TabSummary& summary);
// A JSON array of the summaries, in the given order.
std::string tab_summaries_json(const std::vector<TabSummary>& summaries);

}  // namespace korvex
