// The per-tab commands on parameters, options and wheels. Each looks its tab up, then
// holds the tab's lock for its whole body; none polls the run, so they see the status the
// tab watcher copied last. The JSON forms of the answers are in service/tab_snapshot.h
// (snapshot, preview) and service/samples_json.h.
#pragma once

#include <ctime>
#include <vector>

#include "engine/params.h"
#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/tab_service.h"
#include "service/tab_snapshot.h"

namespace korvex {

inline constexpr const char* kStopBeforeParamsText = "Pare o cálculo antes de mudar os parâmetros.";
inline constexpr const char* kNoPreviousParamsText = "Nenhum parâmetro anterior.";
inline constexpr const char* kNothingToClearText = "Nada para limpar agora.";
inline constexpr const char* kGenerateFirstText = "Gere um fechamento primeiro (F9 ou F8).";
inline constexpr const char* kNothingMarkedText = "Nenhum fechamento marcado.";

// What a change of parameters and `clear` throw away: both wheels, the run's results and
// samples, the mode of the last start and the exported and imported flags. Parameters,
// previous parameters and options stay.
void reset_run_state(TabService& tab);

CmdResult<TabSnapshot> snapshot(AppState& state, u32 aba);
CmdResult<std::vector<Sample>> samples(AppState& state, u32 aba);
// Invalid parameters are not a failure: the preview carries the message.
Preview preview_params(const ParamsDto& p);
CmdResult<Unit> set_params(AppState& state, u32 aba, const ParamsDto& p);
CmdResult<Unit> swap_params(AppState& state, u32 aba);
// Allowed while running; the run keeps the seed and limit it started with.
CmdResult<Unit> set_options(AppState& state, u32 aba, const Options& o);
// A seed below 1,000,000 from the wall clock, stored in the tab's options and answered.
CmdResult<u64> new_seed(AppState& state, u32 aba);
CmdResult<Unit> clear(AppState& state, u32 aba);
// The number of games marked.
CmdResult<u64> mark(AppState& state, u32 aba);
// The number of games restored.
CmdResult<u64> restore(AppState& state, u32 aba);

// Nanoseconds since 1970 of a CLOCK_REALTIME reading, reckoned in the clock's 100 ns
// ticks as the seed has always been: 1 before 1970, wrapping in 64 bits far ahead.
u64 seed_clock_ns(const timespec& now);
// (ns XOR ns >> 17) mod 1,000,000.
u64 seed_from_clock_ns(u64 ns);

}  // namespace korvex
