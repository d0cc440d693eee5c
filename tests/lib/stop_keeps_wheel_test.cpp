// A stop with the real engine, through the commands: a run cut short leaves the complete
// wheel the tab held in place, with its counters and samples, unless it brings a smaller
// complete wheel of its own; a tab without one takes the run's unfinished games as always.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/tab_commands.h"
#include "service/hits.h"
#include "service/tab_run.h"
#include "service/tab_snapshot.h"
#include "service/tab_watcher.h"
#include "support/eventually.h"

namespace korvex {
namespace {

using fixtures::eventually;

// Enough formations (74,613) that the construction looks at the stop flag before its end.
const ParamsDto kParams{22, 6, 3, 6};
// No time limit: every run ends the same way on any machine.
const Options kNoLimit{false, 30, true, 59087};

// What the tab holds before the run under test.
enum class Before {
    Nothing,
    Complete,    // a Rule run that ended by its own rule
    Incomplete,  // a Rule run stopped in its construction
};

struct StopKeepsWheel : ::testing::Test {
    AppState st;

    // The engine's final status of the last run (its wheel left out): what the run itself
    // ended with, whatever the tab then kept.
    RunStatus run_end;

    // One start, ended through the tab watcher. With `stop_at`, the run is asked to stop at
    // the `nth` publish of that phase; Phase::Inicio asks before the run begins, so the stop
    // meets the making of the engine.
    void run(u32 aba, RunMode mode, std::optional<Phase> stop_at, u32 nth = 1) {
        auto end = std::make_shared<RunStatus>();
        RunFunction body = [stop_at, nth, end](RunRequest request) {
            SharedRun& shared = *request.shared;
            if (stop_at == Phase::Inicio) shared.stop_requested = true;
            shared.on_publish = [&shared, stop_at, nth, end,
                                 seen = u32{0}](const RunStatus& status) mutable {
                if (stop_at && status.phase == *stop_at && ++seen == nth)
                    shared.stop_requested = true;
                if (status.phase == Phase::Concluido || status.phase == Phase::Interrompido) {
                    *end = status;
                    end->best_wheel.clear();
                }
            };
            run_engine(std::move(request));
        };
        ASSERT_TRUE(start_with(st, aba, mode, std::move(body)).ok());
        ASSERT_TRUE(eventually([&] {
            watch_round(st, {});
            return !snapshot(st, aba).value().running;
        }));
        run_end = *end;
    }

    // The run ended with a complete wheel smaller than `held` games.
    bool run_brought_smaller(std::size_t held) const {
        return run_end.validated == true && run_end.best < held;
    }

    std::vector<GameMask> wheel_of(u32 aba) {
        TabHandle handle = get_aba(st, aba).value();
        std::lock_guard lock(handle->mutex);
        return handle->tab.wheel;
    }

    // The counters and samples the page shows with the tab's wheel.
    struct Figures {
        u64 max_total, moves, moved, deleted;
        std::vector<Sample> samples;
        friend bool operator==(const Figures&, const Figures&) = default;
    };
    Figures figures_of(u32 aba) {
        const TabSnapshot snap = snapshot(st, aba).value();
        return {snap.max_total, snap.moves, snap.moved, snap.deleted, samples(st, aba).value()};
    }

