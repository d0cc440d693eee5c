// shutdown_and_exit: stop every run, wait for every tab worker, then end the program.
#pragma once

#include <functional>
#include <string_view>

#include "service/app_state.h"

namespace korvex {

// Cancels every guarantee report and matrix check (and any started later), sets every tab's
// stop flag, then waits tab after tab, in 20 ms steps, until each one's worker has been
// joined and every report, check and export write has ended (an export started later writes
// nothing), and asks `exit_app` to end the program with code 0. A worker that ended without
// its final phase is joined all the same, so the wait always ends.
// Without an exit operation, or when it fails, the process ends at once with code 0.
// `trace`, when given, hears what was cancelled and how long the cancelled jobs took to end.
void shutdown_and_exit(AppState& st, const std::function<void(int)>& exit_app,
                       const std::function<void(std::string_view)>& trace = {});

}  // namespace korvex
