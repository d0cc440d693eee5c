/*
 * Exercises the matrix commands that read a wheel file, check it against parameters, adopt the
 * checked wheel into a tab and cancel a check. A check stores its path and games in
 * state.checked_matriz and reports through state.matrix_progress; adoption needs a stored check of
 * the same path text and parameters, and it consumes that check whether it succeeds or fails.
 * Later tests follow an adopted wheel through rule runs, exports and the snapshot's status line.
 * Each test gets a fresh temporary folder holding full.txt, every 3-number game of 1..8 in reverse
 * order.
 */
#include "lib/matriz_commands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/primitives.h"
#include "engine/recount.h"
#include "lib/export_commands.h"
#include "lib/tab_commands.h"
#include "service/tab_run.h"
#include "service/tab_snapshot.h"
#include "service/tab_watcher.h"
#include "support/eventually.h"
#include "support/games.h"

namespace korvex {
namespace {

using fixtures::eventually;
using fixtures::game;
using fixtures::shifted_partitions_of_40;

// Bit n-1 of a mask stands for number n; each game becomes one line of numbers separated by
// spaces.
std::string wheel_text(const std::vector<GameMask>& games) {
    std::string text;
    for (GameMask g : games) {
        for (u32 n = 1; n <= 64; ++n) {
            if (g >> (n - 1) & 1) text += std::to_string(n) + " ";
        }
        text += "\n";
    }
    return text;
}

// Every 3-number game of 1..8, last one first: a wheel that passes for 8/3/2/3.
std::vector<GameMask> full_8_3_reversed() {
    // 56 games; reversing them makes the canonical sort at adoption observable.
    std::vector<GameMask> games = subsets_of(full_mask(8), 3);
    std::sort(games.begin(), games.end());
    std::reverse(games.begin(), games.end());
    return games;
}

template <class T>
std::string error_of(const CmdResult<T>& result) {
    // A success becomes "(no error)", so comparing it with an expected message fails visibly.
    return result ? std::string("(no error)") : result.error();
}

struct MatrizCommands : ::testing::Test {
    const ParamsDto p8{8, 3, 2, 3};
    const std::string checked_first = "Confira a matriz antes de importar.";
    std::filesystem::path dir;
    AppState state;
    std::string full_path;

