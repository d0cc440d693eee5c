#include "lib/orderly_exit.h"

#include <cstdlib>
#include <thread>

#include "service/tab_watcher.h"

namespace korvex {

namespace {

// Guarantee reports and matrix checks run on the blocking pool against this state: each is
// cancelled, and one started from now on ends at once.
void cancel_long_jobs(AppState& st) {
    st.long_jobs.exiting.store(true);
    {
        std::lock_guard lock(st.hits_mutex);
        for (auto& [aba, job] : st.hits) job.cancel->store(true);
    }
    st.matrix_progress->cancel.store(true);
}

}  // namespace

void shutdown_and_exit(AppState& st, const std::function<void(int)>& exit_app) {
    cancel_long_jobs(st);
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

    // The cancelled reports and checks end within one step of their work.
    while (st.long_jobs.running.load() != 0) std::this_thread::sleep_for(kTeardownStep);

    if (!exit_app) std::exit(0);
    try {
        exit_app(0);
    } catch (...) {
        std::_Exit(0);
    }
}

}  // namespace korvex
