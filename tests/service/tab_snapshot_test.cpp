/*
 * Tests the TabSnapshot that build_snapshot derives from a TabService and the JSON that
 * serialize_snapshot writes from it. Fixed JSON strings pin the field order and values for new,
 * running, finished and imported tabs. Table tests tie a tab's state (running, wheel, marked
 * games, importado, prev_params and the final validation) to the enabled actions, the suggested
 * action and the status line. Other tests cover the time left, the elapsed clock, the complete and
 * invalid verdicts, preview counts above 2^53 and 2^64, temperature formatting and independence
 * from the locale. RunningMark makes a bare tab count as running, while the tests that go through
 * start_with, testing::publish and watch_round check the same rules on a live tab.
 */
#include "service/tab_snapshot.h"

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "fake_run.h"
#include "service/app_state.h"
#include "service/tab_run.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

// Expected status lines: kIdle for an idle tab, kImported for an idle importado tab, kWorking
// while running, and kIncomplete once the final validation rejected the wheel, which wins over
// importado.
const char* const kIdle = "Ins parâmetros, F9 regra Olvadra, F8 + annealing";
const char* const kImported = "Matriz importada · F9 reduz pela regra do Olvadra, F8 com annealing";
const char* const kWorking = "Trabalhando... F5 para parar";
const char* const kIncomplete =
    "Fechamento incompleto, não garante o prêmio · F9 regra Olvadra, F8 + annealing";

// Marks a bare record as running; the thread has nothing to do and is joined on scope
// exit, before the record goes.
struct RunningMark {
    TabService& tab;
    explicit RunningMark(TabService& t) : tab(t) {
        // The worker holds a thread that returns at once; having it set is what these tests rely
        // on to see the tab as running.
        tab.worker = TabWorker{std::thread([] {}), std::make_shared<std::atomic<bool>>(true)};
    }
    ~RunningMark() {
        // The thread is joined before reset, because destroying a joinable std::thread calls
        // std::terminate.
        tab.worker->thread.join();
        tab.worker.reset();
    }
};

// Builds n identical masks; only the count matters to these tests.
std::vector<GameMask> games(std::size_t n) {
    return std::vector<GameMask>(n, 0b111111);
}

// The enabled action ids, space separated, in the record's order.
std::string enabled_ids(const EnabledActions& e) {
    const std::pair<const char*, bool> flags[] = {
        {"run_rule", e.run_rule}, {"run_full", e.run_full},
        {"stop", e.stop},         {"continue_run", e.continue_run},
        {"table", e.table},       {"hits", e.hits},
        {"export", e.export_},    {"mark", e.mark},
        {"restore", e.restore},   {"clear", e.clear},
        {"params", e.params},     {"swap_params", e.swap_params},
        {"options", e.options}};
    std::string out;
    for (const auto& [name, on] : flags) {
        if (!on) continue;
        if (!out.empty()) out += ' ';
        out += name;
    }
    return out;
}

// The preview JSON for the default parameters v=15, k=6, t=4, m=5, shared by every snapshot of a
// default tab. Its figures are compared as given.
const std::string kPreview15 =
    R"({"valid":true,"error":null,"formations":3003,"full_wheel":5005,"lower_bound":22,)"
    R"("lower_bound_is_schonheim":false,"memory_bytes":42042,)"
    R"("sentence":"se 5 das sorteadas estiverem entre as 15, garanto quadra"})";

TEST(SnapshotJson, NewDefaultTab) {
    const TabService tab = default_tab_service();
    // Pins the whole default snapshot, field order included: optional counters are null, the phase
    // is Início, the mode is empty and RunFull is suggested.
    EXPECT_EQ(
        serialize_snapshot(build_snapshot(tab)),
        R"({"params":{"v":15,"k":6,"t":4,"m":5},"prev_params":null,"preview":)" + kPreview15 +
            R"(,"options":{"auto_stop":true,"time_limit_secs":30,"warn_clear":true,"seed":59087},)"
            R"("running":false,"phase":"Início","mode":"","total":0,"best":null,"moved":0,)"
            R"("moves":0,"deleted":0,"way":null,"uncovered":0,"target":null,"temperature":null,)"
            R"("max_total":0,"complete":false,"invalid":false,"elapsed_ms":0,"remaining_ms":null,)"
            R"("wheel_len":0,"marked_len":0,"wheel_gen":0,"exported":false,"importado":false,)"
            R"("enabled":{"run_rule":true,"run_full":true,"stop":false,"continue_run":false,)"
            R"("table":true,"hits":false,"export":false,"mark":false,"restore":false,)"
            R"("clear":false,"params":true,"swap_params":false,"options":true},)"
            R"("suggested":"RunFull","status":"Ins parâmetros, F9 regra Olvadra, F8 + annealing"})");
}

