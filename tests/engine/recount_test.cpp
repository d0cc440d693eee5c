#include "engine/recount.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/primitives.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::all_games;
using fixtures::brute_uncovered;
using fixtures::random_wheel;

struct Outcome {
    RecountResult result;
    u64 done;
    u64 total;
};

Outcome recount(const ParamsDto& p, const std::vector<GameMask>& games, unsigned workers) {
    MatrixCheckProgress progress;
    RecountResult r = recount_coverage(p, games, progress, workers);
    return {r, progress.done.load(), progress.total.load()};
}

u64 formations(const ParamsDto& p) {
    return PascalTable()(p.v, p.m);
}

// The pass shows in total: formations for the scan, games for the marking.
TEST(Recount, VerdictsAndTheirPass) {
    std::vector<GameMask> one_game = {0b111111};
    std::vector<GameMask> pairs_but_one = all_games(6, 2);
    pairs_but_one.pop_back();
    std::vector<GameMask> all_64_singles;
    for (u32 i = 0; i < 64; ++i) all_64_singles.push_back(u64{1} << i);

    struct Case {
        const char* name;
        ParamsDto p;
        std::vector<GameMask> games;
        RecountCode code;
        u64 uncovered;
        u64 total;  // formations: scan; games: marking
    };
    const Case cases[] = {
        {"empty wheel", {15, 6, 4, 5}, {}, RecountCode::Uncovered, 3003, 0},
        {"full wheel, scan", {10, 5, 3, 4}, all_games(10, 5), RecountCode::Covered, 0, 210},
        {"one game, marking", {15, 6, 4, 5}, one_game, RecountCode::Uncovered, 3003 - 141, 1},
        {"one formation missed", {6, 2, 2, 2}, pairs_but_one, RecountCode::Uncovered, 1, 14},
        {"v = 64, scan", {64, 1, 1, 63}, all_64_singles, RecountCode::Covered, 0, 64},
        {"v = 64, marking", {64, 1, 1, 63}, {u64{1} << 5}, RecountCode::Uncovered, 1, 1},
        {"v = 64, top number only", {64, 1, 1, 63}, {u64{1} << 63}, RecountCode::Uncovered, 1, 1},
    };
    for (const Case& c : cases) {
        for (unsigned workers : {1u, 16u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            Outcome o = recount(c.p, c.games, workers);
            EXPECT_EQ(o.result.code, c.code);
            if (c.code == RecountCode::Uncovered) {
                EXPECT_EQ(o.result.uncovered, c.uncovered);
            }
            EXPECT_EQ(o.total, c.total);
            EXPECT_EQ(o.done, o.total);  // a pass that runs to its end claims everything
        }
    }
}

// Random wheels against a brute-force count; whichever pass the cost rule picks, and
// however many workers share it, the verdict is the same.
TEST(Recount, AgreesWithBruteForceOnRandomWheels) {
    const ParamsDto params[] = {{12, 5, 3, 4}, {10, 3, 3, 3}, {14, 4, 1, 4},
                                {9, 5, 2, 6},  {16, 6, 5, 5}, {11, 4, 2, 2},
                                {13, 7, 4, 7}, {12, 3, 1, 8}, {15, 2, 1, 9}};
    u64 seed = 1;
    int scans = 0, marks = 0;
    for (const ParamsDto& p : params) {
        for (std::size_t n : {1, 3, 10, 40, 150}) {
            std::vector<GameMask> games = random_wheel(p, n, seed++);
            const u64 expected = brute_uncovered(p, games);
            for (unsigned workers : {1u, 3u, 16u}) {
                SCOPED_TRACE(testing::Message() << p.v << "/" << p.k << "/" << p.t << "/" << p.m
                                                << " n " << n << " workers " << workers);
                Outcome o = recount(p, games, workers);
                if (o.total == n && n != formations(p)) {
                    ++marks;
                    ASSERT_EQ(o.result.code,
                              expected == 0 ? RecountCode::Covered : RecountCode::Uncovered);
                    if (expected != 0) {
                        EXPECT_EQ(o.result.uncovered, expected);
                    }
                } else {
                    ++scans;
                    ASSERT_EQ(o.result.code,
                              expected == 0 ? RecountCode::Covered : RecountCode::NotCovered);
                }
            }
        }
    }
    EXPECT_GT(scans, 0);
    EXPECT_GT(marks, 0);
}

TEST(Recount, ScanStopsAtTheFirstUncoveredFormation) {
    // Forty games inside the numbers 1 to 12 leave formations with six numbers of 13 to 20
    // uncovered; the only worker stops at its first one, before the end of the pass.
    const ParamsDto p{20, 10, 5, 10};
    std::vector<GameMask> games = random_wheel({12, 10, 5, 10}, 40, 7);
    Outcome o = recount(p, games, 1);
    EXPECT_EQ(o.result.code, RecountCode::NotCovered);
    EXPECT_EQ(o.total, formations(p));
    EXPECT_LT(o.done, o.total);
    EXPECT_EQ(o.done % 4096, 0u);
}

TEST(Recount, CancelBeforeTheFirstStrideWinsOverAnyVerdict) {
    struct Case {
        ParamsDto p;
        std::vector<GameMask> games;
    };
    const Case cases[] = {
        {{10, 5, 3, 4}, all_games(10, 5)},                        // scan, would be Covered
        {{20, 10, 5, 10}, random_wheel({12, 10, 5, 10}, 40, 7)},  // scan, would find one
        {{15, 6, 4, 5}, all_games(15, 6)},                        // marking, all marked
        {{15, 6, 4, 5}, {0b111111}},                              // marking, uncovered
    };
    for (const Case& c : cases) {
        MatrixCheckProgress progress;
        progress.cancel = true;
        RecountResult r = recount_coverage(c.p, c.games, progress, 4);
        EXPECT_EQ(r.code, RecountCode::Cancelled);
        EXPECT_EQ(progress.done.load(), 0u);
        EXPECT_GT(progress.total.load(), 0u);
        EXPECT_TRUE(progress.cancel.load());  // never cleared by the re-count
    }
}

// A cancel from another thread while the workers run: they stop at their next stride.
TEST(Recount, CancelMidPass) {
    struct Case {
        ParamsDto p;
        std::size_t games;
    };
    // Marking of 20,000 games of 60/6/4/6 (over 400 million pairs), and a scan of 600
    // games of 30 numbers over 50 million formations: far longer than the moment it takes
    // to cancel them.
    const Case cases[] = {{{60, 6, 4, 6}, 20'000}, {{60, 30, 2, 6}, 600}};
    for (const Case& c : cases) {
        std::vector<GameMask> games = random_wheel(c.p, c.games, 11);
        MatrixCheckProgress progress;
        RecountResult result;
        std::thread pass([&] { result = recount_coverage(c.p, games, progress, 2); });
        while (progress.done.load() == 0) std::this_thread::yield();
        progress.cancel = true;
        pass.join();
        EXPECT_EQ(result.code, RecountCode::Cancelled);
        EXPECT_GT(progress.done.load(), 0u);
        EXPECT_LT(progress.done.load(), progress.total.load());
    }
}

TEST(Recount, RefusesGamesOutsideTheParameters) {
    MatrixCheckProgress progress;
    const ParamsDto p{15, 6, 4, 5};
    EXPECT_THROW(recount_coverage(p, std::vector<GameMask>{0b111111 | (u64{1} << 15)}, progress),
                 InternalError);
    EXPECT_THROW(recount_coverage(p, std::vector<GameMask>{0b11111}, progress), InternalError);
    EXPECT_THROW(recount_coverage(p, std::vector<GameMask>{0b1111111}, progress), InternalError);
}

}  // namespace
}  // namespace korvex
