#include <mutex>

#include "engine/engine.h"
#include "engine/recount.h"

namespace korvex {

void Engine::finish(SharedRun& run, Phase final_phase) {
    {
        std::lock_guard lock(run.mutex);
        run.status.phase = Phase::Validando;
    }

    // The last use of the engine's best wheel: it moves into the status instead of being
    // copied, so a large wheel is not held three times (engine, status, result) at the end.
    const bool from_active = best_wheel.empty();
    std::vector<GameMask> wheel = from_active ? snapshot_sorted() : std::move(best_wheel);

    // The engine's own counters already condemn an incomplete set of current games; a
    // wheel it calls complete is re-counted from scratch before anyone is told so.
    bool verdict = false;
    if (!(from_active && (uncovered_count() != 0 || wheel.empty()))) {
        MatrixCheckProgress progress;  // private: no one can cancel the validation
        verdict =
            recount_coverage(params, wheel, progress, pass_workers).code == RecountCode::Covered;
    }

    const Clock::time_point now = Clock::now();
    std::lock_guard lock(run.mutex);
    RunStatus& s = run.status;
    s.phase = final_phase;
    s.total = s.best = wheel.size();
    s.max_total = max_total;
    s.moves = moves;
    s.moved = moved;
    s.deleted = deleted;
    s.target = 0;
    s.uncovered = verdict ? 0 : uncovered_count();
    s.elapsed = duration_between(start, now);
    s.validated = verdict;
    s.best_wheel = std::move(wheel);
}

}  // namespace korvex
