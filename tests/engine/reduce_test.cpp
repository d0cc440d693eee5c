#include <gtest/gtest.h>

#include "engine/detail/best_record.h"
#include "engine/detail/time_limit.h"
#include "engine/engine.h"
#include "engine/run.h"
#include "run_fixtures.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::all_games;
using fixtures::brute_uncovered;
using fixtures::engine_with;
using fixtures::expect_counters_consistent;

TEST(Reduce, EqualGamesLoseTheLaterSlotFirst) {
    const ParamsDto p{8, 3, 2, 3};
    const GameMask g = 0b111;
    Engine e = engine_with(p, {g, g});
    SharedRun run;
    EXPECT_TRUE(e.reduce(run, RunTuning{}));
    EXPECT_EQ(e.active, (std::vector<u8>{1, 0}));
    EXPECT_EQ(e.free_slots, std::vector<u32>{1});
    EXPECT_EQ(e.deleted, 1u);
    EXPECT_EQ(e.count, 1u);
    expect_counters_consistent(e);
}

// Every game covers its own formation alone and no number can move: the wheel stays as
// it is and the reduction gives up after 4 x count + 17 idle tries.
TEST(Reduce, StuckWheelStopsAfterIdleTries) {
    const ParamsDto p{6, 2, 2, 2};
    const auto wheel = all_games(6, 2);
    Engine e = engine_with(p, wheel);
    SharedRun run;
    EXPECT_TRUE(e.reduce(run, RunTuning{}));
    const u64 tries = 4 * wheel.size() + 17;
    EXPECT_EQ(e.iterations, tries);
    EXPECT_EQ(e.moves, tries * p.k);
    EXPECT_EQ(e.moved, 0u);
    EXPECT_EQ(e.deleted, 0u);
    EXPECT_EQ(e.count, wheel.size());
    EXPECT_EQ(e.best, wheel.size());
    auto canonical = wheel;
    sort_canonical(canonical);
    EXPECT_EQ(e.best_wheel, canonical);
    EXPECT_EQ(run.status.phase, Phase::Reduzindo);
}

// t = 1 (A holds only the empty set), t = m (B holds only the empty set) and the general
// case: a complete wheel stays complete, shrinks, and ends recorded as the best.
TEST(Reduce, CompleteWheelStaysCompleteAndIsRecorded) {
    const ParamsDto cases[] = {
        {7, 3, 1, 3}, {8, 4, 3, 3}, {8, 4, 2, 3}, {9, 4, 3, 4}, {10, 5, 3, 4}};
    for (const ParamsDto& p : cases) {
        SCOPED_TRACE(testing::Message() << p.v << "/" << p.k << "/" << p.t << "/" << p.m);
        const auto wheel = all_games(p.v, p.k);
        Engine e = engine_with(p, wheel);
        SharedRun run;
        EXPECT_TRUE(e.reduce(run, RunTuning{}));
        EXPECT_TRUE(e.uncovered_list.empty());
        EXPECT_LT(e.count, wheel.size());
        EXPECT_EQ(e.best, e.count);  // moves after the last removal keep the size
        EXPECT_EQ(e.best_wheel.size(), e.best);
        EXPECT_EQ(brute_uncovered(p, e.best_wheel), 0u);
        EXPECT_EQ(brute_uncovered(p, e.snapshot_sorted()), 0u);
        EXPECT_FALSE(e.candidate_mode);
        EXPECT_TRUE(e.candidates.empty());
        EXPECT_EQ(e.deleted, wheel.size() - e.count);
        expect_counters_consistent(e);
        EXPECT_EQ(run.status.phase, Phase::Reduzindo);
        EXPECT_EQ(run.status.best, e.best);
    }
}

TEST(Reduce, NeverUncoversAFormation) {
    const ParamsDto p{12, 5, 3, 4};
    Engine e = engine_with(p, fixtures::random_wheel(p, 14, 7));
    const u64 before = e.uncovered_list.size();
    ASSERT_GT(before, 0u);
    SharedRun run;
    e.reduce(run, RunTuning{});
    EXPECT_LE(e.uncovered_list.size(), before);
    EXPECT_EQ(e.best, kU64Max);  // never complete, never recorded
    expect_counters_consistent(e);
}

