// The record of one tab ("aba"): parameters, options, wheels, the copy of its run's
// status, its progress samples and the handle of its worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/primitives.h"
#include "engine/run_status.h"
#include "engine/types.h"

namespace korvex {

inline constexpr const char* kActionUnavailableText = "Ação indisponível agora.";

// A tab's run options.
struct Options {
    bool auto_stop = true;
    u64 time_limit_secs = 30;
    bool warn_clear = true;  // ask before clearing
    u64 seed = 59087;
    friend bool operator==(const Options&, const Options&) = default;
};

// How a run starts: F9 "Rule", F8 "Full", F6 "Continue".
enum class RunMode : u8 { Rule = 0, Full = 1, Continue = 2 };

// "Rule", "Full", "Continue".
std::string_view run_mode_name(RunMode mode);

// Whole milliseconds of a duration, saturating.
u64 duration_ms(const Duration& d);

// One progress point of a run.
struct Sample {
    u64 t_ms = 0;
    u64 total = 0;
    std::optional<u64> best;  // absent while no complete wheel was found
    u64 uncovered = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// The results table's filter cache: the 0-based positions, ascending, of the games of
// the wheel that hold `dezena` (1..64).
struct RowsCache {
    u8 dezena = 0;
    std::vector<u64> positions;
};

// The thread of a running tab. `finished` is set by the worker as its very last act,
// whatever way its run ended, so the thread can be joined without waiting.
struct TabWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// What the tab knows of one of its wheels: the final validation's verdict (unset for a
// wheel that no run of this tab validated, such as one adopted from a checked file) and
// the best size reported with it.
struct WheelVerdict {
    std::optional<bool> validated;
    u64 best = 0;
    friend bool operator==(const WheelVerdict&, const WheelVerdict&) = default;
};

// The counters and progress samples of the run that made a wheel, which the page shows
// with it.
struct WheelFigures {
    u64 max_total = 0;
    u64 moves = 0;
    u64 moved = 0;
    u64 deleted = 0;
    std::vector<Sample> samples;
};

struct TabService {
    RunStatus status;  // copy of the run's last publish; best_wheel stays empty
    std::vector<GameMask> wheel;
    std::vector<GameMask> marked;
    WheelVerdict marked_verdict;  // taken from the wheel by mark, put back by restore
    // How `wheel` stood when the current or last run started: a run resets `status`, so
    // this is what describes `wheel` meanwhile and what a run that ends without a result
    // leaves shown.
    WheelVerdict verdict_before_run;
    Phase phase_before_run = Phase::Inicio;
    // The figures of `wheel` when the current or last run started, put back when the run
    // ends without taking the wheel's place.
    WheelFigures figures_before_run;
    // When the current or last run started: the engine publishes nothing before its first
    // stage (nor while it loads a given wheel), so until then the time shown counts from here.
    std::optional<Clock::time_point> run_started;
    // Set when the last run was stopped and the complete wheel the tab held at its start
    // stayed (the run had no complete wheel, or none smaller): the generation of that wheel,
    // so the status line tells why only while that very wheel is shown.
    std::optional<u64> stop_kept_wheel_gen;
    std::vector<Sample> samples;
    PascalTable pascal;
    Options options;
    std::shared_ptr<SharedRun> run = std::make_shared<SharedRun>();
    ParamsDto params;
    std::optional<TabWorker> worker;      // present exactly while the tab is running
    std::optional<RowsCache> rows_cache;  // emptied whenever `wheel` changes
    u64 wheel_gen =
        0;  // counts every replacement or emptying of `wheel`, for the page's row caches
    std::optional<ParamsDto> prev_params;
    // The wheel is in a file (written by an export, or the file it was imported from) and
    // has not changed since; cleared whenever the wheel changes.
    bool exported = false;
    // The wheel came from a wheel file (a run on it reduces it further); kept when a run
    // replaces it, so that the next run goes on from the run's result.
    bool importado = false;
    // The generation of the wheel as it was adopted from its file: the status line offers the
    // imported wheel's next steps only while that very wheel is shown.
    std::optional<u64> imported_wheel_gen;
    std::optional<RunMode> run_kind;
};

// Called wherever `wheel` is replaced or emptied: a wheel of the same size may hold other
// games, so anything keyed by the wheel must see a new generation.
inline void wheel_replaced(TabService& tab) {
    tab.rows_cache.reset();
    ++tab.wheel_gen;
}

inline bool is_running(const TabService& tab) {
    return tab.worker.has_value();
}

// The verdict of `wheel`. Outside a run the status describes the wheel; during one the
// status is the run's, and the wheel's verdict is the one kept at its start.
inline WheelVerdict wheel_verdict(const TabService& tab) {
    if (is_running(tab)) return tab.verdict_before_run;
    return WheelVerdict{tab.status.validated, tab.status.best};
}

TabService new_tab_service(const ParamsDto& params, const Options& options);
// 15/6/4/5 with the given options, or the default options.
TabService default_tab_service(const std::optional<Options>& options = std::nullopt);

// The shared, mutex-guarded record behind a tab id. Every holder of a TabHandle may
// lock `mutex` to reach `tab`. Releasing the last handle runs drop_tab_service on the
// releasing thread, so a lock guard on `mutex` must be gone before its handle is.
struct GuardedTab {
    std::mutex mutex;
    TabService tab;

    explicit GuardedTab(TabService tab);
    ~GuardedTab();
    GuardedTab(const GuardedTab&) = delete;
    GuardedTab& operator=(const GuardedTab&) = delete;
};

using TabHandle = std::shared_ptr<GuardedTab>;

TabHandle make_tab_handle(TabService tab);

}  // namespace korvex
