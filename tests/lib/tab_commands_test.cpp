/*
 * Tests the per-tab commands that read or change a tab registered in AppState. Each command
 * returns a CmdResult that `outcome` folds into "ok" or the refusal text, so success and refusal
 * are checked the same way. Tests build tabs with `default_tab_service` or `busy_tab`, register
 * them through `add`, and then inspect the record directly or through a serialized snapshot.
 * `start_held` starts a worker that publishes nothing and polls a shared flag until a stop or the
 * end of the test, which keeps the tab running while commands are tried against it. `TearDown`
 * raises that flag so every held worker can leave its loop.
 */
#include "lib/tab_commands.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "service/tab_run.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

// Folds a command's result into a single string, "ok" on success or the error text otherwise, so
// each EXPECT_EQ checks success and refusal alike.
template <class T>
std::string outcome(const CmdResult<T>& result) {
    return result ? std::string("ok") : result.error();
}

// Builds a wheel from literal masks; the initializer_list converts to the returned vector.
std::vector<GameMask> games(std::initializer_list<GameMask> masks) {
    return masks;
}

// Fixture whose `state` owns every tab a test registers. Held workers poll `release` and stop when
// it turns true.
struct TabCommands : ::testing::Test {
    AppState state;
    // Shared with the workers, which may outlive a test's frame.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);

    // Setting the flag lets any held worker leave its polling loop; without it, a worker that was
    // never stopped would keep polling after the test ends.
    void TearDown() override { *release = true; }

    // Returns the id that register_aba assigns, which every command then takes as its `aba`.
    u32 add(TabService tab) { return register_aba(state, std::move(tab)); }
    // Only while no command runs; a held worker never touches the record.
    TabService& tab(u32 aba) { return get_aba(state, aba).value()->tab; }

