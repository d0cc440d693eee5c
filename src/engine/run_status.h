// What a run publishes (RunStatus), the block a tab shares with its worker (SharedRun)
// and the phase codes.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace korvex {

using Clock = std::chrono::steady_clock;

enum class Phase : u8 {
    Inicio = 0,
    Construindo = 1,
    Reduzindo = 2,
    Annealing = 3,
    Validando = 4,
    Concluido = 5,
    Interrompido = 6,
};

std::string_view phase_text(Phase phase);

// Seconds and nanoseconds, as the time limit and the elapsed time are given.
struct Duration {
    u64 secs = 0;
    u32 nanos = 0;
    friend bool operator==(const Duration&, const Duration&) = default;
    friend auto operator<=>(const Duration&, const Duration&) = default;
};

// A stage whose strides come slowly (an attempt of the annealing can walk millions of
// formations) publishes also when this long has passed since the last publish, so that the
// elapsed time, the phase and the counters shown keep moving.
inline constexpr Duration kPublishEvery{1, 0};

// from .. to, zero when the clock reads earlier than from.
Duration duration_between(Clock::time_point from, Clock::time_point to);

struct RunStatus {
    std::vector<GameMask> best_wheel;
    Duration elapsed;
    u64 total = 0;
    u64 best = 0;
    u64 max_total = 0;
    u64 moves = 0;
    u64 moved = 0;
    u64 deleted = 0;
    u64 way = 0;
    u64 uncovered = 0;
    double temperature = 0.0;
    u64 target = 0;
    std::optional<bool> validated;
    Phase phase = Phase::Inicio;
};

// One per start of a run, held by the tab record and the worker (std::shared_ptr).
struct SharedRun {
    std::mutex mutex;  // guards status
    RunStatus status;
    std::atomic<bool> stop_requested{false};
    // Called under the mutex with the status after every publish of a run and after its
    // final write. Set before the run starts, by tests and tools that need every publish;
    // the tab service leaves it empty.
    std::function<void(const RunStatus&)> on_publish;
};

}  // namespace korvex
