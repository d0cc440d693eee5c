/*
 * Commands that read or change one tab, each run through with_tab, which looks the tab up and
 * holds its mutex for the body. Changing or swapping parameters and clearing go through
 * reset_run_state, which empties the wheel and the marks and resets the status and the export and
 * import flags. mark keeps a copy of the wheel with its verdict, and restore brings both back.
 * set_params, swap_params, clear and restore are refused while is_running holds. new_seed derives
 * a seed below one million from the realtime clock.
 */
#include "lib/tab_commands.h"

#include <mutex>

namespace korvex {

void reset_run_state(TabService& tab) {
    tab.wheel.clear();
    tab.marked.clear();
    tab.marked_verdict = {};
    // wheel_replaced runs after the wheel and the marks are emptied.
    wheel_replaced(tab);
    tab.status = RunStatus{};
    tab.samples.clear();
    tab.run_kind.reset();
    tab.exported = false;
    tab.importado = false;
    tab.imported_wheel_gen.reset();
}

namespace {

// Runs `body` on the tab under its lock; the lookup's error passes through.
template <class T, class F>
CmdResult<T> with_tab(AppState& state, u32 aba, F&& body) {
    CmdResult<TabHandle> handle = get_aba(state, aba);
    if (!handle) return cmd_error(handle.error());
    std::lock_guard lock((*handle)->mutex);
    // The body's value or error becomes the command's CmdResult<T>.
    return body((*handle)->tab);
}

}  // namespace

CmdResult<TabSnapshot> snapshot(AppState& state, u32 aba) {
    return with_tab<TabSnapshot>(state, aba, [](TabService& tab) { return build_snapshot(tab); });
}

CmdResult<std::vector<Sample>> samples(AppState& state, u32 aba) {
    return with_tab<std::vector<Sample>>(state, aba, [](TabService& tab) { return tab.samples; });
}

Preview preview_params(const ParamsDto& p) {
    return build_preview(p);
}

CmdResult<Unit> set_params(AppState& state, u32 aba, const ParamsDto& p) {
    return with_tab<Unit>(state, aba, [&](TabService& tab) -> CmdResult<Unit> {
        if (is_running(tab)) return cmd_error(kStopBeforeParamsText);
        if (auto message = check_params(p)) return cmd_error(*std::move(message));
        // Equal parameters reset nothing and leave prev_params as it was.
        if (p == tab.params) return Unit{};
        // The old parameters are kept so that swap_params can return to them.
        tab.prev_params = tab.params;
        tab.params = p;
        reset_run_state(tab);
        return Unit{};
    });
}

CmdResult<Unit> swap_params(AppState& state, u32 aba) {
    return with_tab<Unit>(state, aba, [](TabService& tab) -> CmdResult<Unit> {
        // Refused while running, with no previous parameters, or when they equal the current ones.
        if (is_running(tab) || !tab.prev_params || *tab.prev_params == tab.params) {
            return cmd_error(kNoPreviousParamsText);
        }
        // Swapping, not copying, lets a second swap go back again.
        std::swap(tab.params, *tab.prev_params);
        reset_run_state(tab);
        return Unit{};
    });
}

CmdResult<Unit> set_options(AppState& state, u32 aba, const Options& o) {
    return with_tab<Unit>(state, aba, [&](TabService& tab) {
        // Options replace the old ones even during a run, and the wheel is left untouched.
        tab.options = o;
        return Unit{};
    });
}

u64 seed_clock_ns(const timespec& now) {
    // A clock before the epoch gives 1.
    if (now.tv_sec < 0) return 1;
    const u64 ticks =
        static_cast<u64>(now.tv_sec) * 10'000'000u + static_cast<u64>(now.tv_nsec) / 100;
    // The result is nanoseconds rounded down to a multiple of 100: tv_sec 2 with tv_nsec 1234
    // gives 20'000'012 ticks, then 2'000'001'200.
    return ticks * 100;
}

u64 seed_from_clock_ns(u64 ns) {
    // High bits are folded into low ones before the modulo, so the seed is from 0 to 999'999.
    return (ns ^ (ns >> 17)) % 1'000'000;
}

CmdResult<u64> new_seed(AppState& state, u32 aba) {
    return with_tab<u64>(state, aba, [](TabService& tab) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const u64 seed = seed_from_clock_ns(seed_clock_ns(now));
        tab.options.seed = seed;
        return seed;
    });
}

CmdResult<Unit> clear(AppState& state, u32 aba) {
    return with_tab<Unit>(state, aba, [](TabService& tab) -> CmdResult<Unit> {
        // An active run is answered with the same nothing-to-clear text.
        if (is_running(tab) || (tab.wheel.empty() && tab.marked.empty())) {
            return cmd_error(kNothingToClearText);
        }
        reset_run_state(tab);
        return Unit{};
    });
}

CmdResult<u64> mark(AppState& state, u32 aba) {
    return with_tab<u64>(state, aba, [](TabService& tab) -> CmdResult<u64> {
        if (tab.wheel.empty()) return cmd_error(kGenerateFirstText);
        tab.marked = tab.wheel;
        // The verdict is stored with the copy so that restore can show it again.
        tab.marked_verdict = wheel_verdict(tab);
        return static_cast<u64>(tab.marked.size());
    });
}

CmdResult<u64> restore(AppState& state, u32 aba) {
    return with_tab<u64>(state, aba, [](TabService& tab) -> CmdResult<u64> {
        if (is_running(tab) || tab.marked.empty()) return cmd_error(kNothingMarkedText);
        tab.wheel = tab.marked;
        wheel_replaced(tab);
        tab.exported = false;
        // The last run's verdict was about another wheel: the restored wheel brings back
        // its own, kept by mark, so the snapshot and the guarantee report agree.
        tab.status.validated = tab.marked_verdict.validated;
        tab.status.best = tab.marked_verdict.best;
        // The phase goes back to Inicio, since no run has produced the restored wheel.
        tab.status.phase = Phase::Inicio;
        return static_cast<u64>(tab.wheel.size());
    });
}

}  // namespace korvex
