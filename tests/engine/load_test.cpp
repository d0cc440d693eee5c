#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/detail/load_plan.h"
#include "engine/engine.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::all_games;
using fixtures::random_wheel;

Engine added_one_by_one(const ParamsDto& p, const std::vector<GameMask>& wheel) {
    Engine e(p, 1);
    for (GameMask g : wheel) e.add_game(g);
    return e;
}

// Every counter as adding the games one by one gives it; the uncovered list holds the
// same formations, and after a load in ascending order.
void expect_same_counters(const Engine& loaded, const Engine& added, bool fresh_load) {
    EXPECT_EQ(loaded.games, added.games);
    EXPECT_EQ(loaded.active, added.active);
    EXPECT_EQ(loaded.free_slots, added.free_slots);
    EXPECT_EQ(loaded.count, added.count);
    EXPECT_EQ(loaded.max_total, added.max_total);
    EXPECT_EQ(loaded.cover, added.cover);
    EXPECT_EQ(loaded.cover_xor, added.cover_xor);
    EXPECT_EQ(loaded.unique, added.unique);
    std::vector<u32> expected = added.uncovered_list;
    std::sort(expected.begin(), expected.end());
    std::vector<u32> got = loaded.uncovered_list;
    if (!fresh_load) std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    for (u32 f = 0; f < loaded.cover.size(); ++f) {
        if (loaded.cover[f] == 0)
            ASSERT_EQ(loaded.uncovered_list.at(loaded.uncovered_pos[f]), f);
        else
            ASSERT_EQ(loaded.uncovered_pos[f], kNotListed);
    }
}

// Small plans make a few games reach what only huge parameters reach with the real one:
// single-game batches, and flushes in the middle of a game.
std::vector<LoadPlan> plans_for(const Engine& e) {
    std::vector<LoadPlan> plans;
    for (unsigned workers : {1u, 3u, 8u}) {
        plans.push_back(plan_load(e.params, workers));
        plans.push_back({workers, 1, 1, 5});
        plans.push_back({workers, 1, 7, 1000});
    }
    return plans;
}

TEST(Load, CountersEqualAddingGamesOneByOne) {
    const ParamsDto params[] = {{15, 6, 4, 5}, {12, 5, 3, 4}, {10, 3, 3, 3}, {14, 4, 1, 4},
                                {9, 5, 2, 6},  {16, 6, 5, 5}, {20, 2, 1, 3}, {64, 2, 1, 2}};
    u64 seed = 100;
    for (const ParamsDto& p : params) {
        for (std::size_t n : {1, 2, 9, 40}) {
            std::vector<GameMask> wheel = random_wheel(p, n, seed++);
            wheel.push_back(wheel.front());  // a repeated game
            const Engine added = added_one_by_one(p, wheel);
            for (const LoadPlan& plan : plans_for(added)) {
                SCOPED_TRACE(testing::Message()
                             << p.v << "/" << p.k << "/" << p.t << "/" << p.m << " n " << n
                             << " workers " << plan.workers << " batch " << plan.batch
                             << " flush at " << plan.flush_at);
                Engine loaded(p, 1);
                load_with_plan(loaded, wheel, plan);
                expect_same_counters(loaded, added, true);
                EXPECT_EQ(loaded.best, added.uncovered_list.empty() ? wheel.size() : kU64Max);
            }
        }
    }
}

TEST(Load, OperationsAfterTheLoadKeepEveryInvariant) {
    const ParamsDto p{15, 6, 4, 5};
    std::vector<GameMask> wheel = random_wheel(p, 30, 5);
    Engine loaded(p, 1);
    loaded.pass_workers = 4;
    loaded.load(wheel);
    Engine added = added_one_by_one(p, wheel);
    std::vector<GameMask> extra = random_wheel(p, 3, 6);
    for (Engine* e : {&loaded, &added}) {
        e->remove_game(3);
        e->remove_game(17);
        e->add_game(extra[0]);
        e->move_number(5, lowest_bit(e->games[5]), lowest_bit(e->full_mask & ~e->games[5]));
        e->add_game(extra[1]);
        e->add_game(extra[2]);
    }
    expect_same_counters(loaded, added, false);
}

TEST(Load, EmptyWheel) {
    const ParamsDto p{15, 6, 4, 5};
    Engine e(p, 1);
    const Clock::time_point before = e.start;
    e.load({});
    EXPECT_EQ(e.count, 0u);
    EXPECT_TRUE(e.games.empty());
    EXPECT_EQ(e.best, kU64Max);
    EXPECT_TRUE(e.best_wheel.empty());
    ASSERT_EQ(e.uncovered_list.size(), 3003u);
    for (u32 f = 0; f < 3003; ++f) {
        EXPECT_EQ(e.uncovered_list[f], f);
        EXPECT_EQ(e.uncovered_pos[f], f);
    }
    EXPECT_GE(e.start, before);
}

