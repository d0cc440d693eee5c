#include "service/app_state.h"

#include "service/tab_watcher.h"

namespace korvex {

AppState::~AppState() {
    // The closing threads hold the last references of closed tabs; they end once the
    // workers of those tabs have. The open tabs are torn down with the map.
    join_closing_threads(*this);
}

u32 register_aba(AppState& state, TabService tab) {
    TabHandle handle = make_tab_handle(std::move(tab));
    // Declared before the guards so that a replaced record is released after both
    // locks: its teardown may wait for a worker.
    TabHandle replaced;
    std::lock_guard id_lock(state.next_id_mutex);
    const u32 id = state.next_id;
    if (id == std::numeric_limits<u32>::max()) internal_error("ids de aba esgotados");
    state.next_id = id + 1;
    std::unique_lock map_lock(state.tabs_mutex);
    auto [it, inserted] = state.tabs.try_emplace(id, std::move(handle));
    if (!inserted) {
        replaced = std::move(it->second);
        it->second = std::move(handle);
    }
    map_lock.unlock();
    return id;
}

CmdResult<TabHandle> get_aba(AppState& state, u32 aba) {
    std::shared_lock lock(state.tabs_mutex);
    auto it = state.tabs.find(aba);
    if (it == state.tabs.end()) return cmd_error(kTabClosedText);
    return it->second;
}

std::vector<std::pair<u32, TabHandle>> collect_abas(AppState& state) {
    std::shared_lock lock(state.tabs_mutex);
    return {state.tabs.begin(), state.tabs.end()};
}

}  // namespace korvex
