// A stop with the real engine, through the commands: a run cut short before it has a
// complete wheel leaves the complete wheel the tab held in place; a tab without one takes
// the run's unfinished games as always.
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

    // One start, ended through the tab watcher. With `stop_at`, the run is asked to stop at
    // the first publish of that phase; Phase::Inicio asks before the run begins, so the stop
    // meets the making of the engine.
    void run(u32 aba, RunMode mode, std::optional<Phase> stop_at) {
        RunFunction body = [stop_at](RunRequest request) {
            SharedRun& shared = *request.shared;
            if (stop_at == Phase::Inicio) {
                shared.stop_requested = true;
            } else if (stop_at) {
                shared.on_publish = [&shared, at = *stop_at](const RunStatus& status) {
                    if (status.phase == at) shared.stop_requested = true;
                };
            }
            run_engine(std::move(request));
        };
        ASSERT_TRUE(start_with(st, aba, mode, std::move(body)).ok());
        ASSERT_TRUE(eventually([&] {
            watch_round(st, {});
            return !snapshot(st, aba).value().running;
        }));
    }

    std::vector<GameMask> wheel_of(u32 aba) {
        TabHandle handle = get_aba(st, aba).value();
        std::lock_guard lock(handle->mutex);
        return handle->tab.wheel;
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
        bool kept;      // the wheel held before stays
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
        // Continue starts from the tab's wheel, so its best is never below a complete one.
        {"F6 stopped in the annealing after a complete wheel", Before::Complete, RunMode::Continue,
         Phase::Annealing, false, true},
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

        run(aba, c.mode, c.stop_at);
        const TabSnapshot snap = snapshot(st, aba).value();
        EXPECT_EQ(snap.phase, "Interrompido");  // the history still sees a stopped run
        EXPECT_EQ(snap.complete, c.complete);
        EXPECT_EQ(snap.invalid, !c.complete);
        EXPECT_GT(snap.wheel_len, 0u);
        EXPECT_EQ(guaranteed(aba), c.complete);
        if (c.kept) {
            EXPECT_EQ(wheel_of(aba), held);
            EXPECT_EQ(snap.wheel_gen, first.wheel_gen);
            EXPECT_EQ(snap.best, first.best);
            EXPECT_EQ(snap.status, stop_kept_wheel_text(held.size()));
        } else {
            EXPECT_NE(snap.wheel_gen, first.wheel_gen);  // the run's games were taken
            EXPECT_NE(snap.status, stop_kept_wheel_text(snap.wheel_len));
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
    // A run stopped once it has a complete wheel brings that wheel, and the line no longer
    // speaks of a kept one.
    run(aba, RunMode::Rule, Phase::Reduzindo);
    const TabSnapshot after = snapshot(st, aba).value();
    EXPECT_TRUE(after.complete);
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
