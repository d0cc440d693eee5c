#include <gtest/gtest.h>

#include <cmath>

#include "engine/detail/formation_walk.h"
#include "engine/run.h"
#include "run_fixtures.h"
#include "support/games.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::comparable;
using fixtures::expect_verdict_proved;
using fixtures::game;
using fixtures::request_for;
using fixtures::run_traced;
using fixtures::RunOutcome;

void expect_same_run(const RunOutcome& a, const RunOutcome& b) {
    EXPECT_EQ(comparable(a.final), comparable(b.final));
    ASSERT_EQ(a.trace.size(), b.trace.size());
    for (std::size_t i = 0; i < a.trace.size(); ++i)
        EXPECT_EQ(comparable(a.trace[i]), comparable(b.trace[i])) << "publish " << i;
}

// The publishes of the engine's stages, without the final write.
std::vector<RunStatus> stage_publishes(const RunOutcome& run, Phase phase) {
    std::vector<RunStatus> out;
    for (std::size_t i = 0; i + 1 < run.trace.size(); ++i)
        if (run.trace[i].phase == phase) out.push_back(run.trace[i]);
    return out;
}

// The construction's walk visits exactly the sets of Gosper's walk, in its order, up to
// the last subset of 64 numbers, and stops when asked to.
TEST(FormationWalk, FollowsGospersOrder) {
    const std::pair<u32, u32> cases[] = {{3, 1},  {5, 2},  {9, 4},   {10, 9}, {64, 1},
                                         {64, 2}, {64, 3}, {64, 62}, {64, 63}};
    for (auto [v, m] : cases) {
        std::vector<u64> expected;
        for (u128 c = (u128{1} << m) - 1; (c >> v) == 0; c = next_combination(c))
            expected.push_back(static_cast<u64>(c));
        std::vector<u64> walked;
        EXPECT_TRUE(walk_formations(v, m, [&](u64 f) {
            walked.push_back(f);
            return true;
        }));
        EXPECT_EQ(walked, expected) << v << "/" << m;
    }
    int visits = 0;
    EXPECT_FALSE(walk_formations(9, 4, [&](u64) { return ++visits < 10; }));
    EXPECT_EQ(visits, 10);
}

TEST(Budget, FollowsTheTimeLimit) {
    struct Case {
        u64 secs;
        u32 nanos;
        u64 budget;
    };
    const Case cases[] = {{0, 0, 2'000'000},           {0, 500'000'000, 2'000'000},
                          {4, 0, 2'000'000},           {30, 0, 15'000'000},
                          {40, 0, 20'000'000},         {120, 0, 20'000'000},
                          {10, 500'000'000, 5'250'000}};
    for (const Case& c : cases) {
        RunTuning tuning;
        tuning.limit_secs = c.secs;
        tuning.limit_nanos = c.nanos;
        fit_budget_to_limit(tuning);
        EXPECT_EQ(tuning.budget, c.budget) << c.secs << "." << c.nanos;
        EXPECT_EQ(tuning.cooling, std::exp(-10.0 / static_cast<double>(c.budget)));
    }
}

TEST(Budget, KeptWithoutALimitOrWhenNotStandard) {
    RunTuning none;
    fit_budget_to_limit(none);
    EXPECT_EQ(none.budget, 20'000'000u);
    EXPECT_EQ(std::bit_cast<u64>(none.cooling), 0x3FEFFFFEF39085F5u);

    RunTuning custom;
    custom.budget = 1000;
    custom.limit_secs = 30;
    custom.limit_nanos = 0;
    fit_budget_to_limit(custom);
    EXPECT_EQ(custom.budget, 1000u);
    EXPECT_EQ(custom.cooling, 0.9999995);
}

// The same request gives the same run, publish by publish, with one pass worker or many.
TEST(Run, DeterministicWhateverTheWorkers) {
    const ParamsDto p{15, 6, 4, 5};
    RunRequest request = request_for(p, 59087, true, 3000);
    request.pass_workers = 1;
    const RunOutcome first = run_traced(request);
    const RunOutcome again = run_traced(request);
    request.pass_workers = 8;
    const RunOutcome many = run_traced(request);
    expect_same_run(first, again);
    expect_same_run(first, many);
    EXPECT_EQ(first.final.phase, Phase::Concluido);
    EXPECT_EQ(*first.final.validated, true);
    expect_verdict_proved(p, first.final);
}

TEST(Run, ConstructionWalksEveryFormationOnce) {
    const ParamsDto p{15, 6, 4, 5};
    const RunOutcome run = run_traced(request_for(p, 59087, false, 3000));
    const auto built = stage_publishes(run, Phase::Construindo);
    ASSERT_EQ(built.size(), 1u);  // 3,003 formations: no stride, one publish at the end
    EXPECT_EQ(built[0].way, 3003u);
    EXPECT_EQ(built[0].uncovered, 0u);
    EXPECT_EQ(built[0].best, built[0].total);
    EXPECT_EQ(run.final.phase, Phase::Concluido);
    EXPECT_LE(run.final.best, built[0].best);
    expect_verdict_proved(p, run.final);
}

