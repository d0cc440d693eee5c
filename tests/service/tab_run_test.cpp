/*
 * Tests how a tab's run is requested and started. build_run_request turns a TabService and a
 * RunMode into a RunRequest. It decides whether the tab's wheel is passed, whether the rule runs
 * on that wheel and whether annealing follows, and it takes its tuning from the tab's options. The
 * StartFixture tests drive start_with on one tab registered in an AppState, with fake_run(fake) as
 * the run function. The fake's started counter and requests() show what the thread received. A
 * start must reset the status and samples but keep the wheel, and each refusal must leave the tab
 * exactly as it was: a running tab, Continue without a wheel, a closed tab, or a thread that
 * cannot start.
 */
#include <gtest/gtest.h>

#include <bit>
#include <system_error>

#include "fake_run.h"
#include "service/app_state.h"
#include "service/tab_run.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

using testing::fake_run;
using testing::FakeRun;
using testing::wait_for;

// Three six-bit masks, used wherever a tab needs a non-empty wheel.
const std::vector<GameMask> kThreeGames = {0b111111, 0b1111110, 0b11111100};

// One row: the mode and tab state going in, then whether the request carries the wheel, whether
// rule_on_wheel is set and whether anneal is set.
struct ModeCase {
    RunMode mode;
    bool importado;
    bool has_wheel;
    bool passes_wheel;
    bool rule_on_wheel;
    bool anneal;
};

TEST(BuildRunRequest, StartingWheelAndStagesFollowTheMode) {
    // Rule and Full pass the wheel, and set rule_on_wheel, only when the tab is importado and
    // holds a wheel. Both Continue rows pass the wheel without rule_on_wheel. Annealing is off for
    // Rule and on for Full and Continue.
    const ModeCase cases[] = {
        {RunMode::Rule, false, false, false, false, false},
        {RunMode::Rule, false, true, false, false, false},
        {RunMode::Rule, true, true, true, true, false},
        {RunMode::Rule, true, false, false, false, false},
        {RunMode::Full, false, true, false, false, true},
        {RunMode::Full, true, true, true, true, true},
        {RunMode::Full, true, false, false, false, true},
        {RunMode::Continue, false, true, true, false, true},
        {RunMode::Continue, true, true, true, false, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << run_mode_name(c.mode) << " importado=" << c.importado
                                          << " wheel=" << c.has_wheel);
        // Each row starts from a fresh default tab, so nothing carries over between rows.
        TabService tab = default_tab_service();
        tab.importado = c.importado;
        if (c.has_wheel) tab.wheel = kThreeGames;
        RunRequest request = build_run_request(tab, c.mode, std::make_shared<SharedRun>());
        EXPECT_EQ(request.wheel.has_value(), c.passes_wheel);
        if (c.passes_wheel) {
            EXPECT_EQ(*request.wheel, kThreeGames);
        }
        EXPECT_EQ(request.rule_on_wheel, c.rule_on_wheel);
        EXPECT_EQ(request.anneal, c.anneal);
    }
}

TEST(BuildRunRequest, TuningComesFromTheOptions) {
    // The options print elsewhere as auto_stop, time_limit_secs, warn_clear and seed, so here the
    // automatic stop is on, the limit is 30 s and the seed is 4242.
    TabService tab = new_tab_service(ParamsDto{20, 6, 3, 5}, Options{true, 30, true, 4242});
    auto shared = std::make_shared<SharedRun>();
    RunRequest request = build_run_request(tab, RunMode::Full, shared);
    EXPECT_EQ(request.params, (ParamsDto{20, 6, 3, 5}));
    EXPECT_EQ(request.shared, shared);
    EXPECT_EQ(request.tuning.seed, 4242u);
    EXPECT_EQ(request.tuning.reduce_factor, 40u);
    EXPECT_EQ(request.tuning.budget, 20'000'000u);
    EXPECT_EQ(request.tuning.t0, 1.0);
    // The cooling factor is compared bit for bit through bit_cast, so a value that differs only in
    // its last bits still fails.
    EXPECT_EQ(std::bit_cast<u64>(request.tuning.cooling), 0x3FEFFFFEF39085F5u);
    EXPECT_EQ(request.tuning.limit_secs, 30u);
    // With auto_stop on, the limit is limit_secs plus limit_nanos: 30 s and 0 ns.
    EXPECT_EQ(request.tuning.limit_nanos, 0u);

    // Turning auto_stop off drops the limit whatever time_limit_secs holds: limit_nanos becomes
    // kNoLimitNanos and has_limit() is false.
    tab.options.auto_stop = false;
    tab.options.time_limit_secs = 77;
    request = build_run_request(tab, RunMode::Full, shared);
    EXPECT_EQ(request.tuning.limit_nanos, kNoLimitNanos);
    EXPECT_FALSE(request.tuning.has_limit());
}

// Each test gets its own AppState with one registered default tab and its own FakeRun.
struct StartFixture : ::testing::Test {
    AppState state;
    std::shared_ptr<FakeRun> fake = std::make_shared<FakeRun>();
    u32 id = register_aba(state, default_tab_service());

    ~StartFixture() override {
        // release is set first so a run held by the fake can end before join_closing_threads joins
        // it; no thread outlives state.
        fake->release = true;
        fechar_aba(state, id);
        join_closing_threads(state);
    }

