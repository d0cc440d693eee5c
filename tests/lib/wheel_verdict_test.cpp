// Every way a tab's wheel changes, with the real engine: after each step the verdict the
// snapshot shows (complete, invalid, the status line) must agree with the guarantee report
// on the same tab.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/matriz_commands.h"
#include "lib/tab_commands.h"
#include "service/hits.h"
#include "service/tab_run.h"
#include "service/tab_watcher.h"
#include "support/eventually.h"

namespace korvex {
namespace {

using fixtures::eventually;

// Few enough formations that making the engine never looks at the stop flag, so a stop
// given at the start first meets the load of a given wheel.
const ParamsDto kSmall{20, 6, 3, 5};
// Enough formations that making the engine looks at the stop flag.
const ParamsDto kLarge{22, 6, 3, 6};
// No time limit: the runs end the same way on any machine.
const Options kNoLimit{false, 30, true, 59087};

enum class Step {
    Rule,                    // a run that ends by its own rule
    RuleStopInConstruction,  // ends with the construction's incomplete games
    RuleStopInReduction,     // ends with the construction's complete wheel
    FullStopInAnnealing,
    RuleStopAtCreation,  // kLarge only: stopped while the engine is made, no result
    ContinueStopInLoad,  // kSmall only: stopped while the wheel is loaded, no result
    Mark,
    MarkDuringRun,  // marks while a run is in progress, then lets the run end by its rule
    Restore,
    Clear,
    SetParams,  // to the other parameter set
    Swap,
    Adopt,  // a checked complete wheel for the tab's parameters
};

struct Scenario {
    const char* name;
    ParamsDto params;
    std::vector<Step> steps;
    bool complete;      // at the end
    const char* phase;  // at the end
};

struct WheelVerdicts : ::testing::Test {
    AppState st;

    // Runs one start to its end through the tab watcher. `stop_at` names the phase whose
    // first publish asks the run to stop; Phase::Inicio asks before the run begins.
    // `gate`, when given, holds the run back until it is set.
    void run(u32 aba, RunMode mode, std::optional<Phase> stop_at,
             const std::shared_ptr<std::atomic<bool>>& gate = nullptr) {
        RunFunction body = [stop_at, gate](RunRequest request) {
            if (gate) eventually([&] { return gate->load(); });
            SharedRun& shared = *request.shared;
            if (stop_at == Phase::Inicio) shared.stop_requested = true;
            if (stop_at && stop_at != Phase::Inicio) {
                shared.on_publish = [&shared, at = *stop_at](const RunStatus& status) {
                    if (status.phase == at) shared.stop_requested = true;
                };
            }
            run_engine(std::move(request));
        };
        ASSERT_TRUE(start_with(st, aba, mode, std::move(body)).ok());
        if (gate) return;
        finish(aba);
    }

    void finish(u32 aba) {
        ASSERT_TRUE(eventually([&] {
            watch_round(st, {});
            TabHandle handle = get_aba(st, aba).value();
            std::lock_guard lock(handle->mutex);
            return !is_running(handle->tab);
        }));
    }

    // A complete wheel for the parameters, as a checked wheel file would bring it.
    static std::vector<GameMask> complete_wheel(const ParamsDto& params) {
        TabService model = new_tab_service(params, kNoLimit);
        auto shared = std::make_shared<SharedRun>();
        run_engine(build_run_request(model, RunMode::Rule, shared));
        EXPECT_EQ(shared->status.validated, true);
        return shared->status.best_wheel;
    }