// A stop before the first construction stride ends the run there with the current,
// incomplete games, which the validation condemns.
TEST(Run, StopAtTheConstructionStride) {
    const ParamsDto p{20, 6, 4, 6};
    const RunOutcome run =
        run_traced(request_for(p, 59087, true, 3000),
                   [](SharedRun& shared, const RunStatus&) { shared.stop_requested = true; });
    ASSERT_EQ(run.trace.size(), 2u);
    EXPECT_EQ(run.trace[0].phase, Phase::Construindo);
    EXPECT_EQ(run.trace[0].way, 4096u);
    EXPECT_EQ(run.final.phase, Phase::Interrompido);
    EXPECT_EQ(run.final.validated, false);
    EXPECT_EQ(run.final.total, run.trace[0].total);
    EXPECT_GT(run.final.uncovered, 0u);
    // The construction keeps only the number of uncovered formations: it is exact at the
    // stride and at the end.
    const u64 uncovered = fixtures::brute_uncovered(p, run.final.best_wheel);
    EXPECT_EQ(run.trace[0].uncovered, uncovered);
    EXPECT_EQ(run.final.uncovered, uncovered);
    expect_verdict_proved(p, run.final);
}

// A stop that arrives as a stage publishes is seen right after that publish: the
// construction's last one hands it to the reduction's first stride, the annealing's
// first stride ends the annealing. The best complete wheel so far is kept.
TEST(Run, StopAtTheReductionAndAnnealingStrides) {
    const ParamsDto p{15, 6, 4, 5};
    for (Phase stop_at : {Phase::Construindo, Phase::Annealing}) {
        SCOPED_TRACE(phase_text(stop_at));
        const RunOutcome run = run_traced(request_for(p, 59087, true, 1'000'000),
                                          [&](SharedRun& shared, const RunStatus& s) {
                                              if (s.phase == stop_at) shared.stop_requested = true;
                                          });
        EXPECT_EQ(run.final.phase, Phase::Interrompido);
        EXPECT_EQ(run.final.validated, true);
        expect_verdict_proved(p, run.final);
        const auto reduced = stage_publishes(run, Phase::Reduzindo);
        const auto annealed = stage_publishes(run, Phase::Annealing);
        if (stop_at == Phase::Construindo) {
            ASSERT_EQ(reduced.size(), 1u);
            EXPECT_TRUE(annealed.empty());
            EXPECT_EQ(run.final.best, reduced[0].best);
            EXPECT_LE(run.final.best, stage_publishes(run, Phase::Construindo)[0].best);
        } else {
            EXPECT_EQ(annealed.size(), 1u);
            EXPECT_EQ(run.final.best, annealed[0].best);
        }
    }
}

