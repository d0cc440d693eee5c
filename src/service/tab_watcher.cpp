#include "service/tab_watcher.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/memory_return.h"
#include "service/tab_snapshot.h"

namespace korvex {

namespace {

Duration from_ms(u64 ms) {
    return Duration{ms / 1000, static_cast<u32>(ms % 1000 * 1'000'000)};
}

// Everything of the run's status but its wheel. Called with the run's mutex held.
// `shown_ms` is the most any snapshot of this run can have shown so far: while the run
// prepares the tab's clock stands in for the engine's, which starts a little later, so the
// engine's first publishes read less. The time shown never goes back.
void copy_status(RunStatus& to, const RunStatus& from, u64 shown_ms) {
    to.elapsed = duration_ms(from.elapsed) < shown_ms ? from_ms(shown_ms) : from.elapsed;
    to.total = from.total;
    to.best = from.best;
    to.max_total = from.max_total;
    to.moves = from.moves;
    to.moved = from.moved;
    to.deleted = from.deleted;
    to.way = from.way;
    to.uncovered = from.uncovered;
    to.temperature = from.temperature;
    to.target = from.target;
    to.validated = from.validated;
    to.phase = from.phase;
}

bool is_final(Phase phase) {
    return phase == Phase::Concluido || phase == Phase::Interrompido;
}

// The tab held a complete wheel when the run started (a wheel adopted from a checked file
// has no verdict of a run and counts as complete).
bool held_complete_wheel(const TabService& tab) {
    return !tab.wheel.empty() && tab.verdict_before_run.validated.value_or(true);
}

// The run's result is a complete wheel with fewer games than the tab's.
bool smaller_complete_result(const TabService& tab, const std::vector<GameMask>& result) {
    return tab.status.validated == true && !result.empty() && result.size() < tab.wheel.size();
}

// The wheel stays: the figures shown with it are again those of the run that made it.
void restore_figures(TabService& tab) {
    WheelFigures& figures = tab.figures_before_run;
    tab.status.max_total = figures.max_total;
    tab.status.moves = figures.moves;
    tab.status.moved = figures.moved;
    tab.status.deleted = figures.deleted;
    tab.samples = std::move(figures.samples);
}

}  // namespace

void sample_step(TabService& tab) {
    const RunStatus& status = tab.status;
    Sample sample{duration_ms(status.elapsed), status.total,
                  status.best == 0 ? std::nullopt : std::optional<u64>(status.best),
                  status.uncovered};
    std::vector<Sample>& samples = tab.samples;
    if (!samples.empty() && samples.back().t_ms == sample.t_ms &&
        samples.back().total == sample.total) {
        return;
    }
    samples.push_back(sample);
    if (samples.size() > kMaxSamples) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < samples.size(); i += 2) samples[kept++] = samples[i];
        samples.resize(kept);
    }
}

bool poll_run(TabService& tab) {
    return poll_run(tab, Clock::now());
}

bool poll_run(TabService& tab, Clock::time_point now) {
    if (!tab.worker) return false;
    SharedRun& run = *tab.run;
    {
        std::lock_guard lock(run.mutex);
        copy_status(tab.status, run.status, shown_elapsed_ms(tab, now));
    }
    sample_step(tab);
    if (!tab.worker->finished->load(std::memory_order_acquire)) return false;

    // The worker has ended, whatever its phase: from here on the tab is not running.
    TabWorker worker = std::move(*tab.worker);
    tab.worker.reset();
    worker.thread.join();

    std::vector<GameMask> result;
    {
        std::lock_guard lock(run.mutex);
        copy_status(tab.status, run.status, duration_ms(tab.status.elapsed));
        result = std::exchange(run.status.best_wheel, {});
    }
    const bool broken = !is_final(tab.status.phase);
    // A run that broke off without its final phase (an internal error ended it) counts as
    // interrupted, and its games, never validated, are not taken.
    if (broken) result.clear();
    // A stop never trades the complete wheel the tab held for a worse one: unfinished games,
    // none at all (stopped while the engine was made or the wheel loaded), or a complete
    // wheel that is no smaller (a reduction or an annealing cut short). The player's wheel
    // stays and the run is still reported as interrupted. A run that ended by itself or at
    // the time limit brings its wheel whatever its size.
    const bool kept = tab.status.phase == Phase::Interrompido && held_complete_wheel(tab) &&
                      !smaller_complete_result(tab, result);
    if (kept) result.clear();
    tab.stop_kept_wheel_gen = kept ? std::optional(tab.wheel_gen) : std::nullopt;
    if (!result.empty()) {
        tab.wheel = std::move(result);
        wheel_replaced(tab);
        tab.exported = false;
        sample_step(tab);
    } else {
        // No result taken (none came, or the one set aside above): the final validation
        // judged no games of this tab, so the wheel keeps its verdict, counters and samples.
        // A stop that kept a complete wheel stays interrupted; otherwise the tab shows what
        // it showed before the start.
        tab.status.validated = tab.verdict_before_run.validated;
        tab.status.best = tab.verdict_before_run.best;
        restore_figures(tab);
        if (!kept) tab.status.phase = broken ? Phase::Interrompido : tab.phase_before_run;
    }
    return true;
}