    void apply(u32 aba, Step step) {
        switch (step) {
            case Step::Rule:
                return run(aba, RunMode::Rule, std::nullopt);
            case Step::RuleStopInConstruction:
                return run(aba, RunMode::Rule, Phase::Construindo);
            case Step::RuleStopInReduction:
                return run(aba, RunMode::Rule, Phase::Reduzindo);
            case Step::FullStopInAnnealing:
                return run(aba, RunMode::Full, Phase::Annealing);
            case Step::RuleStopAtCreation:
                return run(aba, RunMode::Rule, Phase::Inicio);
            case Step::ContinueStopInLoad:
                return run(aba, RunMode::Continue, Phase::Inicio);
            case Step::Mark:
                ASSERT_TRUE(mark(st, aba).ok());
                return;
            case Step::MarkDuringRun: {
                auto gate = std::make_shared<std::atomic<bool>>(false);
                run(aba, RunMode::Rule, std::nullopt, gate);
                ASSERT_TRUE(mark(st, aba).ok());
                *gate = true;
                return finish(aba);
            }
            case Step::Restore:
                ASSERT_TRUE(restore(st, aba).ok());
                return;
            case Step::Clear:
                ASSERT_TRUE(clear(st, aba).ok());
                return;
            case Step::SetParams: {
                const ParamsDto now = snapshot(st, aba).value().params;
                ASSERT_TRUE(set_params(st, aba, now == kSmall ? kLarge : kSmall).ok());
                return;
            }
            case Step::Swap:
                ASSERT_TRUE(swap_params(st, aba).ok());
                return;
            case Step::Adopt: {
                const ParamsDto params = snapshot(st, aba).value().params;
                st.checked_matriz = CheckedMatriz{"matriz.txt", params, complete_wheel(params)};
                ASSERT_TRUE(matriz_adotar(st, aba, "matriz.txt", params).ok());
                return;
            }
        }
    }

    // The shown verdict against the report on the same wheel.
    void expect_agreement(u32 aba) {
        const TabSnapshot snap = snapshot(st, aba).value();
        if (snap.wheel_len == 0) {
            EXPECT_FALSE(snap.complete);
            EXPECT_FALSE(hits(st, aba, 2).ok());
            return;
        }
        const auto report = hits(st, aba, 2);
        ASSERT_TRUE(report.ok() && report.value().has_value());
        const bool ok = report.value()->guarantee_ok;
        EXPECT_EQ(snap.complete, ok) << "wheel of " << snap.wheel_len << " games";
        EXPECT_EQ(snap.invalid, !ok);
        EXPECT_EQ(snap.status == kStatusIncompleteText, !ok) << snap.status;
    }
};

TEST_F(WheelVerdicts, TheShownVerdictIsTheReportsAfterEveryChangeOfTheWheel) {
    using enum Step;
    const Scenario scenarios[] = {
        {"a run with a result", kSmall, {Rule}, true, "Concluído"},
        {"a stop in the construction", kSmall, {RuleStopInConstruction}, false, "Interrompido"},
        {"a stop in the reduction", kSmall, {RuleStopInReduction}, true, "Interrompido"},
        {"a stop in the annealing", kSmall, {FullStopInAnnealing}, true, "Interrompido"},
        {"a stop while the engine is made keeps a complete wheel's verdict",
         kLarge,
         {Rule, RuleStopAtCreation},
         true,
         "Interrompido"},
        {"a stop while the engine is made keeps an incomplete wheel's verdict",
         kLarge,
         {RuleStopInConstruction, RuleStopAtCreation},
         false,
         "Interrompido"},
        {"a stop in the load keeps a complete wheel's verdict",
         kSmall,
         {Rule, ContinueStopInLoad},
         true,
         "Interrompido"},
        {"a stop in the load keeps an incomplete wheel's verdict",
         kSmall,
         {RuleStopInConstruction, ContinueStopInLoad},
         false,
         "Interrompido"},
        {"restore brings back an incomplete wheel's verdict",
         kSmall,
         {RuleStopInConstruction, Mark, Rule, Restore},
         false,
         "Início"},
        {"restore brings back a complete wheel's verdict",
         kSmall,
         {Rule, Mark, RuleStopInConstruction, Restore},
         true,
         "Início"},
        {"a mark during a run takes the verdict of the wheel before the start",
         kSmall,
         {RuleStopInConstruction, MarkDuringRun, Restore},
         false,
         "Início"},
        {"clear", kSmall, {Rule, Mark, Clear}, false, "Início"},
        {"a parameter change and a swap",
         kSmall,
         {Rule, Mark, SetParams, Rule, Swap},
         false,
         "Início"},
        {"an adoption", kSmall, {RuleStopInConstruction, Mark, Adopt}, true, "Início"},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const u32 aba = register_aba(st, new_tab_service(scenario.params, kNoLimit));
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE("after step " + std::to_string(i + 1));
            apply(aba, scenario.steps[i]);
            expect_agreement(aba);
        }
        const TabSnapshot snap = snapshot(st, aba).value();
        EXPECT_EQ(snap.complete, scenario.complete);
        EXPECT_EQ(snap.phase, scenario.phase);
        fechar_aba(st, aba);
    }
}

}  // namespace
}  // namespace korvex
