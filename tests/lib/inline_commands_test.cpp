/*
 * Calls the tab, progress and system commands through dispatch_command and checks each answer,
 * then drives the orderly exit that stops every run, cancels long jobs and waits for them before
 * calling exit_app. The Commands fixture captures each answer synchronously and reads or edits a
 * tab only under its handle's mutex. start_fake starts a Full run whose body the test supplies.
 * Exit extends the fixture so that exit_app records its code and whether any tab still held a
 * worker at that moment; most exit tests assert on that record.
 */
#include "lib/inline_commands.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "lib/export_commands.h"
#include "lib/matriz_commands.h"
#include "lib/orderly_exit.h"
#include "service/hits.h"
#include "service/tab_run.h"
#include "support/eventually.h"
#include "support/games.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using fixtures::eventually;
using nlohmann::json;
using namespace std::chrono_literals;

// A run that goes on until its stop flag is set, then ends as interrupted.
void run_until_stopped(RunRequest request) {
    while (!request.shared->stop_requested.load()) std::this_thread::sleep_for(1ms);
    // The phase is shared status, so it is written under the run's mutex; ending as Interrompido
    // gives the run a final phase.
    std::lock_guard lock(request.shared->mutex);
    request.shared->status.phase = Phase::Interrompido;
}

struct Commands : ::testing::Test {
    AppState st;
    CommandContext ctx{.st = &st};

    // The answer is captured by reference, which works only for commands that answer before
    // dispatch_command returns; any other ends as "<no answer>".
    CommandAnswer call(std::string_view name, const json& payload) {
        std::optional<CommandAnswer> answer;
        EXPECT_TRUE(dispatch_command(ctx, name, payload, [&](CommandAnswer a) { answer = a; }));
        return answer.value_or(CommandAnswer::error("<no answer>"));
    }
    json value(std::string_view name, const json& payload) {
        CommandAnswer answer = call(name, payload);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.text;
        // A refused command yields a null json after the failure is recorded, so the test can go
        // on checking.
        return answer.ok ? json::parse(answer.text) : json();
    }
    // Only the three fields the tests compare are copied, read under the handle's mutex so that a
    // running worker cannot change them midway.
    TabService copy_of(u32 aba) {
        auto handle = get_aba(st, aba).value();
        std::lock_guard lock(handle->mutex);
        TabService copy;
        copy.params = handle->tab.params;
        copy.options = handle->tab.options;
        copy.wheel = handle->tab.wheel;
        return copy;
    }
    template <class F>
    void edit(u32 aba, F&& change) {
        auto handle = get_aba(st, aba).value();
        std::lock_guard lock(handle->mutex);
        change(handle->tab);
    }
    // A tab counts as running while its worker is present; the exit tests expect the shutdown to
    // have cleared it.
    bool running(u32 aba) {
        auto handle = get_aba(st, aba).value();
        std::lock_guard lock(handle->mutex);
        return handle->tab.worker.has_value();
    }
    void start_fake(u32 aba, RunFunction run = run_until_stopped) {
        ASSERT_TRUE(start_with(st, aba, RunMode::Full, std::move(run)).ok());
    }
};

// An empty saved list still leaves one tab: id 1 with the default 15/6/4/5 parameters and default
// options.
TEST_F(Commands, AbrirAbasWithoutSavedTabsGivesOneDefaultTab) {
    json ids = value("abrir_abas", {{"abas", json::array()}});
    ASSERT_EQ(ids, json::array({1}));
    TabService tab = copy_of(1);
    EXPECT_EQ(tab.params, (ParamsDto{15, 6, 4, 5}));
    EXPECT_EQ(tab.options, Options{});
}