TEST(SnapshotJson, RunningTabInTheAnnealing) {
    TabService tab = default_tab_service();
    tab.prev_params = ParamsDto{15, 6, 4, 4};
    tab.wheel = games(30);
    tab.run_kind = RunMode::Full;
    RunStatus& s = tab.status;
    s.phase = Phase::Annealing;
    s.elapsed = Duration{12, 345'678'901};
    s.total = 27;
    s.best = 28;
    s.max_total = 40;
    s.moves = 1000;
    s.moved = 5;
    s.deleted = 3;
    s.way = 7;
    s.uncovered = 4;
    s.temperature = 0.125;
    s.target = 27;
    RunningMark running(tab);
    // elapsed_ms truncates 12.345678901 s to 12 345, and remaining_ms is 30 000 − 12 345 = 17 655.
    // way is null because it shows only in Construindo. complete is true from best 28 with no
    // validation yet. swap_params stays off while running, even with a differing prev_params.
    EXPECT_EQ(
        serialize_snapshot(build_snapshot(tab)),
        R"({"params":{"v":15,"k":6,"t":4,"m":5},"prev_params":{"v":15,"k":6,"t":4,"m":4},)"
        R"("preview":)" +
            kPreview15 +
            R"(,"options":{"auto_stop":true,"time_limit_secs":30,"warn_clear":true,"seed":59087},)"
            R"("running":true,"phase":"Annealing","mode":"Regra + annealing","total":27,)"
            R"("best":28,"moved":5,"moves":1000,"deleted":3,"way":null,"uncovered":4,)"
            R"("target":27,"temperature":0.125,"max_total":40,"complete":true,"invalid":false,)"
            R"("elapsed_ms":12345,"remaining_ms":17655,"wheel_len":30,"marked_len":0,)"
            R"("wheel_gen":0,"exported":false,"importado":false,)"
            R"("enabled":{"run_rule":false,"run_full":false,"stop":true,"continue_run":false,)"
            R"("table":true,"hits":true,"export":true,"mark":true,"restore":false,)"
            R"("clear":false,"params":false,"swap_params":false,"options":false},)"
            R"("suggested":"Stop","status":"Trabalhando... F5 para parar"})");
}

