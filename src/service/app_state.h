// The application's one managed state, the tab registry and the lookup of a tab by id.
//
// Lock order, for every thread: next_id_mutex, then tabs_mutex, then one tab's mutex,
// then that tab's run-status mutex. hits_mutex, system_mutex, checked_matriz_mutex and
// closing_mutex are each taken alone and released before any other lock is taken. No
// lock is held while an event is emitted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/recount.h"
#include "engine/types.h"
#include "service/cmd_result.h"
#include "service/hits_job.h"
#include "service/matriz_check.h"
#include "service/tab_service.h"

namespace korvex {

struct SystemReader;  // platform/system_reader.h

inline constexpr const char* kTabClosedText = "Esta aba já foi fechada.";

// A thread that releases a closed tab's record (and so waits for its worker).
struct ClosingThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// Guarantee reports, matrix checks and export writes in progress, so that the orderly exit
// can cancel the first two and wait for the end of all of them before the process ends under
// them.
struct LongJobs {
    std::atomic<bool> exiting{false};  // set once by the exit; later jobs end at once
    std::atomic<u32> running{0};
};

struct AppState {
    LongJobs long_jobs;
    std::shared_ptr<MatrixCheckProgress> matrix_progress = std::make_shared<MatrixCheckProgress>();

    std::shared_mutex tabs_mutex;
    std::unordered_map<u32, TabHandle> tabs;

    std::mutex next_id_mutex;
    u32 next_id = 1;  // never reset, so ids are never reused

    std::mutex hits_mutex;
    std::unordered_map<u32, HitsJob> hits;  // running guarantee reports by tab id

    std::mutex system_mutex;
    std::shared_ptr<SystemReader> system;  // set by start-up

    std::mutex checked_matriz_mutex;
    std::optional<CheckedMatriz> checked_matriz;

    // Closing threads not joined yet; fechar_aba joins the ones that have ended.
    std::mutex closing_mutex;
    std::vector<ClosingThread> closing;

    AppState() = default;
    // Waits for every closing thread, then tears down the tabs still open.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

// Counts one guarantee report, matrix check or export for as long as it lives. Taken before the
// job looks at `exiting`, so that the exit either sees it running or it sees the exit.
class LongJobScope {
public:
    explicit LongJobScope(AppState& state) : jobs(state.long_jobs) { jobs.running.fetch_add(1); }
    ~LongJobScope() { jobs.running.fetch_sub(1); }
    LongJobScope(const LongJobScope&) = delete;
    LongJobScope& operator=(const LongJobScope&) = delete;
    bool exiting() const { return jobs.exiting.load(); }

private:
    LongJobs& jobs;
};

// Enters the record under a fresh id (1, 2, 3, ... in the order of registration).
u32 register_aba(AppState& state, TabService tab);

// A new reference to the tab, or "Esta aba já foi fechada.". Lock the tab only after
// this has returned.
CmdResult<TabHandle> get_aba(AppState& state, u32 aba);

// Every registered tab, in the map's order, copied under the read lock.
std::vector<std::pair<u32, TabHandle>> collect_abas(AppState& state);

}  // namespace korvex
