/*
 * Turns a phase code into the text shown for it, and measures the time between two clock readings
 * as whole seconds plus leftover nanoseconds.
 */
#include "engine/run_status.h"

namespace korvex {

std::string_view phase_text(Phase phase) {
    switch (phase) {
        case Phase::Inicio: return "Início";
        case Phase::Construindo: return "Construindo";
        case Phase::Reduzindo: return "Reduzindo";
        case Phase::Annealing: return "Annealing";
        case Phase::Validando: return "Validando";
        case Phase::Concluido: return "Concluído";
        case Phase::Interrompido: return "Interrompido";
    }
    internal_error("fase desconhecida");
}

Duration duration_between(Clock::time_point from, Clock::time_point to) {
    if (to <= from) return {};
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // For example, 2,500,000,000 ns splits into 2 seconds and 500,000,000 nanoseconds.
    return {static_cast<u64>(ns / 1'000'000'000), static_cast<u32>(ns % 1'000'000'000)};
}

}  // namespace korvex
