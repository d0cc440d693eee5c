/*
 * The commands the dispatcher answers inline on AppState: replacing or adding tabs, stopping a
 * run, polling the matrix check, and reading the system. Each tab is reached through get_aba and
 * locked with its own mutex. The tab map and the guarantee reports each have their own mutex, held
 * only long enough to move their contents out. The system reader is created on first use and read
 * under system_mutex.
 */
#include "lib/inline_commands.h"

#include <algorithm>

#include "engine/params.h"
#include "lib/system_commands.h"
#include "platform/system_reader.h"

namespace korvex {

namespace {

// Locks each tab in turn; a tab whose worker is set counts as running.
bool any_running(const std::vector<std::pair<u32, TabHandle>>& tabs) {
    for (const auto& [id, handle] : tabs) {
        std::lock_guard lock(handle->mutex);
        if (handle->tab.worker) return true;
    }
    return false;
}

SystemReader& system_reader(AppState& st) {
    // Start-up prepares the reader; a state built without one gets it on first use.
    if (!st.system) st.system = std::make_shared<SystemReader>(make_system_reader());
    return *st.system;
}

}  // namespace

std::vector<u32> abrir_abas(AppState& st, const std::vector<SessaoAba>& abas) {
    std::vector<std::pair<u32, TabHandle>> open = collect_abas(st);
    // If any tab runs, the open ids are answered, sorted, and nothing is removed or cancelled.
    if (any_running(open)) {
        std::vector<u32> ids;
        for (const auto& [id, handle] : open) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The removed records are released only after the map's lock: their teardown must
    // never run under it.
    std::vector<std::pair<u32, TabHandle>> removed;
    {
        std::unique_lock lock(st.tabs_mutex);
        removed.assign(st.tabs.begin(), st.tabs.end());
        st.tabs.clear();
    }
    // Clearing both vectors here drops this function's references to the old records outside the
    // map's lock.
    removed.clear();
    open.clear();

    // A report of a replaced tab would otherwise run on unseen to its end.
    std::unordered_map<u32, HitsJob> reports;
    {
        std::lock_guard lock(st.hits_mutex);
        // Swapping the map out lets the cancel loop run without holding hits_mutex.
        reports.swap(st.hits);
    }
    for (auto& [id, job] : reports) job.cancel->store(true);

    // An empty saved list yields one default tab, whose id is the whole answer.
    if (abas.empty()) return {register_aba(st, default_tab_service())};
    std::vector<u32> ids;
    ids.reserve(abas.size());
    for (const SessaoAba& saved : abas) {
        // check_params returns a message for invalid parameters, so a saved tab with bad
        // parameters reopens with default parameters and its saved options.
        TabService tab = check_params(saved.p) ? default_tab_service(saved.o)
                                               : new_tab_service(saved.p, saved.o);
        ids.push_back(register_aba(st, std::move(tab)));
    }
    return ids;
}

u32 nova_aba(AppState& st, std::optional<u32> base) {
    // A missing or closed `base` falls through to a default tab.
    if (base) {
        auto found = get_aba(st, *base);
        if (found) {
            TabHandle handle = std::move(found.value());
            ParamsDto params;
            Options options;
            {
                // The values are copied under the base tab's lock, which is released before the
                // new tab is registered.
                std::lock_guard lock(handle->mutex);
                params = handle->tab.params;
                options = handle->tab.options;
            }
            return register_aba(st, new_tab_service(params, options));
        }
    }
    return register_aba(st, default_tab_service());
}

CmdResult<Unit> stop(AppState& st, u32 aba) {
    auto found = get_aba(st, aba);
    if (!found) return cmd_error(found.error());
    TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    // Only the flag of the tab's current run object is set; a later run has its own.
    handle->tab.run->stop_requested.store(true);
    return Unit{};
}

CmdResult<bool> clear_needs_confirm(AppState& st, u32 aba) {
    auto found = get_aba(st, aba);
    if (!found) return cmd_error(found.error());
    TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    const TabService& tab = handle->tab;
    return tab.options.warn_clear && (!tab.wheel.empty() || !tab.marked.empty());
}

double matriz_progresso(AppState& st) {
    const MatrixCheckProgress& progress = *st.matrix_progress;
    u64 total = progress.total.load();
    // A check that has not counted its total yet reports 0 instead of dividing by zero.
    if (total == 0) return 0.0;
    double done = static_cast<double>(progress.done.load());
    // For example, 30 done of 120 gives 0.25. The min keeps the answer at 1 if `done` passes
    // `total`.
    return std::min(done / static_cast<double>(total), 1.0);
}

std::string maquina(AppState& st) {
    // system_mutex serialises the reader's creation on first use and its refreshes.
    std::lock_guard lock(st.system_mutex);
    return maquina_reply(system_reader(st));
}

std::string leitura_sistema(AppState& st) {
    std::lock_guard lock(st.system_mutex);
    return leitura_sistema_reply(system_reader(st));
}

}  // namespace korvex
