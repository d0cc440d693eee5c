// The import commands: read a wheel file, check it for parameters, adopt it into a tab.
// matriz_ler and matriz_conferir block their calling thread; the dispatcher runs them on
// the blocking pool.
#pragma once

#include <string>

#include "engine/types.h"
#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/matriz_check.h"

namespace korvex {

// matriz_ler {path}: the file's summary, or the reader's message.
CmdResult<MatrizInfo> matriz_ler(const std::string& path);

// matriz_conferir {path, p}: null when the file keeps the guarantee for p, which then
// becomes the application's checked wheel; otherwise the message. `workers` overrides the
// re-count's pass-worker count (0: the processor count).
CmdResult<Unit> matriz_conferir(AppState& state, const std::string& path, const ParamsDto& p,
                                unsigned workers = 0);

// matriz_cancelar {}: cancels the running check, if any; always null.
Unit matriz_cancelar(AppState& state);

// matriz_adotar {aba, path, p}: the number of games now in the tab's wheel, or the message.
// Consumes the checked wheel whatever the outcome.
CmdResult<u64> matriz_adotar(AppState& state, u32 aba, const std::string& path, const ParamsDto& p);

}  // namespace korvex