    // Starts a run that publishes nothing and waits for the end of the test or a stop.
    void start_held(u32 aba, RunMode mode = RunMode::Full) {
        // The lambda captures this copy of the pointer rather than the fixture, so the flag stays
        // alive however long the worker keeps polling.
        auto release_flag = release;
        // The worker body ends only when `release` is set or the tab's shared stop request is
        // raised. It checks both flags every millisecond.
        const auto started = start_with(state, aba, mode, [release_flag](RunRequest request) {
            while (!*release_flag && !request.shared->stop_requested) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // An ASSERT failure inside a void helper ends only the helper, so the caller carries on
        // with a tab that is not running.
        ASSERT_TRUE(started) << started.error();
    }

    // A tab with a wheel, a marked wheel, a finished run and every flag set.
    TabService busy_tab() {
        TabService t = default_tab_service();
        // Each mask has six bits set, matching the 6 per game of the default parameters 15/6/4/5
        // that later tests expect.
        t.wheel = games({0b111111, 0b1111110, 0b11111100});
        // The marked wheel holds a single game, so a restore can be told apart from the current
        // wheel by its count of 1.
        t.marked = games({0b111111});
        t.samples = {Sample{10, 3, 3, 0}};
        t.status.phase = Phase::Concluido;
        t.status.validated = true;
        t.status.best = 3;
        t.status.moves = 99;
        t.run_kind = RunMode::Full;
        // The cache is filled only so that tests can see which commands empty it.
        t.rows_cache = RowsCache{1, {0, 1}};
        t.exported = true;
        t.importado = true;
        return t;
    }
};

// Every command gives the same text for a tab that fechar_aba closed and for id 77, which was
// never registered.
TEST_F(TabCommands, ClosedTabAnswersTheLookupsText) {
    const std::function<std::string(u32)> commands[] = {
        [&](u32 a) { return outcome(snapshot(state, a)); },
        [&](u32 a) { return outcome(samples(state, a)); },
        [&](u32 a) { return outcome(set_params(state, a, ParamsDto{})); },
        [&](u32 a) { return outcome(swap_params(state, a)); },
        [&](u32 a) { return outcome(set_options(state, a, Options{})); },
        [&](u32 a) { return outcome(new_seed(state, a)); },
        [&](u32 a) { return outcome(clear(state, a)); },
        [&](u32 a) { return outcome(mark(state, a)); },
        [&](u32 a) { return outcome(restore(state, a)); },
    };
    const u32 closed = add(default_tab_service());
    fechar_aba(state, closed);
    for (const auto& command : commands) {
        EXPECT_EQ(command(closed), "Esta aba já foi fechada.");
        EXPECT_EQ(command(77), "Esta aba já foi fechada.");
    }
}

TEST_F(TabCommands, RefusalsOfAnIdleTabLeaveItAsItWas) {
    struct Case {
        const char* name;
        std::function<TabService()> make;
        std::function<std::string(u32)> command;
        const char* text;
    };
    const auto fresh = [] { return default_tab_service(); };
    // The previous parameters equal the current ones; swap_params treats this the same as having
    // no previous parameters.
    const auto with_prev_equal = [] {
        TabService t = default_tab_service();
        t.prev_params = t.params;
        return t;
    };
    const Case cases[] = {
        {"v 65, all wrong", fresh,
         [&](u32 a) {
             // Every field is out of range, but only the Dezenas message comes back. The cases
             // below follow the check order v, k, t, m, and the first failing check wins.
             return outcome(set_params(state, a, ParamsDto{65, 0, 0, 99}));
         },
         "Dezenas deve ficar entre 3 e 64"},
        {"k = v", fresh,
         [&](u32 a) {
             // Here k = v = 10, but k may be at most v-1 = 9.
             return outcome(set_params(state, a, ParamsDto{10, 10, 2, 3}));
         },
         "Por jogo deve ficar entre 1 e Dezenas-1"},
        {"t 0", fresh,
         [&](u32 a) {
             // Here t = 0 is below the lower bound of 1.
             return outcome(set_params(state, a, ParamsDto{10, 5, 0, 3}));
         },
         "Garantia deve ficar entre 1 e Por jogo"},
        {"m below t", fresh,
         [&](u32 a) {
             // Here m = 3 is below t = 4.
             return outcome(set_params(state, a, ParamsDto{10, 5, 4, 3}));
         },
         "Condição deve ficar entre Garantia e Dezenas-1"},
        {"too many formations", fresh,
         [&](u32 a) {
             // Each single range passes (20 ≤ 29, 10 ≤ 20, 14 between 10 and 29). The size check
             // still fails because C(30,14) = 145,422,675 is above 120 million.
             return outcome(set_params(state, a, ParamsDto{30, 20, 10, 14}));
         },
         "C(Dezenas,Condição) acima de 120 milhões de formações"},
        {"swap without previous", fresh, [&](u32 a) { return outcome(swap_params(state, a)); },
         "Nenhum parâmetro anterior."},
        {"swap with equal previous", with_prev_equal,
         [&](u32 a) { return outcome(swap_params(state, a)); }, "Nenhum parâmetro anterior."},
        {"clear with nothing", fresh, [&](u32 a) { return outcome(clear(state, a)); },
         "Nada para limpar agora."},
        {"mark without wheel", fresh, [&](u32 a) { return outcome(mark(state, a)); },
         "Gere um fechamento primeiro (F9 ou F8)."},
        {"restore without marked", fresh, [&](u32 a) { return outcome(restore(state, a)); },
         "Nenhum fechamento marcado."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 aba = add(c.make());
        // Comparing the whole serialized snapshot before and after catches a change to any field,
        // not just the ones the refusal concerns.
        const std::string before = serialize_snapshot(snapshot(state, aba).value());
        EXPECT_EQ(c.command(aba), c.text);
        EXPECT_EQ(serialize_snapshot(snapshot(state, aba).value()), before);
    }
}

TEST_F(TabCommands, WhileRunningOnlyReadsOptionsSeedAndMarkAreAllowed) {
    // The previous parameters differ from the current ones, so when idle swap_params would be
    // allowed.
    TabService t = busy_tab();
    t.prev_params = ParamsDto{15, 6, 4, 4};
    const u32 aba = add(std::move(t));
    start_held(aba);
    const std::vector<GameMask> wheel_before = tab(aba).wheel;

    // An invalid v = 65 still gets the running refusal, so the running check comes before
    // validation.
    EXPECT_EQ(outcome(set_params(state, aba, ParamsDto{65, 0, 0, 0})),
              "Pare o cálculo antes de mudar os parâmetros.");
    EXPECT_EQ(outcome(set_params(state, aba, ParamsDto{15, 6, 4, 4})),
              "Pare o cálculo antes de mudar os parâmetros.");
    // While running, swap, clear and restore answer with their idle refusal texts even though this
    // tab has a different previous set, a wheel and a marked wheel.
    EXPECT_EQ(outcome(swap_params(state, aba)), "Nenhum parâmetro anterior.");
    EXPECT_EQ(outcome(clear(state, aba)), "Nada para limpar agora.");
    EXPECT_EQ(outcome(restore(state, aba)), "Nenhum fechamento marcado.");
    // The parameters are still busy_tab's 15/6/4/5.
    EXPECT_EQ(tab(aba).params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(tab(aba).wheel, wheel_before);
    EXPECT_EQ(tab(aba).marked, games({0b111111}));

    // Marking copies the wheel from before the start.
    EXPECT_EQ(mark(state, aba).value(), 3u);
    EXPECT_EQ(tab(aba).marked, wheel_before);
    const Options o{false, 5, false, 12};
    EXPECT_EQ(outcome(set_options(state, aba, o)), "ok");
    EXPECT_EQ(tab(aba).options, o);
    // new_seed returns the new seed, and every seed it gives stays below 1,000,000.
    EXPECT_LT(new_seed(state, aba).value(), 1'000'000u);
    const TabSnapshot snap = snapshot(state, aba).value();
    EXPECT_TRUE(snap.running);
    // The held worker never publishes, so the snapshot stays in the phase the start set.
    EXPECT_EQ(snap.phase, "Preparando");
    EXPECT_EQ(snap.options.time_limit_secs, 5u);
    EXPECT_TRUE(samples(state, aba).value().empty());  // the start emptied them
}

// A real parameter change stores the old parameters in prev_params and empties the wheel, marked
// wheel, samples, cache, run kind and both flags. Swapping twice returns to where it began.
TEST_F(TabCommands, SetParamsDiscardsTheRunStateAndSwapGoesBackAndForth) {
    const u32 aba = add(busy_tab());
    ASSERT_EQ(outcome(set_params(state, aba, ParamsDto{15, 6, 4, 4})), "ok");
    const TabService& t = tab(aba);
    EXPECT_EQ(t.params, (ParamsDto{15, 6, 4, 4}));
    EXPECT_EQ(t.prev_params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_TRUE(t.wheel.empty());
    EXPECT_TRUE(t.marked.empty());
    EXPECT_TRUE(t.samples.empty());
    EXPECT_FALSE(t.rows_cache);
    EXPECT_FALSE(t.run_kind);
    EXPECT_FALSE(t.exported);
    EXPECT_FALSE(t.importado);
    EXPECT_EQ(t.options, Options{});
    TabSnapshot snap = snapshot(state, aba).value();
    EXPECT_EQ(snap.phase, "Início");
    EXPECT_FALSE(snap.invalid);
    EXPECT_EQ(snap.moves, 0u);
    // Swap is enabled now that prev_params differs from params.
    EXPECT_TRUE(snap.enabled.swap_params);

    // Swap exchanges params and prev_params; the wheel stays empty.
    ASSERT_EQ(outcome(swap_params(state, aba)), "ok");
    EXPECT_EQ(t.params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(t.prev_params, (ParamsDto{15, 6, 4, 4}));
    EXPECT_TRUE(t.wheel.empty());
    ASSERT_EQ(outcome(swap_params(state, aba)), "ok");
    EXPECT_EQ(t.params, (ParamsDto{15, 6, 4, 4}));
    EXPECT_EQ(t.prev_params, (ParamsDto{15, 6, 4, 5}));
}

// Swapping counts as a parameter change, so the wheel and marked wheel computed under 15/6/4/5 are
// dropped and importado is cleared.
TEST_F(TabCommands, SwapDiscardsAWheelComputedSinceTheChange) {
    TabService record = busy_tab();
    record.prev_params = ParamsDto{20, 6, 3, 5};
    const u32 aba = add(std::move(record));
    ASSERT_EQ(outcome(swap_params(state, aba)), "ok");
    EXPECT_EQ(tab(aba).params, (ParamsDto{20, 6, 3, 5}));
    EXPECT_TRUE(tab(aba).wheel.empty());
    EXPECT_TRUE(tab(aba).marked.empty());
    EXPECT_FALSE(tab(aba).importado);
}

TEST_F(TabCommands, SetParamsWithTheTabsOwnParametersChangesNothing) {
    TabService record = busy_tab();
    record.prev_params = ParamsDto{20, 6, 3, 5};
    const u32 aba = add(std::move(record));
    const std::string before = serialize_snapshot(snapshot(state, aba).value());
    // Setting the tab's own parameters returns "ok" but is a no-op. The snapshot, samples and rows
    // cache all stay as they were.
    ASSERT_EQ(outcome(set_params(state, aba, ParamsDto{15, 6, 4, 5})), "ok");
    EXPECT_EQ(serialize_snapshot(snapshot(state, aba).value()), before);
    EXPECT_EQ(tab(aba).samples.size(), 1u);
    EXPECT_TRUE(tab(aba).rows_cache);
}

// A tab with only a marked wheel still has something to clear. A second clear finds both wheels
// empty and refuses.
TEST_F(TabCommands, ClearEmptiesBothWheelsAndKeepsParametersAndOptions) {
    TabService only_marked = default_tab_service(Options{false, 7, false, 3});
    only_marked.marked = games({0b111});
    only_marked.prev_params = ParamsDto{20, 6, 3, 5};
    const u32 a = add(std::move(only_marked));
    ASSERT_EQ(outcome(clear(state, a)), "ok");
    EXPECT_TRUE(tab(a).marked.empty());
    EXPECT_EQ(tab(a).prev_params, (ParamsDto{20, 6, 3, 5}));
    EXPECT_EQ(tab(a).options, (Options{false, 7, false, 3}));
    EXPECT_EQ(outcome(clear(state, a)), "Nada para limpar agora.");

    // Clearing the busy tab also drops best, mode, the export and import flags, the cache and the
    // samples, but it keeps the parameters.
    const u32 b = add(busy_tab());
    ASSERT_EQ(outcome(clear(state, b)), "ok");
    const TabSnapshot snap = snapshot(state, b).value();
    EXPECT_EQ(snap.wheel_len, 0u);
    EXPECT_EQ(snap.marked_len, 0u);
    EXPECT_EQ(snap.best, std::nullopt);
    EXPECT_EQ(snap.mode, "");
    EXPECT_FALSE(snap.exported);
    EXPECT_FALSE(snap.importado);
    EXPECT_EQ(snap.params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_FALSE(tab(b).rows_cache);
    EXPECT_TRUE(tab(b).samples.empty());
}

// Mark copies the wheel into marked and returns its size. Restore copies marked back into wheel,
// clears the cache and the exported flag, sets importado, and keeps run_kind and samples.
TEST_F(TabCommands, MarkAndRestoreRoundTrip) {
    const u32 aba = add(busy_tab());
    tab(aba).status.best = 2;  // the last run's best, smaller than the marked wheel
    EXPECT_EQ(mark(state, aba).value(), 3u);
    EXPECT_EQ(tab(aba).marked, tab(aba).wheel);
    const std::vector<GameMask> marked = tab(aba).marked;

    tab(aba).wheel = games({0b1});  // a later run's result
    EXPECT_EQ(restore(state, aba).value(), 3u);
    const TabService& t = tab(aba);
    EXPECT_EQ(t.wheel, marked);
    EXPECT_EQ(t.marked, marked);
    EXPECT_FALSE(t.rows_cache);
    EXPECT_FALSE(t.exported);
    EXPECT_TRUE(t.importado);
    EXPECT_EQ(t.run_kind, RunMode::Full);
    EXPECT_EQ(t.samples.size(), 1u);
    const TabSnapshot snap = snapshot(state, aba).value();
    EXPECT_EQ(snap.wheel_len, 3u);
    EXPECT_EQ(snap.total, 3u);
    // best still reports the last run's value of 2, not the restored wheel's 3 games.
    EXPECT_EQ(snap.best, 2u);

    // A second mark replaces the first.
    tab(aba).wheel = games({0b1, 0b10});
    EXPECT_EQ(mark(state, aba).value(), 2u);
    EXPECT_EQ(restore(state, aba).value(), 2u);
}

// wheel_gen rises whenever the wheel is replaced, even by a wheel of the same length, so a reader
// that compares only lengths would miss the change.
TEST_F(TabCommands, WheelGenerationMovesOnEveryReplacementEvenAtTheSameSize) {
    const u32 aba = add(busy_tab());
    const auto gen = [&] { return snapshot(state, aba).value().wheel_gen; };
    const u64 g0 = gen();
    ASSERT_EQ(mark(state, aba).value(), 3u);
    EXPECT_EQ(gen(), g0);                              // marking leaves the wheel as it is
    tab(aba).wheel = games({0b1011, 0b1101, 0b1110});  // another wheel of the same size
    // The restore replaces a three-game wheel with another three-game wheel, and the generation
    // still rises.
    ASSERT_EQ(restore(state, aba).value(), 3u);
    const u64 g1 = gen();
    EXPECT_GT(g1, g0);
    ASSERT_EQ(restore(state, aba).value(), 3u);
    EXPECT_GT(gen(), g1);
    const u64 g2 = gen();
    ASSERT_EQ(outcome(clear(state, aba)), "ok");
    EXPECT_GT(gen(), g2);
}

// Restore returns 1 because busy_tab's marked wheel has one game. Afterwards the snapshot reads as
// idle and valid whatever the previous phase was.
TEST_F(TabCommands, ARestoredWheelCarriesNoVerdictOfTheLastRun) {
    // The last run ended accepted or rejected; neither verdict is about the marked wheel.
    for (bool validated : {true, false}) {
        SCOPED_TRACE(validated ? "accepted" : "rejected");
        TabService t = busy_tab();
        t.status.validated = validated;
        t.status.phase = validated ? Phase::Concluido : Phase::Interrompido;
        t.importado = false;
        const u32 aba = add(std::move(t));
        ASSERT_EQ(restore(state, aba).value(), 1u);
        const TabSnapshot snap = snapshot(state, aba).value();
        EXPECT_EQ(snap.phase, "Início");
        EXPECT_FALSE(snap.invalid);
        EXPECT_TRUE(snap.complete);
        EXPECT_EQ(snap.status, kStatusIdleText);
        EXPECT_EQ(snap.suggested, SuggestedAction::None);
        EXPECT_EQ(tab(aba).status.moves, 99u);  // the run's counters stay
    }
}

TEST_F(TabCommands, NewSeedChangesOnlyTheSeed) {
    const u32 aba = add(busy_tab());
    // busy_tab keeps the default options, so `before` holds the default seed.
    const std::string before = serialize_snapshot(snapshot(state, aba).value());
    const u64 seed = new_seed(state, aba).value();
    EXPECT_LT(seed, 1'000'000u);
    EXPECT_EQ(tab(aba).options.seed, seed);
    TabSnapshot snap = snapshot(state, aba).value();
    // Putting the default seed back into the new snapshot makes it equal to `before` only if the
    // seed was the sole change.
    snap.options.seed = Options{}.seed;
    EXPECT_EQ(serialize_snapshot(snap), before);
}

TEST(SeedClock, TicksOfAHundredNanosecondsSince1970) {
    EXPECT_EQ(seed_clock_ns(timespec{0, 0}), 0u);
    EXPECT_EQ(seed_clock_ns(timespec{1, 99}), 1'000'000'000u);
    EXPECT_EQ(seed_clock_ns(timespec{1, 123'456'789}), 1'123'456'700u);
    EXPECT_EQ(seed_clock_ns(timespec{1'700'000'000, 123'456'789}), 1'700'000'000'123'456'700u);
    // Before 1970.
    EXPECT_EQ(seed_clock_ns(timespec{-1, 999'999'999}), 1u);
    // Far ahead, the reckoning wraps in 64 bits.
    EXPECT_EQ(seed_clock_ns(timespec{99'999'999'999, 999'999'999}), 7'766'279'631'452'241'820u);

    // Every expected seed below is under 1,000,000, the same bound new_seed is checked against
    // above.
    EXPECT_EQ(seed_from_clock_ns(0), 0u);
    EXPECT_EQ(seed_from_clock_ns(1'000'000'000), 3533u);
    EXPECT_EQ(seed_from_clock_ns(1'123'456'700), 465159u);
    EXPECT_EQ(seed_from_clock_ns(1'700'000'000'123'456'700), 13822u);
    EXPECT_EQ(seed_from_clock_ns(7'766'279'631'452'241'820u), 355163u);
}

TEST_F(TabCommands, SamplesAndPreviewAnswers) {
    const u32 aba = add(busy_tab());
    // samples returns the tab's stored list as it is.
    EXPECT_EQ(samples(state, aba).value(), (std::vector<Sample>{Sample{10, 3, 3, 0}}));
    // preview_params validates without a tab. Here t = 7 exceeds k = 6, so it gives the Garantia
    // message; the default ParamsDto is valid.
    const Preview bad = preview_params(ParamsDto{15, 6, 7, 8});
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.error, "Garantia deve ficar entre 1 e Por jogo");
    EXPECT_TRUE(preview_params(ParamsDto{}).valid);
}

}  // namespace
}  // namespace korvex