// A stop requested before the engine is ready (while the lists of an engine larger than
// one piece are filled, or while a given wheel is loaded) ends the run with phase 6 and no
// games, so the tab keeps the wheel it has.
TEST(Run, StopBeforeTheEngineIsReadyLeavesNoResult) {
    struct Case {
        const char* name;
        ParamsDto p;
        bool given;
    };
    const Case cases[] = {
        {"new wheel, stopped while the lists are filled", {20, 8, 2, 8}, false},
        {"given wheel, stopped while the lists are filled", {20, 8, 2, 8}, true},
        {"given wheel, stopped while it is loaded", {15, 6, 4, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRequest request = request_for(c.p, 59087, true, 3000);
        if (c.given) request.wheel = fixtures::random_wheel(c.p, 40, 5);
        auto shared = std::make_shared<SharedRun>();
        shared->stop_requested = true;
        std::vector<Phase> published;
        shared->on_publish = [&](const RunStatus& s) { published.push_back(s.phase); };
        request.shared = shared;
        run_engine(std::move(request));
        EXPECT_EQ(published, std::vector<Phase>{Phase::Interrompido});  // no stage published
        const RunStatus& s = shared->status;
        EXPECT_EQ(s.phase, Phase::Interrompido);
        EXPECT_TRUE(s.best_wheel.empty());
        EXPECT_EQ(s.total, 0u);
        EXPECT_EQ(s.validated, false);
        EXPECT_EQ(s.uncovered, PascalTable{}(c.p.v, c.p.m));
    }
}

// A stop that arrives as the reduction ends by its own rule is seen while the restart's
// engine (more formations than one piece) is created: the annealing never starts and the
// run ends with phase 6 and the best wheel, proved.
TEST(Run, StopWhileTheRestartEngineIsCreatedKeepsTheBestWheel) {
    const ParamsDto p{20, 8, 2, 8};
    RunRequest request = request_for(p, 59087, true, 3000);
    request.tuning.reduce_factor = 0;
    const RunOutcome run = run_traced(request, [](SharedRun& shared, const RunStatus& s) {
        if (s.phase == Phase::Reduzindo) shared.stop_requested = true;
    });
    const auto reduced = stage_publishes(run, Phase::Reduzindo);
    ASSERT_FALSE(reduced.empty());
    ASSERT_GE(reduced.back().best, 3u);  // so the run restarts
    EXPECT_TRUE(stage_publishes(run, Phase::Annealing).empty());
    EXPECT_EQ(run.final.phase, Phase::Interrompido);
    EXPECT_EQ(run.final.validated, true);
    EXPECT_EQ(run.final.best, reduced.back().best);
    expect_verdict_proved(p, run.final);
}

// Fewer than 4,096 formations: the construction never looks at the flag, and a reduction
// that ends by itself before its first stride, with annealing off, ends with phase 5.
TEST(Run, StopUnseenBeforeTheFirstStrideEndsConcluded) {
    const ParamsDto p{6, 3, 2, 2};
    RunRequest request = request_for(p, 59087, false, 3000);
    auto shared = std::make_shared<SharedRun>();
    shared->stop_requested = true;
    request.shared = shared;
    run_engine(request);
    EXPECT_EQ(shared->status.phase, Phase::Concluido);
    expect_verdict_proved(p, shared->status);
    EXPECT_EQ(shared->status.validated, true);
}

// A limit of 0 s ends the reduction at its first stride; without a stop that is phase 5.
TEST(Run, ZeroLimitEndsAtTheReductionStride) {
    const ParamsDto p{15, 6, 4, 5};
    RunRequest request = request_for(p, 59087, true, 20'000'000);
    request.tuning.limit_secs = 0;
    request.tuning.limit_nanos = 0;
    const RunOutcome run = run_traced(request);
    EXPECT_EQ(stage_publishes(run, Phase::Reduzindo).size(), 1u);
    EXPECT_TRUE(stage_publishes(run, Phase::Annealing).empty());
    EXPECT_EQ(run.final.phase, Phase::Concluido);
    EXPECT_EQ(run.final.validated, true);
    expect_verdict_proved(p, run.final);
}

TEST(Run, HalfSecondLimitEndsTheAnnealing) {
    const ParamsDto p{15, 6, 4, 5};
    // The reduction ends by its own rule at once (no tries), whatever the machine's speed;
    // the annealing's budget is out of reach, so only the limit can end it.
    RunRequest request = request_for(p, 59087, true, u64{1} << 62);
    request.tuning.reduce_factor = 0;
    request.tuning.limit_secs = 0;
    request.tuning.limit_nanos = 500'000'000;
    const RunOutcome run = run_traced(request);
    const auto annealed = stage_publishes(run, Phase::Annealing);
    ASSERT_FALSE(annealed.empty());
    // A stride publishes before it looks at the clock, so its last publish may fall just
    // short of the limit; the run's end comes after the look that found it reached.
    EXPECT_GE(run.final.elapsed, (Duration{0, 500'000'000}));
    EXPECT_EQ(run.final.phase, Phase::Concluido);
    expect_verdict_proved(p, run.final);
}

// best = 3: the restart engine holds 2 random games that cannot cover every pair, while
// the status keeps the 3-game wheel and the construction's max_total.
TEST(Run, RestartFromABestOfThree) {
    const ParamsDto p{8, 3, 1, 2};
    const RunOutcome run = run_traced(request_for(p, 59087, true, 2000));
    const auto reduced = stage_publishes(run, Phase::Reduzindo);
    const auto annealed = stage_publishes(run, Phase::Annealing);
    ASSERT_EQ(reduced.back().best, 3u);
    ASSERT_EQ(annealed.size(), 2u);  // 3 rounds of 2,000 attempts: strides 2,048 and 4,096
    for (const RunStatus& s : annealed) {
        EXPECT_EQ(s.total, 2u);
        EXPECT_EQ(s.target, 2u);
        EXPECT_EQ(s.best, 3u);
        EXPECT_EQ(s.best_wheel, reduced.back().best_wheel);
        EXPECT_EQ(s.max_total, reduced.back().max_total);
    }
    EXPECT_EQ(annealed[0].moves, reduced.back().moves + 2048);
    EXPECT_EQ(run.final.phase, Phase::Concluido);
    EXPECT_EQ(run.final.best, 3u);
    EXPECT_EQ(run.final.validated, true);
    expect_verdict_proved(p, run.final);
}

// k = t (construction games are t-subsets of their formation), m = t (the annealing
// draws its game at random), t = 1, and one-game wheels, each built, reduced, annealed
// and proved.
TEST(Run, EdgeParametersEndProved) {
    const ParamsDto cases[] = {{8, 3, 3, 4},  {9, 3, 3, 3}, {7, 3, 2, 2},
                               {12, 4, 1, 5}, {5, 4, 1, 2}, {10, 9, 5, 6}};
    for (const ParamsDto& p : cases) {
        SCOPED_TRACE(testing::Message() << p.v << "/" << p.k << "/" << p.t << "/" << p.m);
        for (bool anneal : {false, true}) {
            const RunOutcome run = run_traced(request_for(p, 7, anneal, 2000));
            EXPECT_EQ(run.final.phase, Phase::Concluido);
            EXPECT_EQ(run.final.validated, true);
            expect_verdict_proved(p, run.final);
        }
    }
    const RunOutcome one = run_traced(request_for(ParamsDto{5, 4, 1, 2}, 7, true, 2000));
    EXPECT_EQ(one.final.total, 1u);
}

// Given wheels: annealing off finishes at once; a one-game wheel that cannot cover is
// annealed for three rounds and condemned; the rule reduces a given wheel.
TEST(Run, GivenWheels) {
    {
        const ParamsDto p{15, 6, 4, 5};
        RunRequest request = request_for(p, 1, false, 3000);
        request.wheel = fixtures::random_wheel(p, 30, 5);
        const RunOutcome run = run_traced(request);
        auto canonical = *request.wheel;
        sort_canonical(canonical);
        EXPECT_EQ(run.final.best_wheel, canonical);
        EXPECT_EQ(run.final.moves, 0u);
        EXPECT_EQ(run.final.phase, Phase::Concluido);
        expect_verdict_proved(p, run.final);
    }
    {
        const ParamsDto p{6, 3, 2, 3};
        RunRequest request = request_for(p, 1, true, 500);
        request.wheel = std::vector<GameMask>{game({1, 2, 3})};
        const RunOutcome run = run_traced(request);
        EXPECT_EQ(run.final.phase, Phase::Concluido);
        EXPECT_EQ(run.final.total, 1u);
        EXPECT_EQ(run.final.moves, 1500u);
        EXPECT_EQ(run.final.validated, false);
        expect_verdict_proved(p, run.final);
    }
    for (bool anneal : {false, true}) {
        const ParamsDto p{8, 4, 2, 3};
        RunRequest request = request_for(p, 1, anneal, 2000);
        request.wheel = fixtures::all_games(8, 4);
        request.rule_on_wheel = true;
        const RunOutcome run = run_traced(request);
        EXPECT_EQ(run.trace.front().phase, Phase::Reduzindo);
        EXPECT_LT(run.final.best, 70u);
        EXPECT_EQ(run.final.validated, true);
        expect_verdict_proved(p, run.final);
    }
}

// Games of nearly every number against formations of nearly every number: for most sizes
// of the part a formation shares with a game, too few numbers lie outside the game to
// complete the formation. Walking the game's subsets of those sizes anyway takes up to
// 2^63 steps. The construction, the reduction's moves, the load and the validation
// must all end.
TEST(Run, GamesOfNearlyEveryNumberEnd) {
    const ParamsDto cases[] = {{64, 63, 1, 63}, {64, 62, 31, 63}, {40, 38, 2, 39}};
    for (const ParamsDto& p : cases) {
        SCOPED_TRACE(testing::Message() << p.v << "/" << p.k << "/" << p.t << "/" << p.m);
        for (bool anneal : {false, true}) {
            const RunOutcome built = run_traced(request_for(p, 7, anneal, 2000));
            EXPECT_EQ(built.final.phase, Phase::Concluido);
            EXPECT_EQ(built.final.validated, true);
            expect_verdict_proved(p, built.final);

            RunRequest given = request_for(p, 7, anneal, 2000);
            given.wheel = fixtures::random_wheel(p, 3, 11);
            given.rule_on_wheel = true;
            const RunOutcome reduced = run_traced(given);
            EXPECT_EQ(reduced.final.phase, Phase::Concluido);
            EXPECT_EQ(reduced.final.validated, true);
            expect_verdict_proved(p, reduced.final);
        }
    }
}

TEST(Run, EmptyGivenWheelIsNoWheel) {
    const ParamsDto p{12, 5, 3, 4};
    const RunOutcome built = run_traced(request_for(p, 3, true, 2000));
    for (bool rule : {false, true}) {
        RunRequest request = request_for(p, 3, true, 2000);
        request.wheel = std::vector<GameMask>{};
        request.rule_on_wheel = rule;
        expect_same_run(built, run_traced(request));
    }
}

}  // namespace
}  // namespace korvex
