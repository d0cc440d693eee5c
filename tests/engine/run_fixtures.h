// Helpers for the reduction, annealing and run tests: an engine holding given games, a run
// with its trace of publishes, the proof of a final wheel, and the engine's counters
// recomputed from its games.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/recount.h"
#include "engine/run.h"
#include "wheel_fixtures.h"

namespace korvex::fixtures {

// Everything a publish says except the elapsed time, which no run can repeat.
inline auto comparable(const RunStatus& s) {
    return std::make_tuple(s.best_wheel, s.total, s.best, s.max_total, s.moves, s.moved, s.deleted,
                           s.way, s.uncovered, s.temperature, s.target, s.validated, s.phase);
}

struct RunOutcome {
    RunStatus final;
    std::vector<RunStatus> trace;  // every publish, the final write last
};

// One run on the calling thread; hook (optional) sees every publish and may set the stop.
template <class Hook>
RunOutcome run_traced(RunRequest request, Hook hook) {
    auto shared = std::make_shared<SharedRun>();
    request.shared = shared;
    RunOutcome outcome;
    shared->on_publish = [&](const RunStatus& status) {
        outcome.trace.push_back(status);
        hook(*shared, status);
    };
    run_engine(std::move(request));
    std::lock_guard lock(shared->mutex);
    outcome.final = shared->status;
    return outcome;
}

inline RunOutcome run_traced(RunRequest request) {
    return run_traced(std::move(request), [](SharedRun&, const RunStatus&) {});
}

inline RunRequest request_for(const ParamsDto& p, u64 seed, bool anneal, u64 budget) {
    RunRequest request;
    request.params = p;
    request.tuning.seed = seed;
    request.tuning.budget = budget;
    request.anneal = anneal;
    return request;
}

// A run that says its wheel is complete is proved so from the games alone, and one that
// says it is not is not.
inline void expect_verdict_proved(const ParamsDto& p, const RunStatus& status) {
    ASSERT_TRUE(status.validated.has_value());
    MatrixCheckProgress progress;
    const bool covered =
        recount_coverage(p, status.best_wheel, progress, 1).code == RecountCode::Covered;
    EXPECT_EQ(*status.validated, covered);
    if (p.v < 64) {
        EXPECT_EQ(brute_uncovered(p, status.best_wheel) == 0, covered);
    }
    for (GameMask g : status.best_wheel) {
        EXPECT_EQ(std::popcount(g), static_cast<int>(p.k));
        EXPECT_EQ(g & ~full_mask(p.v), 0u);
    }
    auto canonical = status.best_wheel;
    sort_canonical(canonical);
    EXPECT_EQ(status.best_wheel, canonical);
}

// An engine holding the given games, added in order, with one pass worker.
inline Engine engine_with(const ParamsDto& p, const std::vector<GameMask>& games,
                          u64 seed = 59087) {
    Engine e(p, seed);
    e.pass_workers = 1;
    for (GameMask g : games) e.add_game(g);
    return e;
}

// The engine's counters equal those of a new engine given the same games slot by slot
// (the uncovered list compared as a set).
inline void expect_counters_consistent(const Engine& e) {
    Engine fresh(e.params, 0);
    for (u32 s = 0; s < e.games.size(); ++s) fresh.add_game(e.games[s]);
    for (u32 s = 0; s < e.games.size(); ++s)
        if (!e.active[s]) fresh.remove_game(s);
    EXPECT_EQ(e.count, fresh.count);
    EXPECT_EQ(e.cover, fresh.cover);
    EXPECT_EQ(e.cover_xor, fresh.cover_xor);
    for (u32 s = 0; s < e.games.size(); ++s)
        if (e.active[s]) {
            EXPECT_EQ(e.unique[s], fresh.unique[s]) << "slot " << s;
        }
    auto a = e.uncovered_list;
    auto b = fresh.uncovered_list;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    for (u32 p = 0; p < e.uncovered_list.size(); ++p)
        EXPECT_EQ(e.uncovered_pos[e.uncovered_list[p]], p);
}

}  // namespace korvex::fixtures