TEST(Reduce, EmptyEngineStopsAtOnce) {
    Engine e(ParamsDto{}, 1);
    const SplitMix64 rng = e.rng;
    SharedRun run;
    EXPECT_TRUE(e.reduce(run, RunTuning{}));
    EXPECT_EQ(e.rng.state, rng.state);
    EXPECT_EQ(run.status.phase, Phase::Reduzindo);
}

// A stop or a time limit of 0 s is seen at the first multiple of 256 iterations, after
// that stride's publish.
TEST(Reduce, StopAndZeroLimitEndAtTheFirstStride) {
    const ParamsDto p{10, 5, 3, 4};
    for (bool by_stop : {true, false}) {
        SCOPED_TRACE(by_stop ? "stop" : "limit 0 s");
        Engine e = engine_with(p, all_games(p.v, p.k));
        e.iterations = 100;  // shared with the construction: the stride counts from there
        SharedRun run;
        RunTuning tuning;
        if (by_stop) {
            run.stop_requested = true;
        } else {
            tuning.limit_secs = 0;
            tuning.limit_nanos = 0;
        }
        int publishes = 0;
        run.on_publish = [&](const RunStatus& s) {
            ++publishes;
            EXPECT_EQ(s.phase, Phase::Reduzindo);
        };
        EXPECT_FALSE(e.reduce(run, tuning));
        EXPECT_EQ(e.iterations, 256u);
        EXPECT_EQ(publishes, 1);
        EXPECT_EQ(run.status.moves, e.moves);
        EXPECT_TRUE(e.uncovered_list.empty());
    }
}

// Moves and removals between records and sorts, with games moving back and forth and
// repeated games: every settle gives the snapshot of the last record.
TEST(BestRecorder, SettlesToTheSnapshotOfTheLastRecord) {
    const ParamsDto p{9, 3, 2, 3};
    Engine e(p, 5);
    for (GameMask g : fixtures::random_wheel(p, 40, 11)) e.add_game(g);
    e.add_game(e.games[0]);
    BestRecorder recorder(e);
    std::vector<GameMask> expected = e.best_wheel;
    SplitMix64 rng{99};
    for (int step = 0; step < 3000; ++step) {
        const u64 what = rng.below(10);
        if (what < 6) {
            const u32 s = random_active_slot(rng, e.active);
            const GameMask out = rng.pick_bit(e.games[s]);
            const GameMask in = rng.pick_bit(e.full_mask & ~e.games[s]);
            recorder.touched(s);
            e.move_number(s, out, in);
        } else if (what == 6 && e.count > 2) {
            const u32 s = random_active_slot(rng, e.active);
            recorder.touched(s);
            e.remove_game(s);
        } else if (what < 9) {
            recorder.record(e);
            expected = e.snapshot_sorted();
            EXPECT_EQ(e.best, e.count);
        } else {
            recorder.settle(e);
            ASSERT_EQ(e.best_wheel, expected) << "step " << step;
        }
    }
}

TEST(TimeLimit, SecondsAndNanosecondsWithoutOverflow) {
    const auto start = Clock::now();
    RunTuning tuning;
    EXPECT_FALSE(time_limit_reached(start - std::chrono::hours(1), tuning));  // no limit
    tuning.limit_secs = 0;
    tuning.limit_nanos = 0;
    EXPECT_TRUE(time_limit_reached(start, tuning));
    tuning.limit_secs = kU64Max;
    tuning.limit_nanos = 999'999'999;
    EXPECT_FALSE(time_limit_reached(start - std::chrono::hours(1), tuning));
    tuning.limit_nanos = 4'000'000'000;  // carries into the saturated seconds
    EXPECT_EQ(normalized_limit(tuning), (Duration{kU64Max, 0}));
    tuning.limit_secs = 1;
    EXPECT_EQ(normalized_limit(tuning), (Duration{5, 0}));
    tuning.limit_secs = 0;
    tuning.limit_nanos = 500'000'000;
    EXPECT_FALSE(time_limit_reached(start, tuning));
    EXPECT_TRUE(time_limit_reached(start - std::chrono::seconds(1), tuning));
}

}  // namespace
}  // namespace korvex
