// The reduction against a plain reading of its rule: the same games removed in the same
// order, the same numbers moved, the same draws. The reference scans every formation a
// number's move could lose, one by one from scratch; the engine's reduction finds the
// same targets in its own way.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/run.h"
#include "run_fixtures.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::all_games;
using fixtures::engine_with;
using fixtures::expect_counters_consistent;

// The targets of number c of game g: the outside numbers lying in every formation that g
// covers alone with exactly t numbers, c among them.
GameMask reference_targets(const Engine& e, GameMask g, GameMask c) {
    const ParamsDto& p = e.params;
    const GameMask outside = e.full_mask & ~g;
    GameMask targets = outside;
    const auto b_list = subsets_of(outside, p.m - p.t);
    for (GameMask a : subsets_of(g & ~c, p.t - 1))
        for (GameMask b : b_list) {
            const FormationMask v = c | a | b;
            if (e.cover[rank_combination(e.pascal, v)] != 1) continue;
            targets &= v;
            if (!targets) return 0;
        }
    return targets;
}

void reference_reduce(Engine& e, const RunTuning& tuning) {
    const u64 k = e.params.k;
    e.candidate_mode = true;
    for (u32 s = 0; s < e.games.size(); ++s)
        if (e.active[s] && e.unique[s] == 0) e.candidates.push_back(s);
    u64 tries = 0;
    u64 idle = 0;
    for (;;) {
        while (!e.candidates.empty()) {
            const u32 s = e.candidates.back();
            e.candidates.pop_back();
            if (!e.active[s] || e.unique[s] != 0) continue;
            e.remove_game(s);
            tries = idle = 0;
        }
        if (e.uncovered_list.empty() && e.count < e.best) {
            e.best = e.count;
            e.best_wheel = e.snapshot_sorted();
        }
        if (tries > tuning.reduce_factor * e.count * k || e.count == 0 || idle > 4 * e.count + 16) {
            e.candidate_mode = false;
            e.candidates.clear();
            return;
        }
        const u32 s = random_active_slot(e.rng, e.active);
        const GameMask g = e.games[s];
        for (GameMask untried = g;;) {
            if (untried == 0) {
                ++idle;
                break;
            }
            const GameMask c = e.rng.pick_bit(untried);
            ++e.moves;
            const GameMask targets = reference_targets(e, g, c);
            untried &= ~c;
            if (targets) {
                e.move_number(s, c, e.rng.pick_bit(targets));
                idle = 0;
                break;
            }
        }
        ++tries;
        ++e.iterations;
    }
}

// m - t from 0 to 7 (7 beyond the row tables), on complete wheels (every game) and on
// incomplete random ones, whose moves also cover formations that were uncovered.
TEST(ReduceOrder, SameRemovalsMovesAndDrawsAsThePlainRule) {
    struct Case {
        ParamsDto p;
        bool complete;
        u64 seed;
    };
    const Case cases[] = {
        {{9, 4, 3, 3}, true, 3},   {{9, 4, 2, 2}, false, 4},  {{10, 5, 3, 4}, true, 5},
        {{11, 5, 3, 5}, true, 6},  {{11, 4, 2, 4}, false, 7}, {{12, 5, 2, 5}, true, 8},
        {{12, 6, 3, 7}, true, 9},  {{13, 4, 1, 6}, true, 10}, {{13, 4, 1, 7}, false, 11},
        {{14, 3, 1, 8}, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.v << "/" << c.p.k << "/" << c.p.t << "/" << c.p.m
                                        << (c.complete ? " complete" : " random"));
        const auto wheel =
            c.complete ? all_games(c.p.v, c.p.k) : fixtures::random_wheel(c.p, 3 * c.p.v, c.seed);
        Engine engine = engine_with(c.p, wheel, c.seed);
        Engine reference = engine_with(c.p, wheel, c.seed);
        // Every removal and move shared with a crew of four, however small.
        Engine shared = engine_with(c.p, wheel, c.seed);
        shared.pass_workers = 4;
        shared.crew_from = 1;
        SharedRun run;
        RunTuning tuning;
        tuning.reduce_factor = 4;  // enough fruitless tries to move many numbers, and quick
        EXPECT_TRUE(engine.reduce(run, tuning));
        EXPECT_TRUE(shared.reduce(run, tuning));
        reference_reduce(reference, tuning);

        ASSERT_GT(reference.deleted, 0u);
        ASSERT_GT(reference.moved, 0u);
        // The reduction adds no game, so the free slots are the removed ones in order, and
        // a freed slot keeps the game it held when removed.
        EXPECT_EQ(engine.free_slots, reference.free_slots);
        EXPECT_EQ(engine.games, reference.games);
        EXPECT_EQ(engine.active, reference.active);
        EXPECT_EQ(engine.rng.state, reference.rng.state);
        EXPECT_EQ(engine.moves, reference.moves);
        EXPECT_EQ(engine.moved, reference.moved);
        EXPECT_EQ(engine.iterations, reference.iterations);
        EXPECT_EQ(engine.best, reference.best);
        EXPECT_EQ(engine.best_wheel, reference.best_wheel);
        expect_counters_consistent(engine);

        EXPECT_EQ(shared.free_slots, reference.free_slots);
        EXPECT_EQ(shared.games, reference.games);
        EXPECT_EQ(shared.rng.state, reference.rng.state);
        EXPECT_EQ(shared.moved, reference.moved);
        EXPECT_EQ(shared.best_wheel, reference.best_wheel);
        expect_counters_consistent(shared);
        EXPECT_FALSE(shared.crew) << "the crew ends with the reduction";
    }
}

}  // namespace
}  // namespace korvex
