/*
 * Builds the short per-tab summary for the tab bar and writes it as JSON. summarize_tab only tries
 * the tab's mutex and returns nothing for a busy tab instead of waiting. summary_of reads the
 * record through the same phase and game-count helpers the snapshot uses, so both agree. The two
 * JSON writers then turn the summaries into objects and one array.
 */
#include "service/tab_summary.h"

#include <mutex>

#include "engine/params.h"
#include "service/json_text.h"
#include "service/tab_snapshot.h"

namespace korvex {

TabSummary summary_of(u32 aba, const TabService& tab) {
    const bool running = is_running(tab);
    TabSummary s;
    s.aba = aba;
    s.running = running;
    s.phase = phase_label(tab);
    s.wheel_len = tab.wheel.size();
    s.total = shown_total(tab);
    s.exported = tab.exported;
    // Computed from the tab's parameters alone, so it is present even for a tab that holds no
    // wheel and runs nothing.
    s.memory_bytes = run_memory_bytes(tab.params);
    return s;
}

std::optional<TabSummary> summarize_tab(u32 aba, const TabHandle& handle) {
    std::unique_lock lock(handle->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return summary_of(aba, handle->tab);
}

std::string tab_summary_json(const TabSummary& s) {
    JsonObject o;
    json_member(o, "aba", json_u64(s.aba));
    json_member(o, "running", json_bool(s.running));
    json_member(o, "phase", json_string(s.phase));
    json_member(o, "total", json_u64(s.total));
    json_member(o, "wheel_len", json_u64(s.wheel_len));
    json_member(o, "exported", json_bool(s.exported));
    // memory_bytes is a u128, so it needs json_u128 rather than json_u64.
    json_member(o, "memory_bytes", json_u128(s.memory_bytes));
    return json_close(std::move(o));
}

std::string tab_summaries_json(const std::vector<TabSummary>& summaries) {
    std::string out = "[";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (i) out += ',';
        out += tab_summary_json(summaries[i]);
    }
    return out + "]";
}

}  // namespace korvex