TEST(SnapshotJson, FinishedTab) {
    TabService tab = default_tab_service();
    tab.wheel = games(24);
    tab.marked = games(25);
    tab.exported = true;
    tab.run_kind = RunMode::Full;
    RunStatus& s = tab.status;
    s.phase = Phase::Concluido;
    s.validated = true;
    s.elapsed = Duration{30, 999'999};
    s.total = 24;
    s.best = 24;
    s.max_total = 40;
    s.moves = 123456789;
    s.moved = 1000;
    s.deleted = 16;
    s.way = 3;
    s.temperature = 0.01;
    s.target = 24;
    // 30 s plus 999 999 ns gives elapsed_ms 30 000, since the nanoseconds are under one
    // millisecond. Idle, target and temperature are null and uncovered is 0. Marked games enable
    // restore, and a validated wheel suggests None.
    EXPECT_EQ(
        serialize_snapshot(build_snapshot(tab)),
        R"({"params":{"v":15,"k":6,"t":4,"m":5},"prev_params":null,"preview":)" + kPreview15 +
            R"(,"options":{"auto_stop":true,"time_limit_secs":30,"warn_clear":true,"seed":59087},)"
            R"("running":false,"phase":"Concluído","mode":"Regra + annealing","total":24,)"
            R"("best":24,"moved":1000,"moves":123456789,"deleted":16,"way":null,"uncovered":0,)"
            R"("target":null,"temperature":null,"max_total":40,"complete":true,"invalid":false,)"
            R"("elapsed_ms":30000,"remaining_ms":null,"wheel_len":24,"marked_len":25,)"
            R"("wheel_gen":0,"exported":true,"importado":false,)"
            R"("enabled":{"run_rule":true,"run_full":true,"stop":false,"continue_run":true,)"
            R"("table":true,"hits":true,"export":true,"mark":true,"restore":true,)"
            R"("clear":true,"params":true,"swap_params":false,"options":true},)"
            R"("suggested":"None","status":"Ins parâmetros, F9 regra Olvadra, F8 + annealing"})");
}

TEST(SnapshotJson, TabHoldingAnImportedWheel) {
    TabService tab = new_tab_service(ParamsDto{8, 3, 2, 3}, Options{false, 90, false, 7});
    tab.prev_params = ParamsDto{15, 6, 4, 5};
    tab.wheel = games(56);
    tab.importado = true;
    tab.imported_wheel_gen = tab.wheel_gen;
    // total and best read 56, the wheel's length, though the status holds zeros. complete is true
    // with no validation. swap_params is on because prev_params differs from params and the tab is
    // idle.
    EXPECT_EQ(serialize_snapshot(build_snapshot(tab)),
              R"({"params":{"v":8,"k":3,"t":2,"m":3},"prev_params":{"v":15,"k":6,"t":4,"m":5},)"
              R"("preview":{"valid":true,"error":null,"formations":56,"full_wheel":56,)"
              R"("lower_bound":4,"lower_bound_is_schonheim":false,"memory_bytes":784,)"
              R"("sentence":"se 3 das sorteadas estiverem entre as 8, garanto duque"},)"
              R"("options":{"auto_stop":false,"time_limit_secs":90,"warn_clear":false,"seed":7},)"
              R"("running":false,"phase":"Início","mode":"","total":56,"best":56,"moved":0,)"
              R"("moves":0,"deleted":0,"way":null,"uncovered":0,"target":null,"temperature":null,)"
              R"("max_total":0,"complete":true,"invalid":false,"elapsed_ms":0,"remaining_ms":null,)"
              R"("wheel_len":56,"marked_len":0,"wheel_gen":0,"exported":false,"importado":true,)"
              R"("enabled":{"run_rule":true,"run_full":true,"stop":false,"continue_run":true,)"
              R"("table":true,"hits":true,"export":true,"mark":true,"restore":false,)"
              R"("clear":true,"params":true,"swap_params":true,"options":true},)"
              R"("suggested":"None",)"
              R"("status":"Matriz importada · F9 reduz pela regra do Olvadra, F8 com annealing"})");
}

// wheel and marked are counts for games(). An empty prev means no prev_params, an empty validated
// means no final validation has run, and enabled is the expected enabled_ids string.
struct StateCase {
    const char* name;
    bool running;
    std::size_t wheel;
    std::size_t marked;
    bool importado;
    std::optional<ParamsDto> prev;
    std::optional<bool> validated;
    const char* enabled;
    SuggestedAction suggested;
    const char* status;
};

TEST(Snapshot, StateDecidesEnabledActionsSuggestionAndStatusLine) {
    const ParamsDto other{15, 6, 4, 4};
    const ParamsDto same{15, 6, 4, 5};
    // The idle set with a wheel: no restore without marked games, and no swap_params without a
    // differing prev_params.
    const std::string all_idle =
        "run_rule run_full continue_run table hits export mark clear params options";
    // In these rows restore needs marked games, and clear needs a wheel or marked games.
    // continue_run, hits, export and mark need a wheel. swap_params needs a prev_params unlike
    // params. While running only stop and table remain, plus hits, export and mark with a wheel.
    // RunFull is suggested when there is no wheel or the wheel was rejected, and Stop while
    // running.
    const StateCase cases[] = {
        {"new",
         false,
         0,
         0,
         false,
         {},
         {},
         "run_rule run_full table params options",
         SuggestedAction::RunFull,
         kIdle},
        {"wheel", false, 5, 0, false, {}, {}, all_idle.c_str(), SuggestedAction::None, kIdle},
        {"marked only",
         false,
         0,
         3,
         false,
         {},
         {},
         "run_rule run_full table restore clear params options",
         SuggestedAction::RunFull,
         kIdle},
        {"everything", false, 5, 3, false, other, true,
         "run_rule run_full continue_run table hits export mark restore clear params "
         "swap_params options",
         SuggestedAction::None, kIdle},
        {"previous equal",
         false,
         0,
         0,
         false,
         same,
         {},
         "run_rule run_full table params options",
         SuggestedAction::RunFull,
         kIdle},
        {"imported",
         false,
         5,
         0,
         true,
         other,
         {},
         "run_rule run_full continue_run table hits export mark clear params swap_params "
         "options",
         SuggestedAction::None,
         kImported},
        {"imported, wheel gone",
         false,
         0,
         0,
         true,
         {},
         {},
         "run_rule run_full table params options",
         SuggestedAction::RunFull,
         kImported},
        {"running, nothing",
         true,
         0,
         3,
         false,
         other,
         {},
         "stop table",
         SuggestedAction::Stop,
         kWorking},
        {"running, wheel",
         true,
         5,
         3,
         true,
         other,
         {},
         "stop table hits export mark",
         SuggestedAction::Stop,
         kWorking},
        // The final validation rejected the wheel: it is not offered as a result.
        {"incomplete",
         false,
         5,
         0,
         false,
         {},
         false,
         all_idle.c_str(),
         SuggestedAction::RunFull,
         kIncomplete},
        {"incomplete import",
         false,
         5,
         0,
         true,
         {},
         false,
         all_idle.c_str(),
         SuggestedAction::RunFull,
         kIncomplete},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TabService tab = default_tab_service();
        tab.wheel = games(c.wheel);
        tab.marked = games(c.marked);
        tab.importado = c.importado;
        if (c.importado) tab.imported_wheel_gen = tab.wheel_gen;
        tab.prev_params = c.prev;
        tab.status.validated = c.validated;
        // An optional converts to true whenever it holds a value, so a false verdict also sets
        // Concluido; only rows with no validation stay at Inicio.
        tab.status.phase = c.validated ? Phase::Concluido : Phase::Inicio;
        // Declared after tab, so the mark is destroyed and its thread joined before the tab goes.
        std::optional<RunningMark> running;
        if (c.running) running.emplace(tab);
        const TabSnapshot snap = build_snapshot(tab);
        EXPECT_EQ(enabled_ids(snap.enabled), c.enabled);
        EXPECT_EQ(snap.suggested, c.suggested);
        EXPECT_EQ(snap.status, c.status);
    }
}

TEST(Snapshot, RunThatEndedCompleteButFailedValidationIsNeverComplete) {
    // Whether the run finished or was interrupted, a wheel with best 12 that failed validation is
    // invalid, never complete, and suggests RunFull. The phase text is still the phase's own.
    for (Phase phase : {Phase::Concluido, Phase::Interrompido}) {
        TabService tab = default_tab_service();
        tab.run_kind = RunMode::Rule;
        tab.wheel = games(12);
        tab.status.phase = phase;
        tab.status.best = 12;
        tab.status.validated = false;
        const TabSnapshot snap = build_snapshot(tab);
        EXPECT_FALSE(snap.complete);
        EXPECT_TRUE(snap.invalid);
        EXPECT_EQ(snap.suggested, SuggestedAction::RunFull);
        EXPECT_EQ(snap.status, kIncomplete);
        EXPECT_EQ(snap.phase, phase_text(phase));
    }
}

TEST(Snapshot, PhaseTextShowsPreparingOnlyWhileARunHasNotPublished) {
    TabService tab = default_tab_service();
    EXPECT_EQ(build_snapshot(tab).phase, "Início");
    tab.wheel = games(30);
    {
        // Running in Inicio reads Preparando, and total and best come from the tab's 30-game
        // wheel. Once Reduzindo publishes total 44, total follows the run, but best stays at 30
        // because status.best is 0.
        RunningMark running(tab);
        TabSnapshot snap = build_snapshot(tab);
        EXPECT_EQ(snap.phase, "Preparando");
        EXPECT_EQ(snap.total, 30u);
        EXPECT_EQ(snap.best, 30u);
        tab.status.phase = Phase::Reduzindo;
        tab.status.total = 44;
        snap = build_snapshot(tab);
        EXPECT_EQ(snap.phase, "Reduzindo");
        EXPECT_EQ(snap.total, 44u);
        EXPECT_EQ(snap.best, 30u);  // no complete wheel yet: the tab's wheel
    }
    // After the mark ends, Interrompido shows and total falls back to the wheel's 30, ignoring the
    // 44 still in the status.
    tab.status.phase = Phase::Interrompido;
    EXPECT_EQ(build_snapshot(tab).phase, "Interrompido");
    EXPECT_EQ(build_snapshot(tab).total, 30u);
}

TEST(Snapshot, StageCountersOnlyWhileRunningInTheirPhase) {
    // way shows only in Construindo, target and temperature only in Annealing, and a target of 0
    // reads null. Idle, all three are null and uncovered reads 0 whatever the status holds.
    TabService tab = default_tab_service();
    tab.status.way = 9;
    tab.status.target = 20;
    tab.status.temperature = 0.5;
    tab.status.uncovered = 6;
    {
        RunningMark running(tab);
        tab.status.phase = Phase::Construindo;
        TabSnapshot snap = build_snapshot(tab);
        EXPECT_EQ(snap.way, 9u);
        EXPECT_EQ(snap.target, std::nullopt);
        EXPECT_EQ(snap.temperature, std::nullopt);
        EXPECT_EQ(snap.uncovered, 6u);

        tab.status.phase = Phase::Annealing;
        snap = build_snapshot(tab);
        EXPECT_EQ(snap.way, std::nullopt);
        EXPECT_EQ(snap.target, 20u);
        EXPECT_EQ(snap.temperature, 0.5);

        tab.status.target = 0;
        snap = build_snapshot(tab);
        EXPECT_EQ(snap.target, std::nullopt);
        EXPECT_EQ(snap.temperature, 0.5);
    }
    tab.status.target = 20;
    const TabSnapshot idle = build_snapshot(tab);
    EXPECT_EQ(idle.way, std::nullopt);
    EXPECT_EQ(idle.target, std::nullopt);
    EXPECT_EQ(idle.temperature, std::nullopt);
    EXPECT_EQ(idle.uncovered, 0u);
}

// The time left is given only while the run ends at its limit: the limit cuts the reduction
// and the annealing, but the making of the engine, the load of a given wheel and the
// construction go on past it, a rule run's reduction mostly ends on its own before it, and a
// validation ends the run whatever the time.
TEST(Snapshot, RemainingTimeOnlyWhileTheRunEndsAtItsLimit) {
    struct Case {
        const char* name;
        bool running;
        bool auto_stop;
        RunMode mode;
        Phase phase;
        u64 limit_secs;
        Duration elapsed;
        std::optional<u64> remaining;
    };
    // remaining_ms is limit_secs × 1000 minus elapsed_ms, floored at zero: 30 000 − 12 345 = 17
    // 655 in the first row, and 30 000 − 1 000 = 29 000 for a Full reduction. A rule reduction or
    // a validation reads null before the limit and 0 past it. Construction reads null either way.
    const Case cases[] = {
        {"annealing", true, true, RunMode::Full, Phase::Annealing, 30, {12, 345'678'901}, 17655},
        {"annealing past the limit",
         true,
         true,
         RunMode::Continue,
         Phase::Annealing,
         30,
         {31, 0},
         0},
        {"annealing at the limit", true, true, RunMode::Continue, Phase::Annealing, 30, {30, 0}, 0},
        {"reduction before an annealing",
         true,
         true,
         RunMode::Full,
         Phase::Reduzindo,
         30,
         {1, 0},
         29'000},
        {"a rule run's reduction",
         true,
         true,
         RunMode::Rule,
         Phase::Reduzindo,
         30,
         {1, 0},
         std::nullopt},
        {"a rule run's reduction past the limit",
         true,
         true,
         RunMode::Rule,
         Phase::Reduzindo,
         30,
         {30, 500'000'000},
         0},
        {"construction", true, true, RunMode::Full, Phase::Construindo, 30, {1, 0}, std::nullopt},
        {"construction past the limit",
         true,
         true,
         RunMode::Rule,
         Phase::Construindo,
         30,
         {31, 0},
         std::nullopt},
        {"preparing", true, true, RunMode::Continue, Phase::Inicio, 30, {0, 0}, std::nullopt},
        {"validation before the limit",
         true,
         true,
         RunMode::Rule,
         Phase::Validando,
         30,
         {1, 0},
         std::nullopt},
        {"validation past the limit", true, true, RunMode::Full, Phase::Validando, 30, {31, 0}, 0},
        {"no automatic stop",
         true,
         false,
         RunMode::Full,
         Phase::Annealing,
         30,
         {1, 0},
         std::nullopt},
        {"not running", false, true, RunMode::Full, Phase::Annealing, 30, {1, 0}, std::nullopt},
        // Taken as the page sends it; the milliseconds do not fit 64 bits.
        {"a limit past 64 bits of milliseconds",
         true,
         true,
         RunMode::Full,
         Phase::Annealing,
         kU64Max,
         {1, 0},
         kU64Max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabService tab = default_tab_service();
        tab.options.auto_stop = c.auto_stop;
        tab.options.time_limit_secs = c.limit_secs;
        tab.run_kind = c.mode;
        tab.status.phase = c.phase;
        tab.status.elapsed = c.elapsed;
        std::optional<RunningMark> running;
        if (c.running) running.emplace(tab);
        EXPECT_EQ(build_snapshot(tab).remaining_ms, c.remaining);
        // Each running annealing row with time left is checked again with best 1. That includes
        // the 64-bit row, whose time left saturates at kU64Max.
        if (c.running && c.phase == Phase::Annealing && c.remaining != 0) {
            // A one-game wheel cannot shrink: the annealing ends at once.
            tab.status.best = 1;
            EXPECT_EQ(build_snapshot(tab).remaining_ms, std::nullopt);
        }
    }
}

TEST(Snapshot, CompleteAndInvalidFollowTheValidation) {
    struct Case {
        u64 best;
        std::size_t wheel;
        std::optional<bool> validated;
        bool complete;
        bool invalid;
    };
    // In these idle rows a false verdict always gives invalid and never complete. Otherwise
    // complete follows a nonzero best or a non-empty wheel.
    const Case cases[] = {
        {0, 0, std::nullopt, false, false}, {0, 0, false, false, true},
        {0, 5, std::nullopt, true, false},  {0, 5, false, false, true},
        {7, 0, true, true, false},          {7, 9, false, false, true},
    };
    for (const Case& c : cases) {
        TabService tab = default_tab_service();
        tab.status.best = c.best;
        tab.wheel = games(c.wheel);
        tab.status.validated = c.validated;
        const TabSnapshot snap = build_snapshot(tab);
        EXPECT_EQ(snap.complete, c.complete) << c.best << " " << c.wheel;
        EXPECT_EQ(snap.invalid, c.invalid) << c.best << " " << c.wheel;
    }
}

// During a run the status is the run's own; until it holds a best, the games shown are the
// tab's wheel and so must be the verdict.
TEST(Snapshot, VerdictDuringARunIsTheWheelsUntilTheRunHasABest) {
    struct Case {
        std::size_t wheel;
        std::optional<bool> kept;  // the wheel's verdict when the run started
        u64 run_best;
        bool complete;
        bool invalid;
    };
    // A kept verdict of false marks the wheel invalid. A verdict of true or none with a non-empty
    // wheel gives complete. An empty wheel with no verdict is neither.
    const Case cases[] = {
        {23, false, 0, false, true},
        {23, true, 0, true, false},
        {23, std::nullopt, 0, true, false},  // adopted from a checked file
        {0, std::nullopt, 0, false, false},
        {0, false, 0, false, true},
        // Once the run has its own best, that best is what is shown, and it is complete.
        {23, false, 19, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wheel << " " << c.run_best);
        TabService tab = default_tab_service();
        tab.run_kind = RunMode::Full;
        tab.wheel = games(c.wheel);
        // verdict_before_run holds the wheel's verdict at the start together with the wheel's
        // length.
        tab.verdict_before_run = WheelVerdict{c.kept, c.wheel};
        RunningMark running(tab);
        // The rule must hold in every phase before annealing, with the same status best.
        for (Phase phase : {Phase::Inicio, Phase::Construindo, Phase::Reduzindo}) {
            tab.status.phase = phase;
            tab.status.best = c.run_best;
            const TabSnapshot snap = build_snapshot(tab);
            EXPECT_EQ(snap.complete, c.complete) << phase_text(phase);
            EXPECT_EQ(snap.invalid, c.invalid) << phase_text(phase);
        }
    }
}

// Through the start itself: a rejected wheel stays rejected while the next run prepares and
// builds, and the run's own complete wheel is shown once it has one.
TEST(Snapshot, ARejectedWheelIsNotShownCompleteWhileTheNextRunBuilds) {
    AppState state;
    TabService rejected = default_tab_service();
    rejected.wheel = games(23);
    rejected.run_kind = RunMode::Full;
    rejected.status.phase = Phase::Interrompido;
    rejected.status.best = 23;
    rejected.status.validated = false;
    // The tab's last run was interrupted with a 23-game wheel that failed validation.
    const u32 aba = register_aba(state, std::move(rejected));
    auto run = std::make_shared<std::atomic<SharedRun*>>(nullptr);
    auto go_on = std::make_shared<std::atomic<bool>>(false);
    // Records its SharedRun so the test can publish into it, then waits until go_on is set or a
    // stop is requested, which keeps the run live for the whole test.
    const RunFunction held = [run, go_on](RunRequest request) {
        run->store(request.shared.get());
        while (!go_on->load() && !request.shared->stop_requested.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_TRUE(start_with(state, aba, RunMode::Full, held));
    TabHandle handle = get_aba(state, aba).value();
    auto snapshot = [&] {
        std::lock_guard lock(handle->mutex);
        return build_snapshot(handle->tab);
    };
    // Right after the start the tab reads Preparando with best 23 from the rejected wheel, and it
    // stays invalid.
    TabSnapshot snap = snapshot();
    EXPECT_EQ(snap.phase, "Preparando");
    EXPECT_EQ(snap.best, 23u);
    EXPECT_FALSE(snap.complete);
    EXPECT_TRUE(snap.invalid);

    ASSERT_TRUE(testing::wait_for([&] { return run->load() != nullptr; }));
    // publish writes into the run's shared status, and watch_round copies it into the tab, so the
    // test polls both together until the phase arrives.
    testing::publish(*run->load(), [](RunStatus& s) {
        s.phase = Phase::Construindo;
        s.total = 40;
    });
    ASSERT_TRUE(testing::wait_for([&] {
        watch_round(state, {});
        return snapshot().phase == "Construindo";
    }));
    snap = snapshot();
    EXPECT_FALSE(snap.complete);
    EXPECT_TRUE(snap.invalid);

    // A published best of 21 is the run's own complete wheel, so the verdict turns complete.
    testing::publish(*run->load(), [](RunStatus& s) {
        s.phase = Phase::Reduzindo;
        s.best = 21;
    });
    ASSERT_TRUE(testing::wait_for([&] {
        watch_round(state, {});
        return snapshot().best == 21u;
    }));
    snap = snapshot();
    EXPECT_TRUE(snap.complete);
    EXPECT_FALSE(snap.invalid);

    // go_on lets the held run return, and the test drops its handle before the tab is closed and
    // its thread joined.
    go_on->store(true);
    handle.reset();
    fechar_aba(state, aba);
    join_closing_threads(state);
}

// The engine publishes nothing before its first stage (nor while it loads a given wheel);
// the clock must not stand still meanwhile. The time left counts down on the tab's clock,
// which started before the engine's, also between two publishes of the engine.
TEST(Snapshot, ElapsedCountsFromTheStartWhileTheRunPrepares) {
    TabService tab = default_tab_service();
    tab.run_kind = RunMode::Full;
    tab.options.time_limit_secs = 300;
    const Clock::time_point started = Clock::now();
    tab.run_started = started;
    {
        RunningMark running(tab);
        // Taking now as an argument makes the clock exact. While preparing, elapsed is now −
        // run_started = 5 250 ms.
        TabSnapshot snap = build_snapshot(tab, started + std::chrono::milliseconds(5'250));
        EXPECT_EQ(snap.phase, "Preparando");
        EXPECT_EQ(snap.elapsed_ms, 5'250u);
        EXPECT_EQ(snap.remaining_ms, std::nullopt);  // the limit cannot end it yet
        // Before the start (a clock read on another core): never below zero.
        EXPECT_EQ(build_snapshot(tab, started - std::chrono::seconds(1)).elapsed_ms, 0u);

        // From its first stage on, the run's own clock is shown.
        tab.status.phase = Phase::Reduzindo;
        // The engine's clock reads 5.4 s, so elapsed_ms is 5 400. The time left uses the tab's 9 s
        // instead: 300 000 − 9 000 = 291 000.
        tab.status.elapsed = Duration{5, 400'000'000};
        snap = build_snapshot(tab, started + std::chrono::seconds(9));
        EXPECT_EQ(snap.elapsed_ms, 5'400u);
        EXPECT_EQ(snap.remaining_ms, 291'000u);
        // The engine's clock ahead of the tab's (it never is): the time left follows it.
        tab.status.elapsed = Duration{10, 0};
        // With the engine at 10 s the time left is 300 000 − 10 000 = 290 000, so it follows
        // whichever clock is further on.
        EXPECT_EQ(build_snapshot(tab, started + std::chrono::seconds(9)).remaining_ms, 290'000u);
    }
    tab.status.elapsed = Duration{5, 400'000'000};
    // A tab that does not run shows the last run's time, whatever the clock says.
    tab.status.phase = Phase::Concluido;
    EXPECT_EQ(build_snapshot(tab, started + std::chrono::hours(1)).elapsed_ms, 5'400u);
    // A reset status reads 0 even an hour after the old stamp.
    tab.status = RunStatus{};
    EXPECT_EQ(build_snapshot(tab, started + std::chrono::hours(1)).elapsed_ms, 0u);
}

// The start stamps the tab with the moment it started its run, before its thread: the
// clock of a run that loads a given wheel counts the load, as its time limit does.
TEST(Snapshot, TheStartStampsTheTabForThePreparingClock) {
    struct Case {
        RunMode mode;
        bool importado;
    };
    // Every mode is covered, including a Full run that loads an importado wheel.
    const Case cases[] = {
        {RunMode::Rule, false},
        {RunMode::Full, false},
        {RunMode::Continue, false},
        {RunMode::Full, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << run_mode_name(c.mode) << " " << c.importado);
        AppState state;
        TabService tab = default_tab_service();
        tab.wheel = games(3);
        tab.importado = c.importado;
        // The stamp starts at the clock's epoch, so a value between before and now can only come
        // from this start.
        tab.run_started = Clock::time_point{};  // from an earlier run
        const u32 aba = register_aba(state, std::move(tab));
        auto fake = std::make_shared<testing::FakeRun>();
        const Clock::time_point before = Clock::now();
        ASSERT_TRUE(start_with(state, aba, c.mode, testing::fake_run(fake)));
        {
            TabHandle handle = get_aba(state, aba).value();
            std::lock_guard lock(handle->mutex);
            const std::optional<Clock::time_point> stamp = handle->tab.run_started;
            ASSERT_TRUE(stamp.has_value());
            EXPECT_GE(*stamp, before);
            EXPECT_LE(*stamp, Clock::now());
        }
        // release lets the run end before the tab is closed and its thread joined.
        fake->release = true;
        fechar_aba(state, aba);
        join_closing_threads(state);
    }
}

TEST(Snapshot, ModeTextFollowsTheLastStartAndTheImportedFlag) {
    // With no run kind the label is empty. importado changes the Rule and Full labels but not the
    // Continue one.
    EXPECT_EQ(mode_label(std::nullopt, false), "");
    EXPECT_EQ(mode_label(std::nullopt, true), "");
    EXPECT_EQ(mode_label(RunMode::Rule, false), "Regra do Olvadra");
    EXPECT_EQ(mode_label(RunMode::Rule, true), "Regra sobre a matriz");
    EXPECT_EQ(mode_label(RunMode::Full, false), "Regra + annealing");
    EXPECT_EQ(mode_label(RunMode::Full, true), "Matriz + annealing");
    EXPECT_EQ(mode_label(RunMode::Continue, false), "Continuar");
    EXPECT_EQ(mode_label(RunMode::Continue, true), "Continuar");
}

TEST(PreviewJson, CountsKeepAllTheirDigits) {
    // C(64,32) lies above 2^53.
    const std::string big = preview_json(build_preview(ParamsDto{64, 32, 5, 6}));
    // The counts are written as integers, so values above 2^53 keep every digit. The figures are
    // compared as given.
    EXPECT_NE(big.find(R"("formations":74974368,"full_wheel":1832624140942590534,)"),
              std::string::npos)
        << big;
    // Refused parameters still get their figures; 14 x C(64,32) lies above 2^64.
    EXPECT_EQ(preview_json(build_preview(ParamsDto{64, 32, 32, 32})),
              R"({"valid":false,"error":"C(Dezenas,Condição) acima de 120 milhões de formações",)"
              R"("formations":1832624140942590534,"full_wheel":1832624140942590534,)"
              R"("lower_bound":)" +
                  u128_to_string(schonheim_bound(64, 32, 32)) +
                  R"(,"lower_bound_is_schonheim":true,"memory_bytes":25656737973196267476,)"
                  R"("sentence":"se 32 das sorteadas estiverem entre as 64, garanto 32 acertos"})");
    // t=7 and m=8 against k=6 are refused. Only the first 66 characters are compared, through the
    // start of the next key after the error text.
    EXPECT_EQ(preview_json(build_preview(ParamsDto{15, 6, 7, 8})).substr(0, 66),
              R"({"valid":false,"error":"Garantia deve ficar entre 1 e Por jogo","f)");
}

TEST(SnapshotJson, TemperatureInItsShortestFormOrNull) {
    TabService tab = default_tab_service();
    tab.status.phase = Phase::Annealing;
    RunningMark running(tab);
    // Finite values take their shortest round-trip form, with 1.0 keeping its fraction. NaN and
    // infinity are written as null, which JSON allows where it has no non-finite numbers.
    const std::pair<double, const char*> cases[] = {
        {0.1, R"("temperature":0.1,)"},
        {1.0, R"("temperature":1.0,)"},
        {0.9999995, R"("temperature":0.9999995,)"},
        {1e-300, R"("temperature":1e-300,)"},
        {std::numeric_limits<double>::quiet_NaN(), R"("temperature":null,)"},
        {std::numeric_limits<double>::infinity(), R"("temperature":null,)"},
    };
    for (const auto& [value, expected] : cases) {
        tab.status.temperature = value;
        const std::string text = serialize_snapshot(build_snapshot(tab));
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        // Parsing the text back must give the same double for every finite case, which proves the
        // short form loses nothing.
        const auto parsed = nlohmann::json::parse(text);
        if (std::isfinite(value)) {
            EXPECT_EQ(parsed["temperature"].get<double>(), value);
        }
    }
}

TEST(SnapshotJson, EventPayloadCarriesTheSameSnapshot) {
    TabService tab = default_tab_service();
    tab.wheel = games(21);
    tab.status.phase = Phase::Concluido;
    tab.status.validated = true;
    tab.status.best = 21;
    const TabSnapshot snap = build_snapshot(tab);
    const nlohmann::ordered_json payload = finished_event_payload(7, snap);
    // dump with no indentation and ensure_ascii off writes the UTF-8 text as it is, so the payload
    // can be compared byte for byte with serialize_snapshot.
    EXPECT_EQ(payload.dump(-1, ' ', false), R"({"aba":7,"snap":)" + serialize_snapshot(snap) + "}");
}

TEST(SnapshotJson, FinishedEventSendsWhatTheSnapshotCommandShows) {
    AppState state;
    const u32 aba = register_aba(state, default_tab_service());
    auto fake = std::make_shared<testing::FakeRun>();
    // A released fake finishes at once with a 9-game wheel. watch_round then emits aba-terminou
    // through the sink, and the payload must equal a snapshot taken afterwards under the tab's
    // mutex.
    fake->result = games(9);
    fake->release = true;
    ASSERT_TRUE(start_with(state, aba, RunMode::Rule, testing::fake_run(fake)));
    std::vector<nlohmann::ordered_json> events;
    const EventSink sink = [&](const std::string& name, nlohmann::ordered_json payload) {
        if (name == "aba-terminou") events.push_back(std::move(payload));
    };
    ASSERT_TRUE(testing::wait_for([&] {
        watch_round(state, sink);
        return !events.empty();
    }));
    TabHandle handle = get_aba(state, aba).value();
    std::lock_guard lock(handle->mutex);
    EXPECT_EQ(events[0].dump(-1, ' ', false), R"({"aba":)" + std::to_string(aba) + R"(,"snap":)" +
                                                  serialize_snapshot(build_snapshot(handle->tab)) +
                                                  "}");
    EXPECT_EQ(events[0]["snap"]["mode"], "Regra do Olvadra");
    EXPECT_EQ(events[0]["snap"]["wheel_len"], 9u);
    EXPECT_EQ(events[0]["snap"]["suggested"], "None");
}

// The desktop shell runs under the user's locale; a Portuguese one writes 0,5 for 0.5 in
// the C library's own number formatting.
struct CommaLocale : ::testing::Test {
    std::filesystem::path dir;

    void SetUp() override {
        // pt_BR.UTF-8 is used if installed. Otherwise localedef builds it into a temporary
        // directory, LOCPATH points there, and the locale is set again.
        if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) {
            // mkdtemp needs a writable template ending in XXXXXX and replaces those characters in
            // place.
            char tmpl[] = "/tmp/korvex-locale-XXXXXX";
            dir = ::mkdtemp(tmpl);
            const std::string command = "localedef -i pt_BR -f UTF-8 " +
                                        (dir / "pt_BR.UTF-8").string() + " >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                ::setenv("LOCPATH", dir.c_str(), 1);
                std::setlocale(LC_ALL, "pt_BR.UTF-8");
            }
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        // The test runs only if the C library really writes 0.5 as 0,5. If it does, the C++ global
        // locale is also taken from the environment.
        if (std::string(buffer) != "0,5") GTEST_SKIP() << "no locale with a decimal comma";
        std::locale::global(std::locale(""));
    }
    // TearDown restores the classic and C locales, drops LOCPATH and removes the built locale, so
    // later tests format numbers as usual.
    void TearDown() override {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

TEST_F(CommaLocale, NumbersAreWrittenTheSameWhateverTheLocale) {
    TabService tab = default_tab_service();
    tab.status.phase = Phase::Annealing;
    tab.status.temperature = 0.5;
    tab.status.moves = 1234567;
    tab.run_kind = RunMode::Full;
    {
        RunningMark running(tab);
        const std::string text = serialize_snapshot(build_snapshot(tab));
        // Under the comma locale the temperature keeps its dot, and the moves and memory_bytes
        // figures have no grouping.
        EXPECT_NE(text.find(R"("temperature":0.5,)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("moves":1234567,)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("memory_bytes":42042,)"), std::string::npos) << text;
    }
    tab.status.phase = Phase::Concluido;
    // The finished event builds its JSON through nlohmann, and it must give the same memory_bytes
    // under this locale.
    const nlohmann::ordered_json payload = finished_event_payload(1, build_snapshot(tab));
    EXPECT_EQ(payload["snap"]["preview"]["memory_bytes"], 42042u);
}

}  // namespace
}  // namespace korvex
