#include <gtest/gtest.h>

#include "engine/detail/insert_rank.h"
#include "engine/detail/steer_columns.h"
#include "engine/engine.h"
#include "engine/run.h"
#include "run_fixtures.h"
#include "support/games.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::brute_uncovered;
using fixtures::engine_with;
using fixtures::expect_counters_consistent;
using fixtures::game;

RunTuning tuning_with_budget(u64 budget) {
    RunTuning tuning;
    tuning.budget = budget;
    return tuning;
}

TEST(InsertRank, EqualsTheColexRankOfTheUnion) {
    PascalTable pascal;
    SplitMix64 rng{12345};
    InsertRank ranks;
    for (int trial = 0; trial < 20000; ++trial) {
        const u32 extra = static_cast<u32>(rng.below(InsertRank::kMaxExtra + 1));
        const GameMask x = random_game(rng, 64, static_cast<u32>(rng.below(61)));
        GameMask b = 0;
        while (static_cast<u32>(std::popcount(b)) < extra) b |= rng.pick_bit(~(x | b));
        ranks.set(pascal, x, extra);
        u64 got = 0;
        switch (extra) {
            case 0:
                got = ranks.rank<0>(b);
                break;
            case 1:
                got = ranks.rank<1>(b);
                break;
            case 2:
                got = ranks.rank<2>(b);
                break;
            default:
                got = ranks.rank<3>(b);
                break;
        }
        ASSERT_EQ(got, rank_combination(pascal, x | b)) << std::hex << x << " " << b;
    }
}

// The steered slot made one slot at a time: every tie with the largest overlap so far
// costs a draw, and a larger overlap takes its slot without one.
u32 steered_slot_one_by_one(const std::vector<GameMask>& games, const std::vector<u8>& active,
                            FormationMask formation, SplitMix64& rng) {
    int largest = 0;
    u64 reservoir = 0;
    u32 chosen = 0;
    for (u32 slot = 0; slot < games.size(); ++slot) {
        if (!active[slot]) continue;
        const int overlap = std::popcount(games[slot] & formation);
        if (overlap > largest) {
            largest = overlap;
            chosen = slot;
            reservoir = 1;
        } else if (overlap == largest && rng.below(++reservoir) == 0) {
            chosen = slot;
        }
    }
    return chosen;
}

// Wheels with free slots, across the 64-slot words, with many ties, with formations that
// share no number with any game and with formations as large as the games.
TEST(SteeredSlot, ColumnsMakeTheDrawsAndChoiceOfTheRuleOneSlotAtATime) {
    struct Case {
        u32 v, k, m, slots;
    };
    const Case cases[] = {{8, 3, 2, 5},     {15, 6, 5, 46},    {15, 6, 5, 64},   {15, 6, 5, 65},
                          {20, 6, 6, 130},  {12, 6, 12, 40},   {64, 10, 7, 200}, {10, 2, 2, 300},
                          {40, 20, 33, 70}, {64, 40, 63, 129}, {5, 1, 1, 3}};
    SplitMix64 draw{2024};
    for (const Case& c : cases) {
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<GameMask> games(c.slots);
            std::vector<u8> active(c.slots);
            for (u32 s = 0; s < c.slots; ++s) {
                games[s] = random_game(draw, c.v, c.k);
                active[s] = draw.below(5) != 0;
            }
            active[draw.below(c.slots)] = 1;
            // Now and then a formation outside every game: all active slots tie at 0.
            GameMask formation = random_game(draw, c.v, c.m);
            if (trial % 7 == 0 && c.v >= c.k + c.m) {
                GameMask used = 0;
                for (u32 s = 0; s < c.slots; ++s) used |= active[s] ? games[s] : 0;
                const GameMask free_numbers = full_mask(c.v) & ~used;
                if (static_cast<u32>(std::popcount(free_numbers)) >= c.m)
                    formation = subsets_of(free_numbers, c.m).front();
            }
            SteerColumns columns;
            columns.build(games, active, c.v, c.m);
            SplitMix64 fast{draw.next_u64()};
            SplitMix64 plain = fast;
            const u32 got = steered_slot(columns, formation, fast);
            const u32 expected = steered_slot_one_by_one(games, active, formation, plain);
            ASSERT_EQ(got, expected) << c.v << " " << c.k << " " << c.m << " " << c.slots;
            ASSERT_EQ(fast.state, plain.state) << c.v << " " << c.k << " " << c.m << " " << c.slots;
        }
    }
}

