#include "lib/orderly_exit.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "service/tab_watcher.h"

namespace korvex {

namespace {

// Guarantee reports and matrix checks run on the blocking pool against this state: each is
// cancelled, and one started from now on ends at once. Answers the number of reports
// cancelled.
std::size_t cancel_long_jobs(AppState& st) {
    st.long_jobs.exiting.store(true);
    std::size_t reports = 0;
    {
        std::lock_guard lock(st.hits_mutex);
        for (auto& [aba, job] : st.hits) job.cancel->store(true);
        reports = st.hits.size();
    }
    st.matrix_progress->cancel.store(true);
    return reports;
}

}  // namespace

void shutdown_and_exit(AppState& st, const std::function<void(int)>& exit_app,
                       const std::function<void(std::string_view)>& trace) {
    const auto started = std::chrono::steady_clock::now();
    // Counted before the cancel, which may end some of them at once.
    const u32 running = st.long_jobs.running.load();
    const std::size_t reports = cancel_long_jobs(st);
    if (trace)
        trace("orderly exit: " + std::to_string(running) + " long job(s) running; cancelled " +
              std::to_string(reports) + " guarantee report(s) and any matrix check");
    // Declared first, so the references go only after every lock guard below.
    const std::vector<std::pair<u32, TabHandle>> tabs = collect_abas(st);

    // Every run is asked to stop before the wait for any of them begins.
    for (const auto& [id, handle] : tabs) {
        std::lock_guard lock(handle->mutex);
        handle->tab.run->stop_requested.store(true);
    }
    for (const auto& [id, handle] : tabs) {
        std::lock_guard lock(handle->mutex);
        TabService& tab = handle->tab;
        tab.run->stop_requested.store(true);  // a run started since the first pass
        while (tab.worker) {
            std::this_thread::sleep_for(kTeardownStep);
            // Joins the worker once it has finished, whatever phase it reached.
            poll_run(tab);
        }
    }

    // The cancelled reports and checks end within one step of their work; an export ends
    // when its file is written.
    while (st.long_jobs.running.load() != 0) std::this_thread::sleep_for(kTeardownStep);
    if (trace) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        trace("orderly exit: runs and long jobs ended after " + std::to_string(waited.count()) +
              " ms");
    }

    if (!exit_app) std::exit(0);
    try {
        exit_app(0);
    } catch (...) {
        std::_Exit(0);
    }
}

}  // namespace korvex