    // Runs f on the tab while holding the handle's mutex, so the tests read and write the tab
    // under the same lock.
    template <class F>
    void with_tab(F&& f) {
        TabHandle handle = get_aba(state, id).value();
        std::lock_guard lock(handle->mutex);
        f(handle->tab);
    }
};

// The tab is given a wheel, a sample and a finished status before the start, to show what the
// start clears and what it keeps.
TEST_F(StartFixture, StartGivesTheTabAFreshRunAndKeepsItsWheel) {
    std::shared_ptr<SharedRun> before;
    with_tab([&](TabService& tab) {
        tab.wheel = kThreeGames;
        tab.samples.push_back(Sample{5, 5, 5, 0});
        tab.status.phase = Phase::Concluido;
        tab.status.total = 3;
        before = tab.run;
    });
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    // start_with returns before the thread runs, so the test polls until the fake reports one
    // start.
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    with_tab([&](TabService& tab) {
        EXPECT_TRUE(is_running(tab));
        EXPECT_EQ(tab.run_kind, RunMode::Full);
        EXPECT_NE(tab.run, before);
        EXPECT_EQ(tab.status.phase, Phase::Inicio);
        EXPECT_EQ(tab.status.total, 0u);
        EXPECT_TRUE(tab.samples.empty());
        EXPECT_EQ(tab.wheel, kThreeGames);
        auto seen = fake->requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].shared, tab.run.get());
        // A Full start on a tab that is not importado gets no wheel even though the tab holds one,
        // as the BuildRunRequest table requires.
        EXPECT_FALSE(seen[0].wheel);
        EXPECT_TRUE(seen[0].anneal);
    });
}

TEST_F(StartFixture, RefusesARunningTabAndLeavesTheRunAlone) {
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    std::shared_ptr<SharedRun> run;
    with_tab([&](TabService& tab) {
        // poll_run is called before the run and samples are captured, so the refused start below
        // is compared against the tab as it stood then.
        poll_run(tab);
        run = tab.run;
    });
    std::vector<Sample> samples;
    with_tab([&](TabService& tab) { samples = tab.samples; });

    // The second start is refused with the generic message. The fake's start count staying at 1
    // shows that no second thread ran.
    auto second = start_with(state, id, RunMode::Full, fake_run(fake));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "Ação indisponível agora.");
    with_tab([&](TabService& tab) {
        EXPECT_TRUE(is_running(tab));
        EXPECT_EQ(tab.run, run);
        EXPECT_EQ(tab.run_kind, RunMode::Rule);
        EXPECT_EQ(tab.samples, samples);
    });
    EXPECT_EQ(fake->started.load(), 1);
}

TEST_F(StartFixture, ContinueNeedsAWheel) {
    // Continue on a tab with no wheel is refused and run_kind stays empty. The later Rule start on
    // the same tab shows the refusal left nothing behind.
    auto refused = start_with(state, id, RunMode::Continue, fake_run(fake));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Ação indisponível agora.");
    with_tab([](TabService& tab) {
        EXPECT_FALSE(is_running(tab));
        EXPECT_FALSE(tab.run_kind);
    });
    EXPECT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
}

TEST_F(StartFixture, ClosedTabIsRefused) {
    // The tab is closed first. The start is then refused with the closed-tab message, and the fake
    // never starts.
    fechar_aba(state, id);
    auto refused = start_with(state, id, RunMode::Rule, fake_run(fake));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Esta aba já foi fechada.");
    EXPECT_EQ(fake->started.load(), 0);
}

TEST_F(StartFixture, AThreadThatCannotStartChangesNothing) {
    std::shared_ptr<SharedRun> before;
    with_tab([&](TabService& tab) {
        tab.wheel = kThreeGames;
        tab.run_kind = RunMode::Rule;
        tab.status.phase = Phase::Concluido;
        tab.samples.push_back(Sample{1, 2, 3, 4});
        before = tab.run;
    });
    // Throws as std::thread's constructor may when it cannot get resources, so start_with meets
    // the failure after it has begun preparing the start.
    ThreadStarter failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // The refusal must roll everything back: the run, run_kind, phase and samples are as before,
    // and the fake never started.
    auto refused = start_with(state, id, RunMode::Continue, fake_run(fake), failing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Não foi possível iniciar o cálculo.");
    with_tab([&](TabService& tab) {
        EXPECT_FALSE(is_running(tab));
        EXPECT_EQ(tab.run, before);
        EXPECT_EQ(tab.run_kind, RunMode::Rule);
        EXPECT_EQ(tab.status.phase, Phase::Concluido);
        EXPECT_EQ(tab.samples.size(), 1u);
    });
    EXPECT_EQ(fake->started.load(), 0);
    // The tab can start normally afterwards.
    EXPECT_TRUE(start_with(state, id, RunMode::Continue, fake_run(fake)).ok());
}

// Options changed right after start_with returns must not reach the request. The request was built
// at the start, so it carries seed 1 and limit_nanos 0, because auto_stop was still on then.
TEST_F(StartFixture, LaterOptionsDoNotReachTheRunningRun) {
    with_tab([](TabService& tab) { tab.options.seed = 1; });
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    with_tab([](TabService& tab) {
        tab.options.seed = 2;
        tab.options.auto_stop = false;
    });
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    auto seen = fake->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tuning.seed, 1u);
    EXPECT_EQ(seen[0].tuning.limit_nanos, 0u);
}

}  // namespace
}  // namespace korvex