// Columns kept up to date move by move and removal by removal equal columns built anew.
TEST(SteeredSlot, ColumnsFollowMovesAndRemovals) {
    const ParamsDto p{20, 6, 4, 6};
    std::vector<GameMask> games = fixtures::random_wheel(p, 70, 5);
    std::vector<u8> active(games.size(), 1);
    SteerColumns kept;
    kept.build(games, active, p.v, p.m);
    SplitMix64 rng{77};
    for (int step = 0; step < 400; ++step) {
        const u32 s = random_active_slot(rng, active);
        if (step % 50 == 49) {
            kept.free_slot(s, games[s]);
            active[s] = 0;
        } else {
            const GameMask out = rng.pick_bit(games[s]);
            const GameMask in = rng.pick_bit(full_mask(p.v) & ~games[s]);
            kept.move_number(s, out, in);
            games[s] = (games[s] & ~out) | in;
        }
        SteerColumns fresh;
        fresh.build(games, active, p.v, p.m);
        ASSERT_EQ(kept.active, fresh.active) << step;
        ASSERT_EQ(kept.holds, fresh.holds) << step;
    }
}

TEST(Anneal, CompleteOneGameWheelEndsWithoutAMove) {
    const ParamsDto p{5, 4, 1, 2};
    Engine e = engine_with(p, {game({1, 2, 3, 4})});
    const u64 state = e.rng.state;
    SharedRun run;
    EXPECT_TRUE(e.anneal(run, RunTuning{}));
    EXPECT_EQ(e.moves, 0u);
    EXPECT_EQ(e.rng.state, state);
    EXPECT_EQ(e.best, 1u);
    EXPECT_EQ(e.best_wheel, std::vector<GameMask>{game({1, 2, 3, 4})});
}

// A complete wheel on entry is recorded, and its first game among those covering the
// fewest formations alone is removed at once.
TEST(Anneal, CompleteWheelOnEntryLosesItsLeastUniqueGame) {
    const ParamsDto p{6, 3, 1, 4};
    Engine e = engine_with(p, {game({1, 2, 3}), game({4, 5, 6})});
    SharedRun run;
    EXPECT_TRUE(e.anneal(run, RunTuning{}));
    EXPECT_EQ(e.deleted, 1u);
    EXPECT_EQ(e.active, (std::vector<u8>{0, 1}));
    EXPECT_EQ(e.best, 1u);
    EXPECT_EQ(e.best_wheel, std::vector<GameMask>{game({4, 5, 6})});
    EXPECT_EQ(e.moves, 0u);
}

// Without a limit a stage that cannot complete (12 games, lower bound 22) ends after
// three rounds of budget attempts; every attempt is evaluated since its formation is
// uncovered.
TEST(Anneal, ThreeFruitlessRoundsEndTheRun) {
    const ParamsDto p{15, 6, 4, 5};
    Engine e = engine_with(p, fixtures::random_wheel(p, 12, 3));
    SharedRun run;
    EXPECT_TRUE(e.anneal(run, tuning_with_budget(100)));
    EXPECT_EQ(e.moves, 300u);
    EXPECT_EQ(e.iterations, 300u);
    EXPECT_EQ(e.best, kU64Max);
    EXPECT_GT(e.moved, 0u);
    expect_counters_consistent(e);
}

// With a limit the round count never ends the annealing: rounds of 10 attempts go on to
// the first stride, where the 0 s limit ends it.
TEST(Anneal, WithALimitOnlyTheLimitEndsIt) {
    const ParamsDto p{15, 6, 4, 5};
    Engine e = engine_with(p, fixtures::random_wheel(p, 12, 3));
    SharedRun run;
    RunTuning tuning = tuning_with_budget(10);
    tuning.limit_secs = 0;
    tuning.limit_nanos = 0;
    EXPECT_FALSE(e.anneal(run, tuning));
    EXPECT_EQ(e.iterations, 2048u);
    EXPECT_EQ(run.status.phase, Phase::Annealing);
}

