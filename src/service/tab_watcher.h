// Bringing runs into their tabs: polling, samples, the tab watcher thread, closing a tab
// and the teardown of a tab record.
#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

#include "platform/events.h"
#include "service/app_state.h"
#include "service/tab_service.h"

namespace korvex {

inline constexpr std::chrono::milliseconds kWatchPeriod{100};
inline constexpr std::chrono::milliseconds kTeardownStep{20};
inline constexpr std::size_t kMaxSamples = 2000;

// Copies the run's status into the tab and records a sample; once the worker has
// finished, joins it and adopts the result. Call it under the tab's mutex, or on a
// record nobody else can reach. True exactly on the call that joins the worker.
bool poll_run(TabService& tab);
// The same at the given moment of the run clock.
bool poll_run(TabService& tab, Clock::time_point now);

// Appends a sample of the tab's status copy when it differs in t_ms or total from the
// last one, thinning the history to every other sample when it passes kMaxSamples.
void sample_step(TabService& tab);

// One round of the tab watcher: polls every tab whose mutex is free and emits
// "aba-terminou" {aba, snap} for each run it joined, with no lock held.
void watch_round(AppState& state, const EventSink& emit);

// The tab watcher's body: a round every kWatchPeriod until a stop is requested.
void watch_tabs(AppState& state, const EventSink& emit, std::stop_token stop);

// Starts the tab watcher; the returned thread stops and joins it when destroyed.
std::jthread start_tab_watcher(AppState& state, EventSink emit);

// fechar_aba {aba}: cancels the tab's guarantee report, removes the tab and stops its
// run; the record is released on a closing thread. Unknown ids are not an error.
void fechar_aba(AppState& state, u32 aba);

// Waits for every closing thread started so far.
void join_closing_threads(AppState& state);

// The teardown of a record nobody else can reach: stops its run and waits for its
// worker in kTeardownStep steps.
void drop_tab_service(TabService& tab);

}  // namespace korvex
