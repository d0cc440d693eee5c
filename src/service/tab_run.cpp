#include "service/tab_run.h"

#include <bit>
#include <exception>
#include <new>
#include <system_error>

namespace korvex {

RunRequest build_run_request(const TabService& tab, RunMode mode,
                             std::shared_ptr<SharedRun> shared) {
    RunRequest request;
    if (mode == RunMode::Continue) {
        request.wheel = tab.wheel;
        request.rule_on_wheel = false;
    } else if (tab.importado && !tab.wheel.empty()) {
        request.wheel = tab.wheel;
        request.rule_on_wheel = true;
    }
    request.anneal = mode != RunMode::Rule;
    request.tuning.seed = tab.options.seed;
    request.tuning.reduce_factor = 40;
    request.tuning.budget = 20'000'000;
    request.tuning.t0 = 1.0;
    request.tuning.cooling = std::bit_cast<double>(u64{0x3FEFFFFEF39085F5});
    request.tuning.limit_secs = tab.options.time_limit_secs;
    request.tuning.limit_nanos = tab.options.auto_stop ? 0 : kNoLimitNanos;
    request.shared = std::move(shared);
    request.params = tab.params;
    return request;
}

namespace {

// The whole life of a tab worker. It holds the request (and so the run block) but never
// the tab. Whatever way the run ends, the request is released first and `finished` is
// the last thing the thread touches, so the watcher can join it without waiting.
std::function<void()> worker_body(RunFunction run, RunRequest request,
                                  std::shared_ptr<std::atomic<bool>> finished) {
    return [run = std::move(run), request = std::move(request),
            finished = std::move(finished)]() mutable {
        try {
            run(std::move(request));
        } catch (const std::bad_alloc&) {
            std::terminate();  // a failed allocation stops the program
        } catch (...) {
            // The run ends without its final phase; the watcher treats it as interrupted.
        }
        request = RunRequest{};
        finished->store(true, std::memory_order_release);
    };
}

}  // namespace

CmdResult<Unit> start_with(AppState& state, u32 aba, RunMode mode, RunFunction run,
                           const ThreadStarter& starter) {
    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    TabService& tab = handle->tab;

    if (tab.worker || (mode == RunMode::Continue && tab.wheel.empty())) {
        return cmd_error(kActionUnavailableText);
    }

    auto shared = std::make_shared<SharedRun>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    RunRequest request = build_run_request(tab, mode, shared);
    std::function<void()> body = worker_body(std::move(run), std::move(request), finished);

    // Nothing in the tab changes until the thread is running. The run's start is taken
    // before it: the engine's clock, and with it the time limit, never starts earlier.
    const Clock::time_point started = Clock::now();
    std::thread thread;
    try {
        thread = starter ? starter(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error&) {
        return cmd_error(kCannotStartText);
    }
    if (!thread.joinable()) return cmd_error(kCannotStartText);

    tab.verdict_before_run = wheel_verdict(tab);
    tab.phase_before_run = tab.status.phase;
    tab.figures_before_run = WheelFigures{tab.status.max_total, tab.status.moves, tab.status.moved,
                                          tab.status.deleted, std::move(tab.samples)};
    tab.run_started = started;
    tab.run = std::move(shared);
    tab.run_kind = mode;
    tab.status = RunStatus{};
    tab.samples.clear();
    tab.worker = TabWorker{std::move(thread), std::move(finished)};
    return Unit{};
}

}  // namespace korvex