// Three new tabs take ids 1 to 3; the open replaces them with six tabs numbered 4 to 9, so ids are
// never reused and tab 1 is gone. Only the first saved tab keeps its parameters; each of the other
// five gets ParamsDto{} while its saved options stay, as their seeds 12 to 16 show.
TEST_F(Commands, AbrirAbasReplacesTabsWithNewIdsInSavedOrder) {
    for (int i = 0; i < 3; ++i) value("nova_aba", json::object());
    json saved = json::array({
        {{"p", {30, 20, 10, 13}}, {"o", {false, 90, false, 11}}},  // C(30,13) = 119,759,850
        {{"p", {30, 20, 10, 14}}, {"o", {true, 60, true, 12}}},    // C(30,14) = 145,422,675
        {{"p", {65, 6, 4, 5}}, {"o", {true, 1, true, 13}}},
        {{"p", {15, 15, 4, 5}}, {"o", {true, 1, true, 14}}},
        {{"p", {15, 6, 0, 5}}, {"o", {true, 1, true, 15}}},
        {{"p", {15, 6, 4, 3}}, {"o", {true, 1, true, 16}}},
    });
    ASSERT_EQ(value("abrir_abas", {{"abas", saved}}), json::array({4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(call("stop", {{"aba", 1}}), CommandAnswer::error("Esta aba já foi fechada."));
    EXPECT_EQ(copy_of(4).params, (ParamsDto{30, 20, 10, 13}));
    EXPECT_EQ(copy_of(4).options, (Options{false, 90, false, 11}));
    for (u32 id = 5; id <= 9; ++id) {
        EXPECT_EQ(copy_of(id).params, ParamsDto{}) << id;
        EXPECT_EQ(copy_of(id).options.seed, id + 7) << id;  // the saved options stay
    }
}

// With tab 2 running, the open answers the current ids 1, 2 and 3 and keeps all three tabs.
TEST_F(Commands, AbrirAbasChangesNothingWhileATabRuns) {
    for (int i = 0; i < 3; ++i) value("nova_aba", json::object());
    start_fake(2);
    json saved = json::array({{{"p", {15, 6, 4, 5}}, {"o", {true, 30, true, 1}}}});
    EXPECT_EQ(value("abrir_abas", {{"abas", saved}}), json::array({1, 2, 3}));
    EXPECT_EQ(collect_abas(st).size(), 3u);
    // A bad saved tab is refused before anything is looked at.
    EXPECT_FALSE(
        call("abrir_abas", {{"abas", {{{"p", {15, 6, 4}}, {"o", {true, 30, true, 1}}}}}}).ok);
    // The run started earlier still belongs to tab 2 and can be stopped, which also lets its
    // worker end.
    EXPECT_EQ(call("stop", {{"aba", 2}}), CommandAnswer::value("null"));
}

// The second saved tab has options of only three elements, so the whole open is refused and both
// existing tabs stay.
TEST_F(Commands, AbrirAbasWithOneBadSavedTabChangesNothing) {
    for (int i = 0; i < 2; ++i) value("nova_aba", json::object());
    json saved = json::array({{{"p", {15, 6, 4, 5}}, {"o", {true, 30, true, 1}}},
                              {{"p", {15, 6, 4, 5}}, {"o", {true, 30, true}}}});
    EXPECT_EQ(call("abrir_abas", {{"abas", saved}}),
              CommandAnswer::error("invalid args `abas` for command `abrir_abas`: invalid length "
                                   "3, expected struct Options with 4 elements"));
    EXPECT_EQ(collect_abas(st).size(), 2u);
    // The next new tab is number 3, so the refused open used up no id.
    EXPECT_EQ(value("nova_aba", json::object()), 3);
}

// The report is registered under tab 1; replacing the tabs must set its cancel flag and drop the
// entry. The test reads the flag through its own job, so it relies on the stored entry sharing
// that flag.
TEST_F(Commands, AbrirAbasCancelsTheReportsOfReplacedTabs) {
    value("nova_aba", json::object());
    HitsJob job;
    job.total = 3003;
    {
        std::lock_guard lock(st.hits_mutex);
        st.hits[1] = job;
    }
    value("abrir_abas", {{"abas", json::array()}});
    EXPECT_TRUE(job.cancel->load());
    EXPECT_TRUE(value("hits_progress", {{"aba", 1}}).is_null());
}

// A base copy takes params and options but never the wheel, and gets the next id.
TEST_F(Commands, NovaAbaCopiesAnOpenBaseOnly) {
    u32 base = value("nova_aba", json::object());
    edit(base, [](TabService& tab) {
        tab.params = {20, 5, 3, 4};
        tab.options = {false, 7, false, 123456};
        tab.wheel = {0b11111};
    });
    u32 copy = value("nova_aba", {{"base", base}});
    EXPECT_EQ(copy, base + 1);
    EXPECT_EQ(copy_of(copy).params, (ParamsDto{20, 5, 3, 4}));
    EXPECT_EQ(copy_of(copy).options, (Options{false, 7, false, 123456}));
    EXPECT_TRUE(copy_of(copy).wheel.empty());

    // Once the base is closed, or when base is null, the new tab falls back to default params and
    // options.
    value("fechar_aba", {{"aba", base}});
    u32 orphan = value("nova_aba", {{"base", base}});
    EXPECT_EQ(copy_of(orphan).params, ParamsDto{});
    EXPECT_EQ(copy_of(orphan).options, Options{});
    EXPECT_EQ(copy_of(value("nova_aba", {{"base", nullptr}})).options, Options{});
}

// stop only raises the flag on the tab's run block and answers at once; an unknown id and a
// payload of the wrong type are refused.
TEST_F(Commands, StopSetsTheFlagAndWaitsForNothing) {
    u32 aba = value("nova_aba", json::object());
    EXPECT_EQ(call("stop", {{"aba", aba}}), CommandAnswer::value("null"));
    edit(aba, [](TabService& tab) { EXPECT_TRUE(tab.run->stop_requested.load()); });
    EXPECT_EQ(call("stop", {{"aba", 99}}), CommandAnswer::error("Esta aba já foi fechada."));
    EXPECT_EQ(call("stop", {{"aba", "x"}}).text,
              "invalid args `aba` for command `stop`: invalid type: string \"x\", expected u32");
    // The next start makes a fresh run block.
    start_fake(aba);
    // A new start must not inherit the earlier raised flag, or the run would end as soon as it
    // began.
    edit(aba, [](TabService& tab) { EXPECT_FALSE(tab.run->stop_requested.load()); });
    // Stopping again lets the spinning run exit before the fixture is torn down.
    EXPECT_EQ(call("stop", {{"aba", aba}}), CommandAnswer::value("null"));
}

TEST_F(Commands, ClearNeedsConfirm) {
    struct Case {
        bool warn_clear;
        bool wheel;
        bool marked;
        bool answer;
    };
    // Confirmation is asked only when warn_clear is on and the tab has a wheel or marked games: on
    // with neither gives false, on with either gives true, off gives false even with both.
    for (Case c : {Case{true, false, false, false}, Case{true, true, false, true},
                   Case{true, false, true, true}, Case{false, true, true, false}}) {
        u32 aba = value("nova_aba", json::object());
        edit(aba, [&](TabService& tab) {
            tab.options.warn_clear = c.warn_clear;
            if (c.wheel) tab.wheel = {7};
            if (c.marked) tab.marked = {7};
        });
        EXPECT_EQ(value("clear_needs_confirm", {{"aba", aba}}), c.answer);
    }
}

TEST_F(Commands, RowsWithCountsFromOne) {
    u32 aba = value("nova_aba", json::object());
    // The games hold {1,3}, {2,3}, {3,4} and {1,2}; number 1 appears in rows 1 and 4, counted from
    // one.
    edit(aba, [](TabService& tab) { tab.wheel = {0b101, 0b110, 0b1100, 0b11}; });
    EXPECT_EQ(value("rows_with", {{"aba", aba}, {"dezena", 1}}), json::array({1, 4}));
    // Numbers outside 1..64 give an empty list rather than an error.
    EXPECT_EQ(value("rows_with", {{"aba", aba}, {"dezena", 0}}), json::array());
    EXPECT_EQ(value("rows_with", {{"aba", aba}, {"dezena", 65}}), json::array());
}

// With no job, progress is null; a registered job answers [done, total].
TEST_F(Commands, ProgressPolls) {
    EXPECT_EQ(call("hits_progress", {{"aba", 5}}), CommandAnswer::value("null"));
    HitsJob job;
    job.total = 3003;
    job.done->store(1500);
    {
        std::lock_guard lock(st.hits_mutex);
        st.hits[5] = job;
    }
    EXPECT_EQ(call("hits_progress", {{"aba", 5}}), CommandAnswer::value("[1500,3003]"));

    // The matrix progress is done over total: a zero total gives 0.0, 1 of 4 gives 0.25, and done
    // beyond total is held at 1.0.
    EXPECT_EQ(call("matriz_progresso", json::object()), CommandAnswer::value("0.0"));
    st.matrix_progress->total = 4;
    st.matrix_progress->done = 1;
    EXPECT_EQ(call("matriz_progresso", json::object()), CommandAnswer::value("0.25"));
    st.matrix_progress->done = 9;
    EXPECT_EQ(call("matriz_progresso", json::object()), CommandAnswer::value("1.0"));
}

TEST_F(Commands, SystemReadingsThroughTheDispatcher) {
    json machine = value("maquina", json::object());
    EXPECT_GT(machine["threads"].get<u64>(), 0u);
    json reading = value("leitura_sistema", json::object());
    // Both commands must report the same total memory.
    EXPECT_EQ(reading["mem_total"], machine["ram_total"]);
}

// ---- the orderly exit ------------------------------------------------------------------

struct Exit : Commands {
    // Exit codes passed to exit_app, in call order.
    std::vector<int> codes;
    bool workers_left_at_exit = false;

    Exit() {
        // At the moment of exit, every registered tab is checked for a worker still present.
        ctx.exit_app = [this](int code) {
            codes.push_back(code);
            for (const auto& [id, handle] : collect_abas(st)) {
                std::lock_guard lock(handle->mutex);
                if (handle->tab.worker) workers_left_at_exit = true;
            }
        };
    }
};

// With no tabs, nothing needs waiting on and the exit code is 0.
TEST_F(Exit, WithoutTabsExitsAtOnce) {
    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    EXPECT_EQ(codes, std::vector<int>{0});
}

TEST_F(Exit, StopsEveryRunBeforeWaitingAndJoinsThemAll) {
    u32 first = value("nova_aba", json::object());
    u32 second = value("nova_aba", json::object());
    u32 idle = value("nova_aba", json::object());
    start_fake(second);
    std::shared_ptr<SharedRun> second_run;
    edit(second, [&](TabService& tab) { second_run = tab.run; });
    // The first run ends only once the second one was asked to stop too: a command that
    // waited for the first before stopping the second would never see it end.
    std::atomic<bool> saw_second_stop{false};
    start_fake(first, [&](RunRequest request) {
        while (!request.shared->stop_requested.load()) std::this_thread::sleep_for(1ms);
        // The wait is bounded at about ten seconds, so an exit that waits before stopping the
        // second run fails the test instead of hanging it.
        for (int i = 0; i < 10'000 && !second_run->stop_requested.load(); ++i)
            std::this_thread::sleep_for(1ms);
        saw_second_stop = second_run->stop_requested.load();
        std::lock_guard lock(request.shared->mutex);
        request.shared->status.phase = Phase::Interrompido;
    });

    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    EXPECT_TRUE(saw_second_stop);
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_FALSE(workers_left_at_exit);
    EXPECT_FALSE(running(first));
    EXPECT_FALSE(running(second));
    // The idle tab never ran, so the exit must pass it by without waiting.
    EXPECT_FALSE(running(idle));
}

TEST_F(Exit, AWorkerThatDiedWithoutItsFinalPhaseDoesNotHangTheExit) {
    u32 aba = value("nova_aba", json::object());
    // The run body ends through internal_error without ever setting a final phase; the exit must
    // still join the worker and finish.
    start_fake(aba, [](RunRequest) { internal_error("motor quebrado"); });
    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_FALSE(running(aba));
}

TEST_F(Exit, ATabClosedAfterCollectionIsStillWaitedFor) {
    value("nova_aba", json::object());
    value("nova_aba", json::object());
    // The exit waits for the tabs in the order it collects them: the first one in that
    // order holds the exit until the second has been closed.
    const auto order = collect_abas(st);
    ASSERT_EQ(order.size(), 2u);
    const u32 held = order[0].first;
    const u32 closed = order[1].first;
    const TabHandle closed_handle = order[1].second;
    std::atomic<bool> was_closed{false};
    start_fake(closed);
    std::shared_ptr<SharedRun> closed_run;
    edit(closed, [&](TabService& tab) { closed_run = tab.run; });
    start_fake(held, [&](RunRequest request) {
        // The held run ends only after its own stop flag is set and the other tab has been closed.
        eventually([&] { return request.shared->stop_requested.load() && was_closed.load(); });
        std::lock_guard lock(request.shared->mutex);
        request.shared->status.phase = Phase::Interrompido;
    });
    // The stop flag shows that the exit has collected both tabs.
    std::thread closer([&] {
        eventually([&] { return closed_run->stop_requested.load(); });
        // Closing the tab here happens while the exit is still held by the first tab in its order.
        value("fechar_aba", {{"aba", closed}});
        was_closed = true;
    });
    bool closed_worker_left = true;
    // The handle kept from collection lets the check see the closed tab's worker even though the
    // tab is no longer registered.
    ctx.exit_app = [&](int code) {
        codes.push_back(code);
        std::lock_guard lock(closed_handle->mutex);
        closed_worker_left = closed_handle->tab.worker.has_value();
    };
    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    closer.join();
    EXPECT_TRUE(was_closed);
    // The closed tab is gone from the registry, yet its worker had to be joined before exit_app
    // ran.
    EXPECT_FALSE(get_aba(st, closed).ok());
    EXPECT_FALSE(closed_worker_left) << "the closed tab's worker was not waited for";
    EXPECT_EQ(codes, std::vector<int>{0});
}

TEST_F(Exit, CancelsGuaranteeReportsAndMatrixChecksAndWaitsForThem) {
    // A report and a check that would take long on one worker each.
    const u32 aba = value("nova_aba", json::object());
    edit(aba, [](TabService& tab) {
        tab.params = ParamsDto{40, 6, 1, 8};
        tab.wheel = fixtures::shifted_partitions_of_40();
    });
    fixtures::TempDir dir;
    std::string text;
    // Writes the same 40-number wheel to a file, one game per line, for the matrix check.
    for (GameMask g : fixtures::shifted_partitions_of_40()) {
        for (u32 n = 1; n <= 64; ++n)
            if (g >> (n - 1) & 1) text += std::to_string(n) + " ";
        text += "\n";
    }
    const std::string path = dir.write("slow.txt", text);

    std::optional<CmdResult<std::optional<HitsResult>>> report;
    std::optional<CmdResult<Unit>> check;
    std::thread reporter([&] { report = hits(st, aba, 1); });
    std::thread checker([&] { check = matriz_conferir(st, path, ParamsDto{40, 6, 1, 8}, 1); });
    // Both jobs have started: the report has a progress entry and the check has set its total.
    ASSERT_TRUE(eventually([&] {
        return hits_progress(st, aba).has_value() && st.matrix_progress->total.load() == 76'904'685;
    }));

    // 99 stays if exit_app is never called, which fails the comparison.
    u32 jobs_left_at_exit = 99;
    ctx.exit_app = [&](int code) {
        codes.push_back(code);
        jobs_left_at_exit = st.long_jobs.running.load();
    };
    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    EXPECT_EQ(jobs_left_at_exit, 0u);
    reporter.join();
    checker.join();
    ASSERT_TRUE(report && report->ok());
    // A cancelled report answers ok with no result, while a cancelled check answers an error.
    EXPECT_FALSE(report->value().has_value()) << "the report was not cancelled";
    ASSERT_TRUE(check);
    EXPECT_EQ(check->error(), "Conferência cancelada.");

    // Started after the exit began: cancelled at once.
    auto late = hits(st, aba, 1);
    ASSERT_TRUE(late.ok());
    EXPECT_FALSE(late.value().has_value());
    EXPECT_EQ(matriz_conferir(st, path, ParamsDto{40, 6, 1, 8}, 1).error(),
              "Conferência cancelada.");
}

TEST_F(Exit, CancelsAMatrixCheckStillReadingItsFile) {
    // Some 48 MB of one repeated game, then a line that is no game: read through, the check
    // would answer that line's refusal; cancelled while reading, it answers the cancel.
    fixtures::TempDir dir;
    std::string text;
    while (text.size() < (std::size_t{48} << 20)) text += "01 02 03 04 05 06\n";
    text += "x\n";
    const std::string path = dir.write("big.txt", text);
    text.clear();

    std::optional<CmdResult<Unit>> check;
    std::thread checker([&] { check = matriz_conferir(st, path, ParamsDto{15, 6, 4, 5}, 1); });
    // Counted, and no re-count begun: the check is reading its file.
    EXPECT_TRUE(eventually([&] { return st.long_jobs.running.load() == 1; }));
    u32 jobs_left_at_exit = 99;
    ctx.exit_app = [&](int) { jobs_left_at_exit = st.long_jobs.running.load(); };
    EXPECT_EQ(call("shutdown_and_exit", json::object()), CommandAnswer::value("null"));
    checker.join();
    EXPECT_EQ(jobs_left_at_exit, 0u);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->ok() ? "checked" : check->error(), "Conferência cancelada.");
    // A total still at 0 shows the check was cancelled before its re-count set a total.
    EXPECT_EQ(st.matrix_progress->total.load(), 0u) << "the re-count was reached";
}

TEST_F(Exit, WaitsForExportsInFlightAndLetsNoneBeginAfterIt) {
    // A wheel whose text takes a while to write and sync: about 16 MB.
    const ParamsDto params{32, 6, 4, 5};
    // All six-number games of 1..32; rows 1..N name every game for export_rows.
    const std::vector<GameMask> wheel = subsets_of(full_mask(params.v), params.k);
    std::vector<u64> rows(wheel.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i + 1;
    using Export = std::function<CmdResult<std::optional<u64>>(AppState&, u32, const std::string&)>;
    struct Case {
        const char* name;
        Export write;
    };
    const Case cases[] = {
        {"export",
         [](AppState& s, u32 aba, const std::string& path) {
             return export_wheel(s, aba, path, ExportFormat::Txt, std::nullopt);
         }},
        {"export_rows",
         [&](AppState& s, u32 aba, const std::string& path) {
             return export_rows(s, aba, path, ExportFormat::Txt, rows);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        const u32 aba = register_aba(state, new_tab_service(params, Options{}));
        get_aba(state, aba).value()->tab.wheel = wheel;
        const std::size_t text_size = export_text(state, aba, ExportFormat::Txt).value().size();
        fixtures::TempDir dir;
        // The target already exists with other text, so the export has to replace it whole.
        const std::string target = dir.write("V.TXT", "old");
        const auto files = [&] {
            return std::distance(std::filesystem::directory_iterator(dir.path), {});
        };

        std::optional<CmdResult<std::optional<u64>>> written;
        std::atomic<bool> ended{false};
        std::thread exporter([&] {
            written = c.write(state, aba, target);
            ended = true;
        });
        // The temporary file beside the target shows the write under way.
        EXPECT_TRUE(eventually([&] { return ended.load() || files() == 2; }));
        std::optional<std::uintmax_t> size_at_exit;
        long files_at_exit = 0;
        // The exit runs on this thread; its callback measures the target and counts the folder's
        // entries at the moment of exit.
        shutdown_and_exit(state, [&](int) {
            size_at_exit = std::filesystem::file_size(target);
            files_at_exit = files();
        });
        exporter.join();
        ASSERT_TRUE(written && written->ok());
        EXPECT_EQ(size_at_exit, text_size) << "the exit came before the file was whole";
        // At exit the target must hold the full text and the temporary file must be gone.
        EXPECT_EQ(files_at_exit, 1);

        // After the exit has begun an export writes nothing.
        const CmdResult<std::optional<u64>> late = c.write(state, aba, dir.path / "late.TXT");
        // The refusal carries the closing message and the late file is never created.
        EXPECT_EQ(late.ok() ? "written" : late.error(), "O Korvex está fechando.");
        EXPECT_FALSE(std::filesystem::exists(dir.path / "late.TXT"));
    }
}

TEST_F(Exit, AFailingExitStillEndsTheProcessWithCodeZero) {
    ctx.exit_app = [](int) { throw std::runtime_error("no event loop"); };
    // exit_app throws, yet the process must still end with code 0; EXPECT_EXIT runs this in a
    // child process.
    EXPECT_EXIT(call("shutdown_and_exit", json::object()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvex
