// The start command: one engine run of a tab on a worker thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "engine/run.h"
#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/tab_service.h"

namespace korvex {

inline constexpr const char* kCannotStartText = "Não foi possível iniciar o cálculo.";

// The worker's body; run_engine in the program.
using RunFunction = std::function<void(RunRequest)>;
// Starts a thread running the given body; throws std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// The request a start in `mode` hands to the worker, for the tab as it is now.
RunRequest build_run_request(const TabService& tab, RunMode mode,
                             std::shared_ptr<SharedRun> shared);

// start {aba, mode}: null, "Esta aba já foi fechada.", "Ação indisponível agora." or
// "Não foi possível iniciar o cálculo.". The worker runs run_engine.
CmdResult<Unit> start(AppState& state, u32 aba, RunMode mode);

// The same with another worker body and thread starter (an empty starter means a plain
// std::thread).
CmdResult<Unit> start_with(AppState& state, u32 aba, RunMode mode, RunFunction run,
                           const ThreadStarter& starter = {});

}  // namespace korvex