    void SetUp() override {
        char tmpl[] = "/tmp/korvex-adotar-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl and creates the folder.
        dir = ::mkdtemp(tmpl);
        full_path = write("full.txt", wheel_text(full_8_3_reversed()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    TabService& tab(u32 aba) { return get_aba(state, aba).value()->tab; }
    void check_ok(const std::string& path, const ParamsDto& p) {
        const auto checked = matriz_conferir(state, path, p);
        ASSERT_TRUE(checked) << checked.error();
    }
};

TEST_F(MatrizCommands, ReadAnswersTheSummaryOrTheReadersMessage) {
    const auto info =
        matriz_ler(write("h.txt", "; C(15,6,4,5)\n01 02 03 04 05 06\n06 05 04 03 02 01\n"));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->jogos, 1u);
    EXPECT_EQ(info->repetidos, 1u);
    EXPECT_EQ(info->cabecalho, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(error_of(matriz_ler(write("n.txt", ""))), "O arquivo não tem nenhum jogo.");
    // Reading touches neither the checked wheel nor the progress record.
    state.matrix_progress->total = 9;
    (void)matriz_ler(full_path);
    EXPECT_FALSE(state.checked_matriz);
    EXPECT_EQ(state.matrix_progress->total.load(), 9u);
}

TEST_F(MatrizCommands, TildeStandsForTheHomeFolderAsOnExport) {
    std::optional<std::string> old_home;
    if (const char* h = std::getenv("HOME")) old_home = h;
    ::setenv("HOME", dir.c_str(), 1);
    const auto info = matriz_ler("~/full.txt");
    const auto checked = matriz_conferir(state, "~/full.txt", p8);
    const u32 aba = register_aba(state, default_tab_service());
    const auto adopted = matriz_adotar(state, aba, "~/full.txt", p8);
    // HOME is restored before any assertion, so a failing ASSERT cannot leave the process with a
    // changed HOME.
    old_home ? (void)::setenv("HOME", old_home->c_str(), 1) : (void)::unsetenv("HOME");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->jogos, 56u);
    EXPECT_TRUE(checked) << checked.error();
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(*adopted, 56u);
}

TEST_F(MatrizCommands, AdoptionPutsTheCheckedWheelIntoTheTabInCanonicalOrder) {
    const u32 aba = register_aba(state, default_tab_service());
    TabService& t = tab(aba);
    // Fills the tab with run state and marks that adoption must reset.
    t.marked = {game({1, 2, 3})};
    t.samples.push_back(Sample{});
    t.status.phase = Phase::Concluido;
    t.status.validated = true;
    t.run_kind = RunMode::Full;
    t.rows_cache = RowsCache{1, {0}};
    t.exported = false;

    check_ok(full_path, p8);
    // A finished check leaves done equal to total.
    EXPECT_EQ(state.matrix_progress->done.load(), state.matrix_progress->total.load());
    const auto adopted = matriz_adotar(state, aba, full_path, p8);
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(*adopted, 56u);

    std::vector<GameMask> canonical = full_8_3_reversed();
    sort_canonical(canonical);
    EXPECT_EQ(t.wheel, canonical);
    // The file began with {6,7,8}; after the canonical sort the wheel starts with {1,2,3}.
    EXPECT_EQ(t.wheel.front(), game({1, 2, 3}));
    EXPECT_EQ(t.params, p8);
    // The tab's former parameters, the default 15/6/4/5, are kept as prev_params.
    EXPECT_EQ(t.prev_params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_TRUE(t.importado);
    // The wheel is the file's: nothing to lose until it changes.
    EXPECT_TRUE(t.exported);
    EXPECT_TRUE(t.marked.empty());
    EXPECT_TRUE(t.samples.empty());
    EXPECT_EQ(t.status.phase, Phase::Inicio);
    EXPECT_FALSE(t.status.validated);
    EXPECT_FALSE(t.run_kind);
    EXPECT_FALSE(t.rows_cache);

    // One adoption consumes the check.
    EXPECT_EQ(error_of(matriz_adotar(state, aba, full_path, p8)), checked_first);
}

// The tab already has parameters 4/3/2/3 and prev_params 15/6/4/5; adopting with the same
// parameters must not overwrite prev_params.
TEST_F(MatrizCommands, AdoptionWithTheSameParametersKeepsThePreviousOnes) {
    TabService record = new_tab_service(ParamsDto{4, 3, 2, 3}, Options{});
    record.prev_params = ParamsDto{15, 6, 4, 5};
    record.wheel = {game({1, 2, 3}), game({2, 3, 4}), game({1, 3, 4})};
    const u32 aba = register_aba(state, std::move(record));
    const auto path = write("two.txt", "02 01 03\n01 02 04\n");
    check_ok(path, ParamsDto{4, 3, 2, 3});
    const auto adopted = matriz_adotar(state, aba, path, ParamsDto{4, 3, 2, 3});
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(*adopted, 2u);
    // The file's "02 01 03" and "01 02 04" become {1,2,3} and {1,2,4}, replacing the three games
    // the tab held.
    EXPECT_EQ(tab(aba).wheel, (std::vector<GameMask>{game({1, 2, 3}), game({1, 2, 4})}));
    EXPECT_EQ(tab(aba).prev_params, (ParamsDto{15, 6, 4, 5}));
}

TEST_F(MatrizCommands, AdoptionNeedsACheckOfTheSamePathAndParameters) {
    const u32 aba = register_aba(state, default_tab_service());
    EXPECT_EQ(error_of(matriz_adotar(state, aba, full_path, p8)), checked_first);

    // The same file named through "." is different text, and adoption compares path text exactly.
    const std::string same_file_other_text = (dir / "." / "full.txt").string();
    const std::vector<std::pair<std::string, ParamsDto>> mismatches = {
        {same_file_other_text, p8},
        {(dir / "FULL.txt").string(), p8},
        {full_path, ParamsDto{8, 3, 2, 4}},
        {full_path, ParamsDto{9, 3, 2, 3}},
    };
    for (const auto& [path, p] : mismatches) {
        SCOPED_TRACE(path);
        // Each mismatch drops the check, so a fresh one is made before each case.
        check_ok(full_path, p8);
        EXPECT_EQ(error_of(matriz_adotar(state, aba, path, p)), checked_first);
        // The failed adoption dropped the check.
        EXPECT_EQ(error_of(matriz_adotar(state, aba, full_path, p8)), checked_first);
    }

    check_ok(full_path, p8);
    // An unknown tab is refused and still consumes the check.
    EXPECT_EQ(error_of(matriz_adotar(state, 999, full_path, p8)), "Esta aba já foi fechada.");
    EXPECT_EQ(error_of(matriz_adotar(state, aba, full_path, p8)), checked_first);
    EXPECT_TRUE(tab(aba).wheel.empty());
}

TEST_F(MatrizCommands, AdoptionRefusesARunningTab) {
    const u32 aba = register_aba(state, default_tab_service());
    // Shared with the worker, which may outlive this function's frame.
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto started = start_with(state, aba, RunMode::Rule, [release](RunRequest) {
        eventually([&] { return release->load(); });
    });
    // The worker waits on release, so the tab stays running through the adoption below.
    ASSERT_TRUE(started) << started.error();

    check_ok(full_path, p8);
    EXPECT_EQ(error_of(matriz_adotar(state, aba, full_path, p8)),
              "Pare o cálculo antes de importar uma matriz.");
    // The refused adoption has dropped the check and marked nothing imported.
    EXPECT_FALSE(state.checked_matriz);
    EXPECT_FALSE(tab(aba).importado);
    *release = true;
}

TEST_F(MatrizCommands, FailedOrCancelledChecksKeepTheLastGoodOne) {
    const u32 aba = register_aba(state, default_tab_service());
    check_ok(full_path, p8);
    const auto one = write("one.txt", "01 02 03\n");
    // A single game leaves 40 of the 56 formations uncovered, so this check fails.
    EXPECT_EQ(error_of(matriz_conferir(state, one, p8)),
              "A matriz não garante isto: se 3 das sorteadas estiverem entre as 8, garanto "
              "duque. 40 de 56 formações ficam sem cobertura.");

    const auto slow = write("slow.txt", wheel_text(shifted_partitions_of_40()));
    CmdResult<Unit> answer;
    std::thread check([&] { answer = matriz_conferir(state, slow, ParamsDto{40, 6, 1, 8}, 1); });
    // The earlier check's counts stay until this one resets them; its own total shows
    // that the reset (which clears any cancel) is behind us.
    EXPECT_TRUE(eventually([&] { return state.matrix_progress->total.load() == 76'904'685; }));
    // Cancelling after the new total is set ensures the reset inside the check cannot clear this
    // cancel.
    EXPECT_EQ(matriz_cancelar(state), Unit{});
    check.join();
    EXPECT_EQ(error_of(answer), "Conferência cancelada.");
    // The check was stopped partway, with done below total.
    EXPECT_LT(state.matrix_progress->done.load(), state.matrix_progress->total.load());

    // Neither the failed nor the cancelled check replaced the good one stored earlier, so adoption
    // still works.
    const auto adopted = matriz_adotar(state, aba, full_path, p8);
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(*adopted, 56u);
}

TEST_F(MatrizCommands, ACheckClearsAnEarlierCancel) {
    matriz_cancelar(state);
    check_ok(full_path, p8);
    EXPECT_FALSE(state.matrix_progress->cancel);
    ASSERT_TRUE(state.checked_matriz);
    EXPECT_EQ(state.checked_matriz->path, full_path);
    // The stored games keep the file's order; only adoption sorts them.
    EXPECT_EQ(state.checked_matriz->jogos, full_8_3_reversed());
}

TEST_F(MatrizCommands, RuleRunReducesTheImportedWheel) {
    const u32 aba = register_aba(state, default_tab_service());
    check_ok(full_path, p8);
    ASSERT_TRUE(matriz_adotar(state, aba, full_path, p8));
    const auto started = start(state, aba, RunMode::Rule);
    ASSERT_TRUE(started) << started.error();

    const TabHandle handle = get_aba(state, aba).value();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(handle->mutex);
        // poll_run is called under the tab's mutex until it reports the run finished.
        return poll_run(handle->tab);
    }));
    std::lock_guard lock(handle->mutex);
    const TabService& t = handle->tab;
    EXPECT_EQ(t.status.phase, Phase::Concluido);
    EXPECT_EQ(t.status.validated, true);
    EXPECT_LT(t.wheel.size(), 56u);
    EXPECT_FALSE(t.wheel.empty());
    MatrixCheckProgress progress;
    // The reduced wheel must still cover every formation for 8/3/2/3.
    EXPECT_EQ(recount_coverage(p8, t.wheel, progress).code, RecountCode::Covered);
}

TEST_F(MatrizCommands, TheImportedWheelsStatusLineLastsWhileThatWheelIsShown) {
    // After an adoption the status line offers the imported wheel's next steps; once a run has
    // put another wheel in its place, the tab shows the ordinary idle line, although a later
    // run still starts from the wheel it holds.
    const auto finish_run = [&](u32 aba, RunMode mode) {
        // Starts a run and polls it under the tab's mutex until it reports done.
        ASSERT_TRUE(start(state, aba, mode));
        const TabHandle handle = get_aba(state, aba).value();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(handle->mutex);
            return poll_run(handle->tab);
        }));
    };
    struct Case {
        const char* name;
        std::function<void(u32)> after;
        const char* status;
    };
    const Case cases[] = {
        {"adopted", [](u32) {}, kStatusImportedText},
        {"exported as it came",
         [&](u32 aba) {
             ASSERT_TRUE(export_wheel(state, aba, (dir / "out.DAT").string(), ExportFormat::Dat,
                                      std::nullopt));
         },
         kStatusImportedText},
        {"reduced by a rule run", [&](u32 aba) { finish_run(aba, RunMode::Rule); },
         kStatusIdleText},
        {"reduced, then exported",
         [&](u32 aba) {
             finish_run(aba, RunMode::Rule);
             ASSERT_TRUE(export_wheel(state, aba, (dir / "out.DAT").string(), ExportFormat::Dat,
                                      std::nullopt));
         },
         kStatusIdleText},
        {"reduced, then imported again",
         [&](u32 aba) {
             finish_run(aba, RunMode::Rule);
             check_ok(full_path, p8);
             ASSERT_TRUE(matriz_adotar(state, aba, full_path, p8));
         },
         kStatusImportedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 aba = register_aba(state, default_tab_service());
        check_ok(full_path, p8);
        ASSERT_TRUE(matriz_adotar(state, aba, full_path, p8));
        c.after(aba);
        const auto snap = snapshot(state, aba);
        ASSERT_TRUE(snap);
        EXPECT_FALSE(snap->running);
        EXPECT_TRUE(snap->importado);
        // importado stays true in every case; only the status line tells whether the imported
        // wheel is still the one shown.
        EXPECT_EQ(snap->status, c.status);
    }
}

}  // namespace
}  // namespace korvex
