/*
 * Helpers of the tab record: mode names, saturating milliseconds, and building tab records and the
 * shared handles whose destructor passes the record to drop_tab_service.
 */
#include "service/tab_service.h"

#include <limits>

#include "service/tab_watcher.h"

namespace korvex {

std::string_view run_mode_name(RunMode mode) {
    switch (mode) {
        case RunMode::Rule:
            return "Rule";
        case RunMode::Full:
            return "Full";
        case RunMode::Continue:
            return "Continue";
    }
    // Only a RunMode outside the three named values gets here.
    internal_error("modo de execução desconhecido");
}

u64 duration_ms(const Duration& d) {
    constexpr u64 kMax = std::numeric_limits<u64>::max();
    const u64 frac = d.nanos / 1'000'000;
    // Tests secs*1000+frac against the maximum without overflowing; 2 s and 345'000'000 ns give
    // 2345, a too-large sum gives the maximum.
    if (d.secs > (kMax - frac) / 1000) return kMax;
    return d.secs * 1000 + frac;
}

TabService new_tab_service(const ParamsDto& params, const Options& options) {
    TabService tab;
    tab.params = params;
    tab.options = options;
    return tab;
}

TabService default_tab_service(const std::optional<Options>& options) {
    return new_tab_service(ParamsDto{}, options.value_or(Options{}));
}

GuardedTab::GuardedTab(TabService t) : tab(std::move(t)) {}

GuardedTab::~GuardedTab() {
    drop_tab_service(tab);
}

TabHandle make_tab_handle(TabService tab) {
    return std::make_shared<GuardedTab>(std::move(tab));
}

}  // namespace korvex