    bool guaranteed(u32 aba) {
        const auto report = hits(st, aba, 2);
        EXPECT_TRUE(report.ok() && report.value().has_value());
        return report.ok() && report.value() && report.value()->guarantee_ok;
    }
};

TEST_F(StopKeepsWheel, AStoppedRunNeverTradesACompleteWheelForAnIncompleteOne) {
    struct Case {
        const char* name;
        Before before;
        RunMode mode;
        Phase stop_at;
        // The wheel held before stays; unset: it stays unless the run ended with a smaller
        // complete one.
        std::optional<bool> kept;
        bool complete;  // what the tab holds at the end
    };
    const Case cases[] = {
        {"F9 stopped in the construction after a complete wheel", Before::Complete, RunMode::Rule,
         Phase::Construindo, true, true},
        {"F8 stopped in the construction after a complete wheel", Before::Complete, RunMode::Full,
         Phase::Construindo, true, true},
        // A stop before the run has any games leaves it nothing to offer.
        {"F9 stopped while the engine is made after a complete wheel", Before::Complete,
         RunMode::Rule, Phase::Inicio, true, true},
        {"F8 stopped while the engine is made after a complete wheel", Before::Complete,
         RunMode::Full, Phase::Inicio, true, true},
        {"F6 stopped before its wheel is loaded after a complete wheel", Before::Complete,
         RunMode::Continue, Phase::Inicio, true, true},
        // Continue starts from the tab's wheel: its best is that wheel or a smaller one.
        {"F6 stopped in the annealing after a complete wheel", Before::Complete, RunMode::Continue,
         Phase::Annealing, std::nullopt, true},
        {"F9 stopped in the construction on an empty tab", Before::Nothing, RunMode::Rule,
         Phase::Construindo, false, false},
        {"F8 stopped in the construction after an incomplete wheel", Before::Incomplete,
         RunMode::Full, Phase::Construindo, false, false},
        {"F6 stopped in the annealing after an incomplete wheel", Before::Incomplete,
         RunMode::Continue, Phase::Annealing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 aba = register_aba(st, new_tab_service(kParams, kNoLimit));
        if (c.before == Before::Complete) run(aba, RunMode::Rule, std::nullopt);
        if (c.before == Before::Incomplete) run(aba, RunMode::Rule, Phase::Construindo);
        const TabSnapshot first = snapshot(st, aba).value();
        ASSERT_EQ(first.complete, c.before == Before::Complete);
        const std::vector<GameMask> held = wheel_of(aba);
        const Figures held_figures = figures_of(aba);

        run(aba, c.mode, c.stop_at);
        const TabSnapshot snap = snapshot(st, aba).value();
        EXPECT_EQ(snap.phase, "Interrompido");  // the history still sees a stopped run
        EXPECT_EQ(snap.complete, c.complete);
        EXPECT_EQ(snap.invalid, !c.complete);
        EXPECT_GT(snap.wheel_len, 0u);
        EXPECT_EQ(guaranteed(aba), c.complete);
        if (c.kept.value_or(!run_brought_smaller(held.size()))) {
            EXPECT_EQ(wheel_of(aba), held);
            EXPECT_EQ(snap.wheel_gen, first.wheel_gen);
            EXPECT_EQ(snap.best, first.best);
            EXPECT_EQ(snap.status, stop_kept_wheel_text(held.size()));
            EXPECT_EQ(figures_of(aba), held_figures);
        } else {
            EXPECT_NE(snap.wheel_gen, first.wheel_gen);  // the run's games were taken
            EXPECT_NE(snap.status, stop_kept_wheel_text(snap.wheel_len));
        }
        fechar_aba(st, aba);
    }
    join_closing_threads(st);
}

// Stopped once it has complete games of its own (in its reduction or its annealing), a run
// leaves the tab's complete wheel in place unless its own is smaller, and the wheel that
// stays keeps the counters and progress samples of the run that made it.
TEST_F(StopKeepsWheel, AStoppedRunBringsItsCompleteWheelOnlyWhenItIsSmaller) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // On two busy processors one of its twelve runs outlasted a minute in the address
    // sanitizer's build.
    GTEST_SKIP() << "whole engine runs, many times slower under a sanitizer; the watcher's "
                    "side of the rule runs there in the PollRun table";
#endif
    const ParamsDto params{28, 6, 4, 6};
    const Options other_seed{false, 30, true, 1};
    struct Case {
        const char* name;
        // What the tab holds before: a Rule run's reduced wheel, else the complete wheel of
        // a construction (a Rule run stopped as its reduction starts).
        bool held_reduced;
        RunMode mode;
        Phase stop_at;
        u32 nth;  // stopped at this publish of the phase
        // Unset: the wheel stays unless the run's own complete wheel is smaller.
        std::optional<bool> kept;
    };
    const Case cases[] = {
        // A construction's wheel is far larger than a reduced one.
        {"F9 stopped as its reduction starts", true, RunMode::Rule, Phase::Reduzindo, 1, true},
        {"F8 stopped as its reduction starts", true, RunMode::Full, Phase::Reduzindo, 1, true},
        {"F9 stopped in its reduction", true, RunMode::Rule, Phase::Reduzindo, 4, std::nullopt},
        {"F8 stopped in its annealing", true, RunMode::Full, Phase::Annealing, 1, std::nullopt},
        {"F6 stopped in its annealing", true, RunMode::Continue, Phase::Annealing, 1, std::nullopt},
        {"F8 stopped in its annealing after a construction's wheel", false, RunMode::Full,
         Phase::Annealing, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 aba = register_aba(st, new_tab_service(params, kNoLimit));
        run(aba, RunMode::Rule, c.held_reduced ? std::nullopt : std::optional(Phase::Reduzindo));
        const TabSnapshot first = snapshot(st, aba).value();
        ASSERT_TRUE(first.complete);
        const std::vector<GameMask> held = wheel_of(aba);
        const Figures held_figures = figures_of(aba);
        ASSERT_TRUE(set_options(st, aba, other_seed).ok());

        run(aba, c.mode, c.stop_at, c.nth);
        ASSERT_EQ(run_end.phase, Phase::Interrompido);
        ASSERT_EQ(run_end.validated, true);  // the run had a complete wheel when stopped
        const bool kept = c.kept.value_or(!run_brought_smaller(held.size()));
        ASSERT_EQ(kept, !run_brought_smaller(held.size()))
            << "held " << held.size() << ", the run's " << run_end.best;
        const TabSnapshot snap = snapshot(st, aba).value();
        EXPECT_EQ(snap.phase, "Interrompido");
        EXPECT_TRUE(snap.complete);
        EXPECT_TRUE(guaranteed(aba));
        if (kept) {
            EXPECT_EQ(wheel_of(aba), held) << "the run's " << run_end.best << " games";
            EXPECT_EQ(snap.wheel_gen, first.wheel_gen);
            EXPECT_EQ(snap.total, held.size());
            EXPECT_EQ(snap.best, held.size());
            EXPECT_EQ(snap.status, stop_kept_wheel_text(held.size()));
            EXPECT_EQ(figures_of(aba), held_figures);
        } else {
            EXPECT_EQ(snap.wheel_len, run_end.best);
            EXPECT_LT(snap.wheel_len, held.size());
            EXPECT_EQ(snap.status, kStatusIdleText);
            const Figures figures = figures_of(aba);
            EXPECT_EQ(figures.max_total, run_end.max_total);
            ASSERT_FALSE(figures.samples.empty());
            EXPECT_EQ(figures.samples.back().total, run_end.best);
        }
        fechar_aba(st, aba);
    }
    join_closing_threads(st);
}

// The sentence explains the wheel in front only while it is the one the stop kept.
TEST_F(StopKeepsWheel, TheStatusLineTellsOfTheKeptWheelUntilTheWheelChanges) {
    const u32 aba = register_aba(st, new_tab_service(kParams, kNoLimit));
    run(aba, RunMode::Rule, std::nullopt);
    ASSERT_TRUE(mark(st, aba).ok());
    run(aba, RunMode::Full, Phase::Construindo);
    const TabSnapshot kept = snapshot(st, aba).value();
    EXPECT_EQ(kept.status, stop_kept_wheel_text(kept.wheel_len));
    EXPECT_EQ(kept.suggested, SuggestedAction::None);

    ASSERT_TRUE(restore(st, aba).ok());
    EXPECT_EQ(snapshot(st, aba).value().status, kStatusIdleText);

    run(aba, RunMode::Full, Phase::Construindo);
    EXPECT_EQ(snapshot(st, aba).value().status, stop_kept_wheel_text(kept.wheel_len));
    // A run that ends by itself brings its wheel, whatever its size, and the line no longer
    // speaks of a kept one.
    run(aba, RunMode::Rule, std::nullopt);
    const TabSnapshot after = snapshot(st, aba).value();
    EXPECT_TRUE(after.complete);
    EXPECT_NE(after.wheel_gen, kept.wheel_gen);
    EXPECT_EQ(after.status, kStatusIdleText);
    fechar_aba(st, aba);
    join_closing_threads(st);
}

TEST(StopKeptWheelText, GroupsThousandsAndAgreesInNumber) {
    const std::pair<u64, const char*> cases[] = {
        {1, "Parado antes de completar: ficou o fechamento anterior (1 jogo)."},
        {999, "Parado antes de completar: ficou o fechamento anterior (999 jogos)."},
        {16073, "Parado antes de completar: ficou o fechamento anterior (16.073 jogos)."},
        {1234567, "Parado antes de completar: ficou o fechamento anterior (1.234.567 jogos)."},
    };
    for (const auto& [games, text] : cases) EXPECT_EQ(stop_kept_wheel_text(games), text);
}

}  // namespace
}  // namespace korvex
