/*
 * Exercises the watcher that polls each tab's background run. sample_step records progress
 * samples. poll_run copies the run's published status into the tab; once the worker has finished,
 * it joins it and decides whether the result replaces the wheel. watch_round does this for every
 * registered tab and emits one aba-terminou event per finished run. Runs are started through
 * start_with with a fake run function whose start, release, stop and end are observed through
 * shared counters and flags. Tab state is read and changed only under each handle's mutex, as
 * with_tab does.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>

#include "fake_run.h"
#include "platform/memory_return.h"
#include "service/app_state.h"
#include "service/tab_run.h"
#include "service/tab_snapshot.h"
#include "service/tab_watcher.h"
#include "support/resident_memory.h"

namespace korvex {
namespace {

using testing::fake_run;
using testing::FakeEnd;
using testing::FakeRun;
using testing::wait_for;

// The wheel the fixture tab holds before a run; its entries differ from every kResult entry, so a
// test can tell whether the result replaced it.
const std::vector<GameMask> kOldWheel = {0b111111, 0b1111110};
// The result most fake runs hand back: four games, more than kOldWheel's two, which matters where
// a stop decides between keeping and replacing.
const std::vector<GameMask> kResult = {0b1, 0b10, 0b100, 0b1000};

// Collects the events a watcher emits.
struct EventLog {
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;

    // The sink may be called from a watcher thread while the test reads size or copy, so every
    // access takes the mutex.
    EventSink sink() {
        return [this](const std::string& name, nlohmann::ordered_json payload) {
            std::lock_guard lock(mutex);
            events.emplace_back(name, std::move(payload));
        };
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return events.size();
    }
    // Returns a copy so callers inspect events without holding the lock while more may arrive.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> copy() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Looks the tab up by id and runs f while holding the tab's mutex, so the watcher and the worker
// never see it half changed.
template <class F>
void with_tab(AppState& state, u32 id, F&& f) {
    TabHandle handle = get_aba(state, id).value();
    std::lock_guard lock(handle->mutex);
    f(handle->tab);
}

// Runs watcher rounds until `events` events were emitted.
bool rounds_until(AppState& state, EventLog& log, std::size_t events) {
    // The sink is made once, so every round appends to the same log, and the wait ends as soon as
    // the log reaches the count.
    EventSink sink = log.sink();
    return wait_for([&] {
        watch_round(state, sink);
        return log.size() >= events;
    });
}

// A sample is appended only when elapsed milliseconds or total differ from the last one. The
// second call changed only best and uncovered, so it adds nothing. The third changed total to 39
// and records the current best 38 and uncovered 3. The fourth moved time by 1 ms.
TEST(SampleStep, AddsOnlyWhenTimeOrTotalMoves) {
    TabService tab = default_tab_service();
    tab.status.elapsed = Duration{1, 500'000'000};
    tab.status.total = 40;
    sample_step(tab);
    tab.status.best = 38;
    tab.status.uncovered = 3;
    sample_step(tab);
    ASSERT_EQ(tab.samples.size(), 1u);
    EXPECT_EQ(tab.samples[0], (Sample{1500, 40, std::nullopt, 0}));
    tab.status.total = 39;
    sample_step(tab);
    tab.status.elapsed = Duration{1, 501'000'000};
    sample_step(tab);
    ASSERT_EQ(tab.samples.size(), 3u);
    EXPECT_EQ(tab.samples[1], (Sample{1500, 39, 38, 3}));
    EXPECT_EQ(tab.samples[2].t_ms, 1501u);
}

// Samples at 0..1999 s fill 2000 slots. The 2001st, at 2000 s, makes the list keep every other
// entry from the first: 0, 2, ..., 2000 s, which is 1001 samples, and the newest survives.
TEST(SampleStep, ThinsToEveryOtherSampleAt2001) {
    TabService tab = default_tab_service();
    for (u64 i = 0; i < 2000; ++i) {
        tab.status.elapsed = Duration{i, 0};
        sample_step(tab);
    }
    ASSERT_EQ(tab.samples.size(), 2000u);
    tab.status.elapsed = Duration{2000, 0};
    sample_step(tab);
    ASSERT_EQ(tab.samples.size(), 1001u);
    for (std::size_t i = 0; i < tab.samples.size(); ++i) {
        EXPECT_EQ(tab.samples[i].t_ms, 2 * i * 1000);
    }
    EXPECT_EQ(tab.samples.back().t_ms, 2'000'000u);
}

// Nanoseconds under a millisecond are dropped, so 999,999 ns gives 0. In the third case, (kU64Max
// / 1000) * 1000 + 999 exceeds kU64Max, so it clamps instead of wrapping.
TEST(DurationMs, TruncatesAndSaturates) {
    EXPECT_EQ(duration_ms(Duration{0, 999'999}), 0u);
    EXPECT_EQ(duration_ms(Duration{1, 999'999'999}), 1999u);
    EXPECT_EQ(duration_ms(Duration{kU64Max / 1000, 999'000'000}), kU64Max);
    EXPECT_EQ(duration_ms(Duration{kU64Max, 0}), kU64Max);
}

// With no worker, poll_run ignores whatever the shared run record holds and returns false: the
// phase stays Inicio and no sample is taken.
TEST(PollRun, WithoutWorkerChangesNothing) {
    TabService tab = default_tab_service();
    {
        std::lock_guard lock(tab.run->mutex);
        tab.run->status.phase = Phase::Concluido;
        tab.run->status.total = 9;
    }
    EXPECT_FALSE(poll_run(tab));
    EXPECT_EQ(tab.status.phase, Phase::Inicio);
    EXPECT_TRUE(tab.samples.empty());
}

// While a run prepares, the snapshot counts from the tab's start; the engine's own clock
// starts a little later, so its first publishes read less than what was already shown.
// The tab never shows less than it showed before, and follows the engine once it is ahead.
TEST(PollRun, TheTimeShownNeverGoesBack) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::optional<u64> tab_clock_ms;  // since the start, for a run that counts from it
        Phase copied_phase;               // what the tab's copy holds before the poll
        u64 copied_ms;
        Phase engine_phase;
        u64 engine_ms;
        bool worker_finished;
        u64 expected_ms;
    };
    // First case: the tab has already shown 1189 ms and the engine reports 1146, so the shown time
    // stays 1189. Once the engine reads above the tab's clock, as in the third case at 1200, it is
    // followed.
    const Case cases[] = {
        {"leaves Preparando behind the tab's clock", 1189, Phase::Inicio, 0, Phase::Construindo,
         1146, false, 1189},
        {"a later run, 8 s in", 8017, Phase::Inicio, 0, Phase::Reduzindo, 7963, false, 8017},
        {"the engine ahead of the tab's clock", 1000, Phase::Inicio, 0, Phase::Construindo, 1200,
         false, 1200},
        {"an engine reading below the last copy", 1000, Phase::Reduzindo, 5000, Phase::Reduzindo,
         4990, false, 5000},
        {"the engine catches up", 1000, Phase::Construindo, 1189, Phase::Construindo, 1190, false,
         1190},
        {"stopped while preparing, the final copy", 2000, Phase::Inicio, 0, Phase::Interrompido,
         1950, true, 2000},
        {"without the tab's clock, the engine's", std::nullopt, Phase::Inicio, 0, Phase::Reduzindo,
         300, false, 300},
    };
    // Splits milliseconds into seconds and nanoseconds, e.g. 1189 becomes {1, 189'000'000}.
    const auto ms = [](u64 v) {
        return Duration{v / 1000, static_cast<u32>(v % 1000 * 1'000'000)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabService tab = default_tab_service();
        tab.run_kind = RunMode::Full;
        const Clock::time_point now = Clock::now();
        // Only with run_started set does the snapshot count from the tab's start; without it, the
        // engine's elapsed is shown directly, as in the last case.
        if (c.tab_clock_ms) tab.run_started = now - milliseconds(*c.tab_clock_ms);
        tab.status.phase = c.copied_phase;
        tab.status.elapsed = ms(c.copied_ms);
        // The flag tells poll_run whether this poll ends the run; the thread body is empty, so
        // joining it never blocks.
        tab.worker =
            TabWorker{std::thread([] {}), std::make_shared<std::atomic<bool>>(c.worker_finished)};
        testing::publish(*tab.run, [&](RunStatus& s) {
            s.phase = c.engine_phase;
            s.elapsed = ms(c.engine_ms);
        });
        // before and after use the same now, so any rise in elapsed_ms comes from poll_run taking
        // the engine's reading, not from passing time.
        const u64 before = build_snapshot(tab, now).elapsed_ms;
        // poll_run reports true only when it took over a finished worker.
        EXPECT_EQ(poll_run(tab, now), c.worker_finished);
        const TabSnapshot after = build_snapshot(tab, now);
        EXPECT_GE(after.elapsed_ms, before);
        EXPECT_EQ(after.elapsed_ms, c.expected_ms);
        // A run that ended without a result gives the tab back the samples of the wheel
        // that stays (here none).
        if (c.worker_finished) {
            EXPECT_TRUE(tab.samples.empty());
        } else {
            ASSERT_FALSE(tab.samples.empty());
            EXPECT_EQ(tab.samples.back().t_ms, c.expected_ms);
        }
        // A finished worker was joined and cleared by poll_run; a running one is still here and
        // must be joined before the tab is destroyed.
        if (tab.worker) {
            tab.worker->thread.join();
            tab.worker.reset();
        }
    }
}

// Each test gets a fresh AppState with one registered tab. The fake run is shared with the worker,
// so the test can release it and read its counters.
struct WatcherFixture : ::testing::Test {
    AppState state;
    EventLog log;
    std::shared_ptr<FakeRun> fake = std::make_shared<FakeRun>();
    // Initialized after state, since members are built in declaration order.
    u32 id = register_aba(state, default_tab_service());

    // Gives the tab a prior wheel, a marked game, the exported flag and a rows cache, so each test
    // can see which of these a run's end clears.
    void SetUp() override {
        with_tab(state, id, [](TabService& tab) {
            tab.wheel = kOldWheel;
            tab.marked = {0b11};
            tab.exported = true;
            tab.rows_cache = RowsCache{1, {0}};
        });
    }
    // Releasing the fake first lets any worker still inside it return, so join_closing_threads is
    // not left waiting on it.
    ~WatcherFixture() override {
        fake->release = true;
        join_closing_threads(state);
    }
};

TEST_F(WatcherFixture, AdoptsAFinishedRunAndAnnouncesItOnce) {
    fake->result = kResult;
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    // started counts entries into the fake run, so 1 means the worker is inside it.
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    // Progress reaches the tab while the run goes on.
    ASSERT_TRUE(wait_for([&] {
        watch_round(state, log.sink());
        bool progressed = false;
        with_tab(state, id, [&](TabService& tab) {
            progressed = tab.status.phase == Phase::Reduzindo && !tab.samples.empty();
        });
        return progressed;
    }));
    EXPECT_EQ(log.size(), 0u);

    fake->release = true;
    // After release, rounds run until the end is announced; the three extra rounds then prove it
    // is not announced again.
    ASSERT_TRUE(rounds_until(state, log, 1));
    for (int i = 0; i < 3; ++i) watch_round(state, log.sink());
    auto events = log.copy();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "aba-terminou");
    const auto& payload = events[0].second;
    ASSERT_TRUE(payload.is_object());
    // ordered_json keeps insertion order, so aba must be the first key.
    EXPECT_EQ(payload.begin().key(), "aba");
    EXPECT_EQ(payload["aba"], id);
    EXPECT_EQ(payload["snap"]["running"], false);
    EXPECT_EQ(payload["snap"]["wheel_len"], kResult.size());

    // Adopting the result replaces the wheel and clears exported and rows_cache, which described
    // the old wheel, but keeps marked.
    with_tab(state, id, [](TabService& tab) {
        EXPECT_FALSE(is_running(tab));
        EXPECT_EQ(tab.wheel, kResult);
        EXPECT_FALSE(tab.exported);
        EXPECT_FALSE(tab.rows_cache);
        EXPECT_EQ(tab.marked, (std::vector<GameMask>{0b11}));
        EXPECT_EQ(tab.run_kind, RunMode::Full);
        EXPECT_EQ(tab.status.phase, Phase::Concluido);
        EXPECT_EQ(tab.status.validated, true);
        EXPECT_TRUE(tab.status.best_wheel.empty());
        EXPECT_TRUE(tab.run->status.best_wheel.empty());  // moved out, not copied
        ASSERT_FALSE(tab.samples.empty());
        EXPECT_EQ(tab.samples.back().total, kResult.size());
    });
}

// The fake's result is left empty here: an empty result leaves the wheel, exported, rows_cache and
// importado as they were.
TEST_F(WatcherFixture, AnEmptyResultKeepsThePreviousWheel) {
    fake->release = true;
    with_tab(state, id, [](TabService& tab) { tab.importado = true; });
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
    ASSERT_TRUE(rounds_until(state, log, 1));
    with_tab(state, id, [](TabService& tab) {
        EXPECT_EQ(tab.wheel, kOldWheel);
        EXPECT_TRUE(tab.exported);
        EXPECT_TRUE(tab.rows_cache);
        EXPECT_TRUE(tab.importado);
    });
}

// A Rule run is handed the tab's current wheel with rule_on_wheel set, and taking its result does
// not clear importado.
TEST_F(WatcherFixture, ARunOnAnImportedWheelKeepsImportado) {
    fake->result = kResult;
    fake->release = true;
    with_tab(state, id, [](TabService& tab) { tab.importado = true; });
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
    ASSERT_TRUE(rounds_until(state, log, 1));
    with_tab(state, id, [](TabService& tab) {
        EXPECT_EQ(tab.wheel, kResult);
        EXPECT_TRUE(tab.importado);
    });
    auto seen = fake->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wheel, kOldWheel);
    EXPECT_TRUE(seen[0].rule_on_wheel);
}

// The result, a complete wheel smaller than the tab's, takes its place.
TEST_F(WatcherFixture, AStopEndsTheRunInterrupted) {
    const std::vector<GameMask> smaller = {0b111111};
    fake->result = smaller;
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    // The stop is requested through the tab's run record under its lock; the fake reports having
    // seen it and returns the smaller wheel.
    with_tab(state, id, [](TabService& tab) { tab.run->stop_requested = true; });
    ASSERT_TRUE(rounds_until(state, log, 1));
    EXPECT_TRUE(fake->saw_stop.load());
    with_tab(state, id, [&](TabService& tab) {
        EXPECT_FALSE(is_running(tab));
        EXPECT_EQ(tab.status.phase, Phase::Interrompido);
        EXPECT_EQ(tab.wheel, smaller);
    });
}

// What the tab held when the run started, for the table below.
enum class Held { Complete, Adopted, Incomplete, Nothing };

// A stop that leaves unfinished games, or a complete wheel no smaller, never takes the place
// of a complete wheel, whatever the mode; every other end of a run brings its games as
// before. A wheel that stays keeps the counters and samples shown with it.
TEST(PollRun, AStopKeepsACompleteWheelInPlaceOfUnfinishedGames) {
    struct Case {
        const char* name;
        RunMode mode;
        Held held;
        bool stopped;
        std::vector<GameMask> result;
        // What the fake reports as the result's validation; when unset, the result is expected to
        // show as complete.
        std::optional<bool> result_valid;
        // Whether the old wheel is expected to stay in place of the result.
        bool kept;
        const char* phase;  // at the end
    };
    const std::vector<GameMask> none;
    const std::vector<GameMask> kSmallResult = {0b1, 0b10};
    const std::vector<GameMask> kSmallerResult = {0b1};
    const std::vector<Sample> kOldSamples = {{0, 5, std::nullopt, 3}, {700, 2, 2, 0}};
    // Worked pair: Full stopped with a one-game complete result beats the old two games and
    // replaces them. Rule stopped with a two-game complete result, the same size, leaves the old
    // wheel.
    const Case cases[] = {
        {"Rule stopped, complete wheel", RunMode::Rule, Held::Complete, true, kResult, false, true,
         "Interrompido"},
        {"Full stopped, complete wheel", RunMode::Full, Held::Complete, true, kResult, false, true,
         "Interrompido"},
        {"Continue stopped, complete wheel", RunMode::Continue, Held::Complete, true, kResult,
         false, true, "Interrompido"},
        {"Full stopped, adopted wheel", RunMode::Full, Held::Adopted, true, kResult, false, true,
         "Interrompido"},
        {"Continue stopped with no games, complete wheel", RunMode::Continue, Held::Complete, true,
         none, false, true, "Interrompido"},
        {"Full stopped, incomplete wheel", RunMode::Full, Held::Incomplete, true, kResult, false,
         false, "Interrompido"},
        {"Rule stopped, no wheel", RunMode::Rule, Held::Nothing, true, kResult, false, false,
         "Interrompido"},
        {"Full stopped with a larger complete result", RunMode::Full, Held::Complete, true, kResult,
         true, true, "Interrompido"},
        {"Rule stopped with a complete result of the same size", RunMode::Rule, Held::Complete,
         true, kSmallResult, true, true, "Interrompido"},
        {"Full stopped with a smaller complete result", RunMode::Full, Held::Complete, true,
         kSmallerResult, true, false, "Interrompido"},
        {"Rule stopped with a larger complete result, incomplete wheel", RunMode::Rule,
         Held::Incomplete, true, kResult, true, false, "Interrompido"},
        {"Full ended by itself with a larger complete result", RunMode::Full, Held::Complete, false,
         kResult, true, false, "Concluído"},
        {"Full rejected by the validation, not stopped", RunMode::Full, Held::Complete, false,
         kResult, false, false, "Concluído"},
        // Nothing to take and nothing complete to keep: the tab shows what it showed before.
        {"Continue stopped with no games, incomplete wheel", RunMode::Continue, Held::Incomplete,
         true, none, false, false, "Concluído"},
    };
    // One AppState for every case. Each case registers its own tab and closes it at the end, so
    // events from earlier cases stay in the log.
    AppState state;
    EventLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 id = register_aba(state, default_tab_service());
        // Complete, Incomplete and Adopted differ only in the status before the counters. Adopted
        // resets it, yet the table expects it kept like a complete wheel. The counters and samples
        // set next are what a kept wheel must still show.
        with_tab(state, id, [&](TabService& tab) {
            if (c.held == Held::Nothing) return;
            tab.wheel = kOldWheel;
            tab.exported = true;
            tab.status.phase = Phase::Concluido;
            tab.status.best = kOldWheel.size();
            if (c.held == Held::Complete) tab.status.validated = true;
            if (c.held == Held::Incomplete) tab.status.validated = false;
            if (c.held == Held::Adopted) tab.status = RunStatus{};
            tab.status.max_total = 9;
            tab.status.moves = 8;
            tab.status.moved = 7;
            tab.status.deleted = 6;
            tab.samples = kOldSamples;
        });
        auto fake = std::make_shared<FakeRun>();
        fake->result = c.result;
        fake->validated = c.result_valid;
        ASSERT_TRUE(start_with(state, id, c.mode, fake_run(fake)).ok());
        ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
        // A stopped case never releases the fake, so only the stop ends it; the others release it
        // to end by itself.
        if (c.stopped) {
            with_tab(state, id, [](TabService& tab) { tab.run->stop_requested = true; });
        } else {
            fake->release = true;
        }
        // Counting from the log's current size waits for this case's own event, since earlier
        // cases' events remain.
        const std::size_t before = log.size();
        ASSERT_TRUE(rounds_until(state, log, before + 1));
        const auto snap = log.copy().back().second["snap"];
        EXPECT_EQ(snap["phase"], c.phase);
        // Checks that the counters and samples shown with the old wheel survived the run.
        auto held_figures = [&] {
            EXPECT_EQ(snap["max_total"], 9);
            EXPECT_EQ(snap["moves"], 8);
            EXPECT_EQ(snap["moved"], 7);
            EXPECT_EQ(snap["deleted"], 6);
            with_tab(state, id, [&](TabService& tab) { EXPECT_EQ(tab.samples, kOldSamples); });
        };
        // Kept: the snapshot shows the old wheel as complete and exported, with the status text
        // that stop_kept_wheel_text gives for its size.
        if (c.kept) {
            EXPECT_EQ(snap["wheel_len"], kOldWheel.size());
            EXPECT_EQ(snap["complete"], true);
            EXPECT_EQ(snap["invalid"], false);
            EXPECT_EQ(snap["best"], kOldWheel.size());
            EXPECT_EQ(snap["exported"], true);
            EXPECT_EQ(snap["status"], stop_kept_wheel_text(kOldWheel.size()));
            with_tab(state, id, [](TabService& tab) { EXPECT_EQ(tab.wheel, kOldWheel); });
            held_figures();
        } else if (c.result.empty()) {
            EXPECT_EQ(snap["wheel_len"], kOldWheel.size());
            EXPECT_NE(snap["status"], stop_kept_wheel_text(kOldWheel.size()));
            held_figures();
        } else {
            // Taken: the result shows with its own size, is not exported, and brings new samples.
            EXPECT_EQ(snap["wheel_len"], c.result.size());
            EXPECT_EQ(snap["complete"], c.result_valid.value_or(true));
            EXPECT_EQ(snap["exported"], false);
            EXPECT_NE(snap["status"], stop_kept_wheel_text(kOldWheel.size()));
            EXPECT_NE(snap["status"], stop_kept_wheel_text(c.result.size()));
            with_tab(state, id, [&](TabService& tab) {
                EXPECT_EQ(tab.wheel, c.result);
                EXPECT_NE(tab.samples, kOldSamples);
            });
        }
        // Each case's tab is closed here; the teardowns are joined once after the loop.
        fechar_aba(state, id);
    }
    join_closing_threads(state);
}

// A worker that throws, or returns without its final phase, must not leave the tab
// running: it is joined, counts as interrupted and keeps the previous wheel.
TEST_F(WatcherFixture, AWorkerThatEndsWithoutItsFinalPhaseIsJoined) {
    // Covers a worker that ends by throwing and one that returns without publishing its final
    // phase.
    for (FakeEnd end : {FakeEnd::Throw, FakeEnd::NoFinalPhase}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto broken = std::make_shared<FakeRun>();
        broken->end = end;
        broken->result = kResult;
        // Released at once, so the broken run ends as soon as it starts.
        broken->release = true;
        const std::size_t before = log.size();
        ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(broken)).ok());
        // Each run's end adds one event, so the wait counts from the log's size before it.
        ASSERT_TRUE(rounds_until(state, log, before + 1));
        with_tab(state, id, [](TabService& tab) {
            EXPECT_FALSE(is_running(tab));
            EXPECT_EQ(tab.status.phase, Phase::Interrompido);
            EXPECT_EQ(tab.wheel, kOldWheel);
            EXPECT_TRUE(tab.exported);
        });
        EXPECT_EQ(log.copy().back().second["snap"]["phase"], "Interrompido");
    }
    // The tab can run again.
    fake->result = kResult;
    // The two broken runs left two events, so a third marks this run's end.
    fake->release = true;
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    ASSERT_TRUE(rounds_until(state, log, 3));
    with_tab(state, id, [](TabService& tab) { EXPECT_EQ(tab.wheel, kResult); });
}

// The worker finishes while the test holds the tab's mutex. watch_round must skip the tab rather
// than block, so no event appears and the tab still reads as running until the lock is free.
TEST_F(WatcherFixture, ABusyTabIsSkippedUntilItsLockIsFree) {
    fake->release = true;
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
    TabHandle handle = get_aba(state, id).value();
    {
        std::unique_lock lock(handle->mutex);
        ASSERT_TRUE(wait_for([&] { return handle->tab.worker->finished->load(); }));
        for (int i = 0; i < 3; ++i) watch_round(state, log.sink());
        EXPECT_EQ(log.size(), 0u);
        EXPECT_TRUE(is_running(handle->tab));
    }
    watch_round(state, log.sink());
    EXPECT_EQ(log.size(), 1u);
}

// The sink throws on every call, yet the tab has already taken the result and is no longer
// running.
TEST_F(WatcherFixture, AFailingEventSinkLeavesTheTabFinal) {
    fake->result = kResult;
    fake->release = true;
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, fake_run(fake)).ok());
    int calls = 0;
    EventSink failing = [&](const std::string&, nlohmann::ordered_json) {
        ++calls;
        throw std::runtime_error("sem página");
    };
    ASSERT_TRUE(wait_for([&] {
        watch_round(state, failing);
        return calls > 0;
    }));
    with_tab(state, id, [](TabService& tab) {
        EXPECT_FALSE(is_running(tab));
        EXPECT_EQ(tab.wheel, kResult);
    });
}

// Closing removes the id at once. The watcher rounds in between find no tab and emit nothing. The
// weak_ptr shows the record is freed once the closing threads are joined, after the fake saw the
// stop and ended exactly once.
TEST_F(WatcherFixture, ClosingARunningTabStopsItsWorkerAndFreesTheRecord) {
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    std::weak_ptr<GuardedTab> record = get_aba(state, id).value();
    fechar_aba(state, id);
    EXPECT_FALSE(get_aba(state, id).ok());
    for (int i = 0; i < 3; ++i) watch_round(state, log.sink());
    join_closing_threads(state);
    EXPECT_TRUE(record.expired());
    EXPECT_TRUE(fake->saw_stop.load());
    EXPECT_EQ(fake->ended.load(), 1);
    EXPECT_EQ(log.size(), 0u);
}

// When a command still holds the tab as it is closed, the teardown runs on that
// command's thread as it lets go.
TEST_F(WatcherFixture, TheLastHolderRunsTheTeardown) {
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    ASSERT_TRUE(wait_for([&] { return fake->started.load() == 1; }));
    // This handle keeps the record alive past fechar_aba and join_closing_threads.
    TabHandle held = get_aba(state, id).value();
    fechar_aba(state, id);
    join_closing_threads(state);
    {
        std::lock_guard lock(held->mutex);
        // The close already requested the stop, but the teardown waits for the last handle.
        EXPECT_TRUE(held->tab.run->stop_requested.load());
    }
    std::weak_ptr<GuardedTab> record = held;
    // Dropping the last handle runs the teardown on this thread, joining the worker, so ended is 1
    // right after.
    held.reset();
    EXPECT_TRUE(record.expired());
    EXPECT_EQ(fake->ended.load(), 1);
}

// fechar_aba cancels and removes the hits job stored under the id whether or not a tab has it, and
// closing the same id twice changes nothing more.
TEST(FecharAba, CancelsTheGuaranteeReportOfAnyId) {
    AppState state;
    u32 id = register_aba(state, default_tab_service());
    HitsJob job;
    HitsJob orphan;
    {
        std::lock_guard lock(state.hits_mutex);
        state.hits[id] = job;
        state.hits[77] = orphan;
    }
    fechar_aba(state, id);
    fechar_aba(state, 77);  // never handed out
    fechar_aba(state, id);  // closed already
    // job and orphan were copied into the map, yet their cancel flags read true, so the copies
    // share one flag.
    EXPECT_TRUE(job.cancel->load());
    EXPECT_TRUE(orphan.cancel->load());
    std::lock_guard lock(state.hits_mutex);
    EXPECT_TRUE(state.hits.empty());
}

// Sixteen tabs end with results of 1 to 16 games, so each event's wheel_len tells which run it
// came from.
TEST(TabWatcher, ManyTabsRunAtOnceAndEachIsAnnouncedOnce) {
    AppState state;
    EventLog log;
    constexpr int kTabs = 16;
    std::vector<std::shared_ptr<FakeRun>> fakes;
    std::map<u32, std::size_t> sizes;
    for (int i = 0; i < kTabs; ++i) {
        u32 id = register_aba(state, default_tab_service());
        auto fake = std::make_shared<FakeRun>();
        fake->result.assign(static_cast<std::size_t>(i + 1), GameMask{0b111});
        ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
        fakes.push_back(fake);
        sizes[id] = fake->result.size();
    }
    // Every fake must be running before any is released, so all sixteen runs overlap.
    ASSERT_TRUE(wait_for([&] {
        for (auto& fake : fakes) {
            if (fake->started.load() != 1) return false;
        }
        return true;
    }));
    for (auto& fake : fakes) fake->release = true;
    ASSERT_TRUE(rounds_until(state, log, kTabs));
    for (int i = 0; i < 3; ++i) watch_round(state, log.sink());
    std::map<u32, std::size_t> announced;
    // An id seen twice would mean a run announced more than once.
    for (auto& [name, payload] : log.copy()) {
        u32 id = payload["aba"];
        EXPECT_EQ(announced.count(id), 0u);
        announced[id] = payload["snap"]["wheel_len"];
    }
    EXPECT_EQ(announced, sizes);
}

TEST(TabWatcher, TheWatcherThreadAnnouncesRunsAndStopsWhenAsked) {
    AppState state;
    EventLog log;
    // The watcher thread runs rounds into the log until its stop is requested.
    std::jthread watcher = start_tab_watcher(state, log.sink());
    auto fake = std::make_shared<FakeRun>();
    fake->result = kResult;
    u32 id = register_aba(state, default_tab_service());
    ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
    fake->release = true;
    ASSERT_TRUE(wait_for([&] { return log.size() == 1; }));
    watcher = {};  // requests the stop and joins
    with_tab(state, id, [](TabService& tab) { EXPECT_EQ(tab.wheel, kResult); });
}

// An application torn down with tabs still running stops and waits for their workers.
TEST(TabWatcher, AppStateTeardownStopsRunningTabs) {
    auto fake = std::make_shared<FakeRun>();
    {
        AppState state;
        for (int i = 0; i < 4; ++i) {
            u32 id = register_aba(state, default_tab_service());
            ASSERT_TRUE(start_with(state, id, RunMode::Full, fake_run(fake)).ok());
        }
        // One id is closed before the state goes away, mixing a closing tab with running ones; all
        // four workers must still end.
        fechar_aba(state, 2);
    }
    // Each start entered the fake once, and teardown waited for each to return.
    EXPECT_EQ(fake->started.load(), 4);
    EXPECT_EQ(fake->ended.load(), 4);
}

// Starts, stops, closes, lookups, registrations and watcher rounds from several threads
// at once. Under ThreadSanitizer this also checks that no two locks are ever taken in
// opposite orders.
TEST(TabWatcher, StartStopCloseRaces) {
    auto fake = std::make_shared<FakeRun>();
    fake->result = kResult;
    std::atomic<int> events{0};
    {
        AppState state;
        std::vector<u32> ids;
        for (int i = 0; i < 6; ++i) ids.push_back(register_aba(state, default_tab_service()));
        std::atomic<bool> quit{false};
        std::vector<std::jthread> threads;
        EventSink count = [&](const std::string&, nlohmann::ordered_json) { ++events; };
        threads.emplace_back([&] {
            while (!quit) watch_round(state, count);
        });
        for (unsigned seed = 1; seed <= 4; ++seed) {
            threads.emplace_back([&, seed] {
                std::mt19937 rng(seed);
                for (int i = 0; i < 300; ++i) {
                    // One time in four the id is shifted by 6, past the first six tabs, so
                    // commands also hit ids that do not exist or were registered later.
                    u32 id = ids[rng() % ids.size()] + (rng() % 4 == 0 ? 6u : 0u);
                    switch (rng() % 6) {
                        case 0:
                        case 1: {
                            // rng() % 3 picks one of the first three RunMode values.
                            RunMode mode = static_cast<RunMode>(rng() % 3);
                            (void)start_with(state, id, mode, fake_run(fake));
                            break;
                        }
                        case 2:
                            if (auto tab = get_aba(state, id)) {
                                std::lock_guard lock(tab.value()->mutex);
                                tab.value()->tab.run->stop_requested = true;
                            }
                            break;
                        case 3:
                            // Closes only one time in four, so tabs live long enough to run.
                            if (rng() % 4 == 0) fechar_aba(state, id);
                            break;
                        case 4:
                            register_aba(state, default_tab_service());
                            break;
                        case 5:
                            for (auto& [tab_id, handle] : collect_abas(state)) {
                                std::lock_guard lock(handle->mutex);
                                poll_run(handle->tab);
                            }
                            break;
                    }
                }
            });
        }
        // Index 0 is the watcher loop, which stops only once quit is set, so the command threads
        // are joined first.
        for (std::size_t i = 1; i < threads.size(); ++i) threads[i].join();
        quit = true;
        // Clearing joins the watcher thread.
        threads.clear();
        // Closes whatever tabs remain so every teardown is queued before the join.
        for (auto& [id, handle] : collect_abas(state)) fechar_aba(state, id);
        join_closing_threads(state);
        EXPECT_TRUE(collect_abas(state).empty());
    }
    // Every run the fake entered has returned.
    EXPECT_EQ(fake->started.load(), fake->ended.load());
    EXPECT_GT(fake->started.load(), 0);
}

TEST(FecharAba, ClosingATabGivesBackTheFreePagesItsRunLeft) {
    // The check depends on how the system allocator gives pages back, so sanitizer builds skip it.
    if (!kSystemAllocator) GTEST_SKIP() << "a sanitizer's allocator";
    return_large_blocks_when_freed();
    AppState state;
    const u32 id = register_aba(state, default_tab_service());
    // The run frees 16 MB of blocks walled in by blocks that outlive it, as the copies a run
    // hands out do: its arena cannot shrink past them by itself.
    std::vector<void*> outliving;
    long long at_run_end = 0;
    RunFunction run = [&](RunRequest) {
        // The blocks that outlive the run stay allocated past the close, so only the pages around
        // them can be given back.
        outliving = fixtures::blocks_with_holes(128, kOwnMappingFrom / 4);
        at_run_end = fixtures::resident_bytes();
    };
    ASSERT_TRUE(start_with(state, id, RunMode::Rule, run).ok());
    fechar_aba(state, id);
    join_closing_threads(state);  // the teardown has joined the worker
    const long long closed = fixtures::resident_bytes();
    // Freed only after the measurement, so the drop in resident memory cannot come from them.
    fixtures::free_blocks(outliving);
    // At least 12 MiB of the run's freed 16 MB must have left resident memory once the tab is
    // gone.
    EXPECT_GE(at_run_end - closed, 12 << 20)
        << "at the run's end " << at_run_end << ", once the tab is gone " << closed;
}

}  // namespace
}  // namespace korvex