TEST(Anneal, StopEndsItAtTheFirstStride) {
    const ParamsDto p{15, 6, 4, 5};
    Engine e = engine_with(p, fixtures::random_wheel(p, 12, 3));
    SharedRun run;
    run.stop_requested = true;
    RunTuning tuning;
    EXPECT_FALSE(e.anneal(run, tuning));
    EXPECT_EQ(e.iterations, 2048u);
    double temperature = tuning.t0;
    for (int i = 0; i < 2048; ++i) temperature *= tuning.cooling;
    EXPECT_EQ(run.status.phase, Phase::Annealing);
    EXPECT_EQ(run.status.temperature, temperature);
    EXPECT_EQ(run.status.target, 12u);
    EXPECT_EQ(run.status.moves, 2048u);
    expect_counters_consistent(e);
}

// From the full wheel the stages remove game after game; the best wheel is complete and
// the counters stay exact through every move and removal.
TEST(Anneal, ShrinksACompleteWheel) {
    const ParamsDto cases[] = {{8, 4, 2, 3}, {9, 4, 3, 3}, {10, 4, 2, 4}};
    for (const ParamsDto& p : cases) {
        SCOPED_TRACE(testing::Message() << p.v << "/" << p.k << "/" << p.t << "/" << p.m);
        const auto wheel = fixtures::all_games(p.v, p.k);
        Engine e = engine_with(p, wheel);
        SharedRun run;
        EXPECT_TRUE(e.anneal(run, tuning_with_budget(2000)));
        EXPECT_LT(e.best, wheel.size());
        EXPECT_EQ(e.best_wheel.size(), e.best);
        EXPECT_EQ(brute_uncovered(p, e.best_wheel), 0u);
        expect_counters_consistent(e);
    }
}

// Strides that come slowly (attempts that walk many formations) are not waited for: a look
// at the watch that finds publish_every gone since the last publish publishes between two
// attempts. The draws and the moves stay the same.
TEST(Anneal, PublishesBetweenStridesWhenTheyComeSlowly) {
    const ParamsDto p{15, 6, 4, 5};
    const auto wheel = fixtures::random_wheel(p, 12, 3);
    Engine plain = engine_with(p, wheel);
    Engine watched = engine_with(p, wheel);
    watched.publish_every = {};  // every look finds the time gone
    watched.look_stride = 64;    // and looks come every 64 formations counted
    watched.next_look = watched.work + watched.look_stride;
    SharedRun plain_run;
    SharedRun watched_run;
    std::vector<RunStatus> published;
    watched_run.on_publish = [&](const RunStatus& s) { published.push_back(s); };
    // Three rounds of 300 attempts, fewer than one stride, on a wheel that never completes.
    EXPECT_TRUE(plain.anneal(plain_run, tuning_with_budget(300)));
    EXPECT_TRUE(watched.anneal(watched_run, tuning_with_budget(300)));
    EXPECT_EQ(plain_run.status.phase, Phase::Inicio);  // no stride, no publish
    ASSERT_GE(published.size(), 2u);
    EXPECT_LE(published.back().moves, 900u);
    for (std::size_t i = 0; i < published.size(); ++i) {
        EXPECT_EQ(published[i].phase, Phase::Annealing);
        EXPECT_EQ(published[i].target, 12u);
        if (i > 0) {
            EXPECT_GT(published[i].moves, published[i - 1].moves);
        }
    }
    EXPECT_EQ(watched.games, plain.games);
    EXPECT_EQ(watched.rng.state, plain.rng.state);
    EXPECT_EQ(std::tie(watched.moves, watched.moved, watched.iterations),
              std::tie(plain.moves, plain.moved, plain.iterations));
    expect_counters_consistent(watched);
}

TEST(Anneal, EmptyWheelIsNeverDrawnFrom) {
    Engine e(ParamsDto{}, 1);
    const u64 state = e.rng.state;
    SharedRun run;
    EXPECT_TRUE(e.anneal(run, RunTuning{}));
    EXPECT_EQ(e.rng.state, state);
    EXPECT_EQ(e.moves, 0u);
}

}  // namespace
}  // namespace korvex