void watch_round(AppState& state, const EventSink& emit) {
    // Declared first: a tab closed during the round may lose its last reference here,
    // and its teardown must run with no lock held.
    const std::vector<std::pair<u32, TabHandle>> tabs = collect_abas(state);
    for (const auto& [id, handle] : tabs) {
        TabSnapshot snap;
        {
            std::unique_lock lock(handle->mutex, std::try_to_lock);
            if (!lock.owns_lock()) continue;  // busy: next round
            if (!poll_run(handle->tab)) continue;
            snap = build_snapshot(handle->tab);
        }
        if (!emit) continue;
        try {
            emit("aba-terminou", finished_event_payload(id, snap));
        } catch (...) {
            // No page to tell: the tab's state is final all the same.
        }
    }
}

void watch_tabs(AppState& state, const EventSink& emit, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, kWatchPeriod, [] { return false; });
        }
        if (stop.stop_requested()) return;
        watch_round(state, emit);
    }
}

std::jthread start_tab_watcher(AppState& state, EventSink emit) {
    return std::jthread([&state, emit = std::move(emit)](std::stop_token stop) {
        try {
            watch_tabs(state, emit, std::move(stop));
        } catch (const InternalError&) {
            // An internal error ends the thread that meets it.
        }
    });
}

namespace {

// Joins the closing threads that have ended; the others stay listed.
void reap_closing_threads(AppState& state, bool all) {
    for (;;) {
        std::vector<ClosingThread> ended;
        {
            std::lock_guard lock(state.closing_mutex);
            auto& list = state.closing;
            for (auto it = list.begin(); it != list.end();) {
                if (all || it->finished->load(std::memory_order_acquire)) {
                    ended.push_back(std::move(*it));
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (ended.empty()) return;
        for (ClosingThread& closing : ended) closing.thread.join();
        if (!all) return;
    }
}

}  // namespace

void join_closing_threads(AppState& state) {
    reap_closing_threads(state, true);
}

void fechar_aba(AppState& state, u32 aba) {
    {
        std::lock_guard lock(state.hits_mutex);
        auto it = state.hits.find(aba);
        if (it != state.hits.end()) {
            it->second.cancel->store(true);
            state.hits.erase(it);
        }
    }

    // Declared before the map's guard: the record must never be released while the map
    // is locked for writing.
    TabHandle removed;
    {
        std::unique_lock map_lock(state.tabs_mutex);
        auto it = state.tabs.find(aba);
        if (it == state.tabs.end()) return;
        removed = std::move(it->second);
        state.tabs.erase(it);
        std::lock_guard tab_lock(removed->mutex);
        removed->tab.run->stop_requested.store(true);
    }

    reap_closing_threads(state, false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread closer;
    try {
        closer = std::thread([tab = std::move(removed), finished]() mutable {
            tab.reset();           // the teardown, when this is the last reference
            return_free_memory();  // what the teardown and the tab's runs left in the arenas
            finished->store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // The record was released with the failed thread's state, on this thread.
        internal_error("não foi possível criar a thread de fechamento da aba");
    }
    std::lock_guard lock(state.closing_mutex);
    state.closing.push_back(ClosingThread{std::move(closer), std::move(finished)});
}

void drop_tab_service(TabService& tab) {
    tab.run->stop_requested.store(true);
    while (tab.worker) {
        std::this_thread::sleep_for(kTeardownStep);
        poll_run(tab);
    }
}

}  // namespace korvex
