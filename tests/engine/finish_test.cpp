/*
 * Checks how Engine::finish turns an engine's state into the final RunStatus of a SharedRun.
 * engine_with sets fixed counters after adding games, the local finish helper prefills way,
 * temperature and target and returns the status, and expect_counters checks that counters are
 * copied, target is reset to 0, and way and temperature are kept. The cases cover a recorded best
 * wheel, a best wheel that fails the re-count, the current games deciding when nothing was
 * recorded, and the same verdict with 1 or 16 pass workers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::all_games;

// Read as v/k/t/m, the order the other tests print; all_games(8, 3) is the wheel these tests treat
// as complete.
const ParamsDto kParams{8, 3, 2, 3};

// An engine holding the given games, with counters that a run would have left.
Engine engine_with(const std::vector<GameMask>& games) {
    Engine e(kParams, 1);
    e.pass_workers = 3;
    for (GameMask g : games) e.add_game(g);
    // Set after the adds, so a status showing 11, 7 and 5 proves finish copies these counters
    // rather than counting them.
    e.moves = 11;
    e.moved = 7;
    e.deleted = 5;
    return e;
}

// The prefilled 42, 0.25 and 9 let expect_counters tell kept fields from reset ones.
RunStatus finish(Engine& e, Phase final_phase, bool stop_requested = false) {
    SharedRun run;
    run.status.way = 42;
    run.status.temperature = 0.25;
    run.status.target = 9;
    run.stop_requested = stop_requested;
    e.finish(run, final_phase);
    return run.status;
}

void expect_counters(const RunStatus& s, const Engine& e) {
    EXPECT_EQ(s.max_total, e.max_total);
    EXPECT_EQ(s.moves, 11u);
    EXPECT_EQ(s.moved, 7u);
    EXPECT_EQ(s.deleted, 5u);
    EXPECT_EQ(s.target, 0u);
    EXPECT_EQ(s.way, 42u);           // kept
    EXPECT_EQ(s.temperature, 0.25);  // kept
}

TEST(Finish, BestWheelIsValidatedAndPublishedEvenWhenCurrentGamesDiffer) {
    std::vector<GameMask> best = all_games(8, 3);
    sort_canonical(best);
    Engine e = engine_with({0b111});  // current games: incomplete
    e.best_wheel = best;
    // The status reports this size as both total and best, not the single current game.
    e.best = best.size();
    // A stop that arrives during the validation changes nothing.
    RunStatus s = finish(e, Phase::Concluido, true);
    EXPECT_EQ(s.phase, Phase::Concluido);
    EXPECT_EQ(s.validated, true);
    EXPECT_EQ(s.best_wheel, best);
    EXPECT_EQ(s.total, best.size());
    EXPECT_EQ(s.best, best.size());
    EXPECT_EQ(s.uncovered, 0u);
    expect_counters(s, e);
}

// The re-count trusts nothing the engine recorded: a "best" wheel that does not cover
// every formation is published with a false verdict.
TEST(Finish, BestWheelThatDoesNotCoverIsNotValid) {
    Engine e = engine_with({0b111, 0b111000});
    e.best_wheel = {0b111, 0b111000};
    e.best = 2;
    RunStatus s = finish(e, Phase::Interrompido);
    EXPECT_EQ(s.phase, Phase::Interrompido);
    EXPECT_EQ(s.validated, false);
    // The engine's best wheel moves into the status: its last use.
    EXPECT_EQ(s.best_wheel, (std::vector<GameMask>{0b111, 0b111000}));
    EXPECT_EQ(s.total, 2u);
    EXPECT_EQ(s.uncovered, e.uncovered_list.size());
    EXPECT_GT(s.uncovered, 0u);
}

TEST(Finish, WithoutBestWheelTheCurrentGamesDecide) {
    struct Case {
        const char* name;
        std::vector<GameMask> games;
        bool verdict;
    };
    std::vector<GameMask> complete = all_games(8, 3);
    const Case cases[] = {
        {"no game", {}, false},
        {"incomplete", {0b1110000, 0b111, 0b10000001}, false},
        {"complete but never recorded", complete, true},
        {"complete with a repeated game",
         [&] {
             // A repeated game still leaves every formation covered: the verdict stays true while
             // total and best count the repeat.
             auto g = complete;
             g.push_back(g[4]);
             return g;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e = engine_with(c.games);
        RunStatus s = finish(e, Phase::Concluido);
        std::vector<GameMask> sorted = c.games;
        sort_canonical(sorted);
        EXPECT_EQ(s.validated, c.verdict);
        EXPECT_EQ(s.best_wheel, sorted);
        EXPECT_EQ(s.total, c.games.size());
        EXPECT_EQ(s.best, c.games.size());
        // A false verdict reports the engine's own uncovered list size; a true one reports 0.
        EXPECT_EQ(s.uncovered, c.verdict ? 0u : e.uncovered_list.size());
        expect_counters(s, e);
    }
}

TEST(Finish, SameVerdictWithOneOrManyWorkers) {
    for (unsigned workers : {1u, 16u}) {
        Engine e = engine_with(all_games(8, 3));
        e.pass_workers = workers;
        EXPECT_EQ(finish(e, Phase::Concluido).validated, true) << workers;
    }
}

}  // namespace
}  // namespace korvex
