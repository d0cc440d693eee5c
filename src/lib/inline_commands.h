// The small commands the dispatcher runs itself: opening tabs, stop, progress polls,
// the version, and the system readings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/arg_decode.h"
#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/hits.h"  // hits_progress

namespace korvex {

inline constexpr const char* kAppVersion = "1.3.1";

// Replaces every tab by the saved ones (one default tab when there are none), unless a
// tab runs: then nothing changes and the open ids are answered, ascending. The guarantee
// reports of the replaced tabs are cancelled.
std::vector<u32> abrir_abas(AppState& st, const std::vector<SessaoAba>& abas);

// A new tab with the parameters and options of `base` when it is open, else a default one.
u32 nova_aba(AppState& st, std::optional<u32> base);

// Sets the stop flag of the tab's current run block; waits for nothing.
CmdResult<Unit> stop(AppState& st, u32 aba);

CmdResult<bool> clear_needs_confirm(AppState& st, u32 aba);

// Progress of the matrix check, 0 to 1.
double matriz_progresso(AppState& st);

// The replies of maquina and leitura_sistema as JSON text.
std::string maquina(AppState& st);
std::string leitura_sistema(AppState& st);

}  // namespace korvex