// A stop seen during the load, by the workers or (with no game to file) while the lists
// are rebuilt, leaves the engine cut without games and every formation uncovered: the run
// then ends without a result.
TEST(Load, StopLeavesNoGames) {
    const ParamsDto p{15, 6, 4, 5};
    for (std::size_t games : {std::size_t{30}, std::size_t{0}}) {
        SCOPED_TRACE(games);
        Engine e(p, 1);
        SharedRun run;
        run.stop_requested = true;
        e.watch = {&run, nullptr};
        EXPECT_THROW(e.load(random_wheel(p, games, 3)), StageCut);
        EXPECT_TRUE(e.cut_mid_change);
        EXPECT_EQ(e.uncovered_count(), 3003u);
        EXPECT_EQ(e.count, 0u);
        EXPECT_TRUE(e.games.empty());
        EXPECT_TRUE(e.snapshot_sorted().empty());
        EXPECT_TRUE(e.best_wheel.empty());
    }
}

TEST(Load, CompleteWheelBecomesTheBest) {
    const ParamsDto p{8, 3, 2, 3};
    std::vector<GameMask> wheel = all_games(8, 3);
    std::reverse(wheel.begin(), wheel.end());
    Engine e(p, 1);
    e.candidates = {1, 2};
    e.load(wheel);
    EXPECT_TRUE(e.uncovered_list.empty());
    EXPECT_EQ(e.best, wheel.size());
    std::vector<GameMask> sorted = wheel;
    sort_canonical(sorted);
    EXPECT_EQ(e.best_wheel, sorted);
    EXPECT_TRUE(e.candidates.empty());
    EXPECT_EQ(e.max_total, wheel.size());
}

TEST(Load, TwoEqualGamesShareEveryFormation) {
    const ParamsDto p{10, 4, 3, 4};
    const GameMask g = 0b1001010001;
    Engine e(p, 1);
    e.load(std::vector<GameMask>{g, g});
    u64 covered = 0;
    for (u32 f = 0; f < e.cover.size(); ++f) {
        if (e.cover[f] == 0) continue;
        ++covered;
        EXPECT_EQ(e.cover[f], 2);
        EXPECT_EQ(e.cover_xor[f], 0u ^ 1u);
    }
    EXPECT_EQ(covered, e.covered_formations(g).size());
    EXPECT_EQ(e.unique, (std::vector<u32>{0, 0}));
}

TEST(Load, Refusals) {
    const ParamsDto p{15, 6, 4, 5};
    {
        Engine e(p, 1);
        e.add_game(0b111111);
        try {
            e.load(std::vector<GameMask>{0b1111110});
            FAIL() << "loaded into an engine with games";
        } catch (const InternalError& err) {
            EXPECT_STREQ(err.what(), "load so em motor vazio");
        }
    }
    for (GameMask bad : {GameMask{0b11111}, GameMask{0b1111111}, (u64{1} << 15) | 0b11111}) {
        Engine e(p, 1);
        EXPECT_THROW(e.load(std::vector<GameMask>{0b111111, bad}), InternalError) << bad;
        EXPECT_EQ(e.count, 0u);
    }
    // 65,536 copies of one game would wrap a 16-bit counter back to "uncovered".
    Engine e({8, 2, 2, 2}, 1);
    EXPECT_THROW(e.load(std::vector<GameMask>(65'536, 0b11)), InternalError);
}

TEST(Load, PlanFollowsTheEntryBudget) {
    struct Case {
        ParamsDto p;
        unsigned workers;
        u64 cov;
        u64 batch;
    };
    const Case cases[] = {
        // 4,000,000 entries per worker over 141 formations per game.
        {{15, 6, 4, 5}, 8, 141, 28'368},
        // t = k = m: one formation per game, capped by the 16-bit position.
        {{15, 6, 6, 6}, 1, 1, 65'536},
        // More formations per game than a worker may hold: one game per batch.
        {{60, 6, 1, 6}, 16, 50'063'860 - 25'827'165, 1},
    };
    for (const Case& c : cases) {
        LoadPlan plan = plan_load(c.p, c.workers);
        EXPECT_EQ(plan.workers, c.workers);
        EXPECT_EQ(plan.covered_per_game, c.cov);
        EXPECT_EQ(plan.batch, c.batch);
        EXPECT_EQ(plan.flush_at, kLoadEntryBudget / c.workers);
    }
}

}  // namespace
}  // namespace korvex
