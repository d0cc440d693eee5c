#include "service/hits.h"

#include <memory>
#include <vector>

#include "engine/primitives.h"

namespace korvex {

namespace {

// Removes the report's own entry when it ends, however it ends. A later report on the
// same tab has replaced the entry by its own, which stays.
struct HitsEntryGuard {
    AppState& state;
    u32 aba;
    std::shared_ptr<std::atomic<bool>> identity;

    ~HitsEntryGuard() {
        std::lock_guard lock(state.hits_mutex);
        auto it = state.hits.find(aba);
        if (it != state.hits.end() && it->second.cancel == identity) state.hits.erase(it);
    }
};

}  // namespace

CmdResult<std::optional<HitsResult>> hits(AppState& state, u32 aba, unsigned workers) {
    const LongJobScope scope(state);
    std::vector<GameMask> wheel;
    ParamsDto params;
    {
        CmdResult<TabHandle> found = get_aba(state, aba);
        if (!found) return cmd_error(found.error());
        TabHandle handle = std::move(found.value());
        std::lock_guard lock(handle->mutex);
        if (handle->tab.wheel.empty()) return cmd_error(kNoWheelText);
        wheel = handle->tab.wheel;
        params = handle->tab.params;
    }  // the tab is released before the report: closing it must not wait for the report

    HitsJob job;
    job.total = static_cast<u64>(binomial_u128(params.v, params.m));
    {
        std::lock_guard lock(state.hits_mutex);
        auto [it, inserted] = state.hits.try_emplace(aba, job);
        if (!inserted) {
            // One visible report per tab: the earlier one could no longer be seen or
            // cancelled, so it stops here.
            it->second.cancel->store(true);
            it->second = job;
        }
        // The exit cancels the reports it finds in the map under this lock; one entered
        // after that is cancelled here.
        if (scope.exiting()) job.cancel->store(true);
    }
    HitsEntryGuard guard{state, aba, job.cancel};
    return hits_job(wheel, params, *job.cancel, *job.done, workers);
}

std::optional<std::pair<u64, u64>> hits_progress(AppState& state, u32 aba) {
    std::lock_guard lock(state.hits_mutex);
    auto it = state.hits.find(aba);
    if (it == state.hits.end()) return std::nullopt;
    return std::pair{it->second.done->load(), it->second.total};
}

Unit hits_cancel(AppState& state, u32 aba) {
    std::lock_guard lock(state.hits_mutex);
    auto it = state.hits.find(aba);
    if (it != state.hits.end()) it->second.cancel->store(true);
    return Unit{};
}

}  // namespace korvex
