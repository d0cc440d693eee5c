/*
 * Exercises the export commands against an AppState that holds a hand-built tab of three games and
 * an empty default tab. The tests cover preview and full text in Dat, Txt and Csv, default file
 * names, and writes to new folders, to "~/", to places where no file can go and under a file-size
 * cap. They also cover writing a selection of rows, keeping a file already at the path unless told
 * to replace it, and the proposed export folder. ExportTab points HOME at a scratch folder for
 * each test and restores it afterwards. ExportRace adds two large tabs and runs concurrent exports
 * to one path, where at most one writer may win and a file made by another program must survive.
 */
#include "lib/export_commands.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/primitives.h"
#include "platform/os_error.h"
#include "support/eventually.h"
#include "support/games.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

using fixtures::game;

// The expected Dat output for the three-game tab: a header line with the parameters and the game
// count, then one newline-terminated line per game with two-digit numbers.
const std::string kDat = "; C(8,3,2,2) 3 jogos\n01 02 03\n04 05 06\n01 07 08\n";

// A tab 8/3/2/2 with three games, an empty tab, and a scratch folder as HOME.
struct ExportTab : testing::Test {
    AppState state;
    u32 aba = 0;
    u32 empty = 0;
    fs::path dir;
    // Holds the HOME value from before the test; nullopt means HOME was unset and is unset again
    // in TearDown.
    std::optional<std::string> old_home;

    void SetUp() override {
        TabService tab = new_tab_service(ParamsDto{8, 3, 2, 2}, Options{});
        // The wheel is set directly on the tab, without any generation run.
        tab.wheel = {game({1, 2, 3}), game({4, 5, 6}), game({1, 7, 8})};
        aba = register_aba(state, std::move(tab));
        empty = register_aba(state, default_tab_service());
        // The pid and the test name keep tests and concurrent runs out of each other's folders.
        dir = fs::temp_directory_path() /
              ("korvex-export-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        old_home ? (void)::setenv("HOME", old_home->c_str(), 1) : (void)::unsetenv("HOME");
        fs::remove_all(dir);
    }
    // Uses at, so an id with no tab throws instead of inserting one.
    TabService& tab(u32 id) { return state.tabs.at(id)->tab; }
    // Reads in binary mode so that line endings are compared byte for byte.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ExportTab, PreviewTextAndName) {
    // The count limits the preview lines, and the header counts as one of them: with 2, the header
    // and one game are shown. Unlike export_text, a preview has no trailing newline.
    EXPECT_EQ(*export_preview(state, aba, ExportFormat::Dat, 5, std::nullopt),
              "; C(8,3,2,2) 3 jogos\n01 02 03\n04 05 06\n01 07 08");
    EXPECT_EQ(*export_preview(state, aba, ExportFormat::Dat, 2, std::nullopt),
              "; C(8,3,2,2) 3 jogos\n01 02 03");
    EXPECT_EQ(*export_preview(state, aba, ExportFormat::Txt, 0, std::nullopt), "");
    EXPECT_EQ(*export_preview(state, aba, ExportFormat::Txt, 9, std::vector<u8>{1, 2, 3}),
              "01 02 03\n04 05 06\n01 07 08");
    // Csv replaces the header comment with a d1;d2;d3 column line, and a relabel list changes the
    // numbers printed.
    EXPECT_EQ(*export_preview(state, aba, ExportFormat::Csv, 2,
                              std::vector<u8>{0, 10, 20, 30, 40, 50, 60, 70}),
              "d1;d2;d3\n10;20;30");
    EXPECT_EQ(*export_text(state, aba, ExportFormat::Csv),
              "d1;d2;d3\n01;02;03\n04;05;06\n01;07;08\n");
    // The empty tab, with default parameters 15/6/4/5, still exports its header with 0 jogos.
    EXPECT_EQ(*export_text(state, empty, ExportFormat::Dat), "; C(15,6,4,5) 0 jogos\n");
    // The name is V, then v, k, t and m in two digits each, then A and the format in capitals:
    // 8/3/2/2 with Csv gives V08030202A.CSV.
    EXPECT_EQ(*default_export_name(state, empty, ExportFormat::Dat), "V15060405A.DAT");
    EXPECT_EQ(*default_export_name(state, aba, ExportFormat::Csv), "V08030202A.CSV");
    const std::string closed = "Esta aba já foi fechada.";
    // The id 99 was never registered, so it is answered as a closed tab.
    EXPECT_EQ(export_preview(state, 99, ExportFormat::Dat, 1, std::nullopt).error(), closed);
    EXPECT_EQ(export_text(state, 99, ExportFormat::Dat).error(), closed);
    EXPECT_EQ(default_export_name(state, 99, ExportFormat::Dat).error(), closed);
}

TEST_F(ExportTab, ExportIntoAMissingFolderMarksTheTab) {
    // Neither folder exists yet; the export creates both parents before writing.
    const fs::path target = dir / "novo" / "sub" / "V08030202A.DAT";
    const auto written = export_wheel(state, aba, target.string(), ExportFormat::Dat, std::nullopt);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, 3u);
    EXPECT_EQ(read(target), kDat);
    EXPECT_TRUE(tab(aba).exported);

    // Relabelled, and through "~/".
    ASSERT_TRUE(export_wheel(state, aba, "~/r.txt", ExportFormat::Txt,
                             std::vector<u8>{70, 0, 10, 20, 30, 40, 50, 60})
                    .ok());
    // "~/" resolves to the scratch folder that HOME points at.
    EXPECT_EQ(read(dir / "r.txt"), "10 20 30\n40 50 60\n10 70 00\n");
}

TEST_F(ExportTab, RefusalsWriteNothingAndKeepTheFlag) {
    const fs::path nothing = dir / "vazio" / "V.DAT";
    EXPECT_EQ(export_wheel(state, empty, nothing.string(), ExportFormat::Dat, std::nullopt).error(),
              "Não há fechamento para exportar.");
    EXPECT_TRUE(fs::is_directory(dir / "vazio"));  // parent made before the tab is looked at
    EXPECT_FALSE(fs::exists(nothing));

    const fs::path closed = dir / "fechada" / "V.DAT";
    EXPECT_EQ(export_wheel(state, 99, closed.string(), ExportFormat::Dat, std::nullopt).error(),
              "Esta aba já foi fechada.");
    EXPECT_TRUE(fs::is_directory(dir / "fechada"));

    const fs::path target = dir / "V.DAT";
    // Each relabel list is refused with its own message: a number above 99, or a count other than
    // the tab's 8 numbers.
    const std::vector<std::pair<std::vector<u8>, std::string>> lists = {
        {{1, 2, 100}, "As dezenas vão de 00 a 99."},
        {{1, 2, 3}, "Escolha 8 dezenas distintas (vieram 3)."},
        {{}, "Escolha 8 dezenas distintas (vieram 0)."},
    };
    for (const auto& [list, message] : lists) {
        EXPECT_EQ(export_wheel(state, aba, target.string(), ExportFormat::Dat, list).error(),
                  message);
    }
    // No refusal writes the target, and the exported flag stays false.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(tab(aba).exported);
}

TEST_F(ExportTab, ExportWhereNoFileCanBeWritten) {
    // Root ignores permission bits, so the folder is made unwritable by being a file.
    std::ofstream(dir / "arquivo") << "x";
    const fs::path below = dir / "arquivo" / "V.DAT";
    // Both wheel and rows exports report the operating-system text for ENOTDIR when a parent of
    // the path is a file.
    EXPECT_EQ(export_wheel(state, aba, below.string(), ExportFormat::Dat, std::nullopt).error(),
              os_error_text(ENOTDIR));
    EXPECT_EQ(export_rows(state, aba, below.string(), ExportFormat::Dat, {1}).error(),
              os_error_text(ENOTDIR));
    fs::create_directories(dir / "pasta");
    // A path that names an existing folder is refused with its own message instead of an OS error.
    EXPECT_EQ(
        export_wheel(state, aba, (dir / "pasta").string(), ExportFormat::Dat, std::nullopt).error(),
        "O caminho indicado é uma pasta, não um arquivo.");
    EXPECT_FALSE(tab(aba).exported);
}

// Caps the size of files this process may write, so that writing a larger file fails.
struct FileSizeCap {
    // Keeps the limit and the SIGXFSZ handler in force before the cap, and the destructor puts
    // both back.
    rlimit old{};
    void (*old_handler)(int) = nullptr;
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // test process.
        old_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = old;
        // Only the soft limit changes; the hard limit is copied unchanged.
        cap.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
    }
};

TEST_F(ExportTab, AFailedWriteLeavesTheExistingFileIntact) {
    const fs::path target = dir / "V08030202A.DAT";
    std::ofstream(target) << "old wheel\n";
    {
        // 16 bytes is below both outputs: kDat is longer than that, and the three Txt rows take 27
        // bytes.
        FileSizeCap cap(16);
        EXPECT_EQ(
            export_wheel(state, aba, target.string(), ExportFormat::Dat, std::nullopt).error(),
            os_error_text(EFBIG));
        EXPECT_EQ(export_rows(state, aba, target.string(), ExportFormat::Txt, {1, 2, 3}).error(),
                  os_error_text(EFBIG));
    }
    // The earlier content survives both failed writes, so the export does not truncate the target
    // before its new text is fully written.
    EXPECT_EQ(read(target), "old wheel\n");
    EXPECT_FALSE(tab(aba).exported);
    // The target file is the only entry left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);  // no temporary file left
}

TEST_F(ExportTab, ExportRowsWritesTheSelectionOnly) {
    tab(aba).exported = false;
    // Indices 0, 4 and 99 all lie outside 1..3, so nothing is selected, and the refusal comes
    // before any folder is made.
    EXPECT_EQ(
        export_rows(state, aba, (dir / "nada" / "x.DAT").string(), ExportFormat::Dat, {0, 4, 99})
            .error(),
        "Nenhum jogo selecionado.");
    EXPECT_FALSE(fs::exists(dir / "nada"));

    const fs::path target = dir / "sel" / "x.DAT";
    // Index 0 is dropped while the repeated 3 is kept, in the given order: the games written are
    // 3, 3 and 1, three lines in all.
    const auto written = export_rows(state, aba, target.string(), ExportFormat::Dat, {3, 0, 3, 1});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, 3u);
    EXPECT_EQ(read(target), "; C(8,3,2,2) 3 jogos\n01 07 08\n01 07 08\n01 02 03\n");
    // Exporting rows leaves the tab's exported flag untouched.
    EXPECT_FALSE(tab(aba).exported);
    EXPECT_EQ(export_rows(state, 99, target.string(), ExportFormat::Dat, {1}).error(),
              "Esta aba já foi fechada.");
}

// The page's `replace` false: a file (or a link to one, even dangling) already at the path is
// kept and the answer is none; a free path, or `replace` true, writes as before.
TEST_F(ExportTab, KeepingAnExistingFileAnswersNoneAndWritesNothing) {
    const fs::path mine = dir / "V08030202A.DAT";
    std::ofstream(mine) << "ARQUIVO DO JOGADOR\n";
    // A dangling link still counts as a file at the path.
    fs::create_symlink(dir / "nada-ainda", dir / "link.DAT");
    fs::create_directory(dir / "pasta.DAT");
    struct Case {
        fs::path path;
        bool replace;
        bool kept;
    };
    // The first two cases keep an existing file, the third writes to a free path, and the last
    // replaces the player's file.
    for (const Case& c : {Case{mine, false, true}, Case{dir / "link.DAT", false, true},
                          Case{dir / "livre.DAT", false, false}, Case{mine, true, false}}) {
        SCOPED_TRACE(c.path.string() + (c.replace ? " replace" : " keep"));
        tab(aba).exported = false;
        const auto wheel = export_unless_taken(c.path.string(), c.replace, [&](IfTaken if_taken) {
            return export_wheel(state, aba, c.path.string(), ExportFormat::Dat, std::nullopt,
                                if_taken);
        });
        // After a write to a free path the file exists, so it is removed to let the rows export
        // find the path free again.
        if (!c.kept && !c.replace) fs::remove(c.path);  // free again for the rows
        const auto rows = export_unless_taken(c.path.string(), c.replace, [&](IfTaken if_taken) {
            return export_rows(state, aba, c.path.string(), ExportFormat::Dat, {1}, if_taken);
        });
        ASSERT_TRUE(wheel.ok()) << wheel.error();
        ASSERT_TRUE(rows.ok()) << rows.error();
        // An empty optional means the export kept the file at the path and wrote nothing.
        EXPECT_EQ(wheel->has_value(), !c.kept);
        EXPECT_EQ(rows->has_value(), !c.kept);
        // Only the wheel export sets the flag, so after the rows export the flag shows whether the
        // wheel was written.
        EXPECT_EQ(tab(aba).exported, !c.kept);
    }
    // The rows export ran after the wheel export in the replace case, so the file holds that
    // single row.
    EXPECT_EQ(read(mine), "; C(8,3,2,2) 1 jogo\n01 02 03\n");  // only the replace wrote it
    // The dangling link was not followed, so its target is never created.
    EXPECT_FALSE(fs::exists(dir / "nada-ainda"));
    // "~/" is the home folder here too; a folder is not a file to keep: the write refuses it.
    EXPECT_TRUE(export_target_taken("~/V08030202A.DAT"));
    // A folder does not count as taken, so the export goes ahead and the write itself refuses it.
    EXPECT_FALSE(export_target_taken((dir / "pasta.DAT").string()));
    const auto folder = export_unless_taken((dir / "pasta.DAT").string(), false, [&](IfTaken t) {
        return export_wheel(state, aba, (dir / "pasta.DAT").string(), ExportFormat::Dat,
                            std::nullopt, t);
    });
    EXPECT_FALSE(folder.ok());
}

// Two tabs with wheels whose texts differ, large enough that writing one takes a while.
struct ExportRace : ExportTab {
    u32 first = 0;
    u32 second = 0;
    void SetUp() override {
        ExportTab::SetUp();
        // Each tab gets the same games; reversing the order for the second tab makes the two texts
        // differ.
        std::vector<GameMask> wheel = subsets_of(full_mask(16), 6);  // 8,008 games
        TabService one = new_tab_service(ParamsDto{16, 6, 4, 5}, Options{});
        one.wheel = wheel;
        std::reverse(wheel.begin(), wheel.end());
        TabService other = new_tab_service(ParamsDto{16, 6, 4, 5}, Options{});
        other.wheel = std::move(wheel);
        first = register_aba(state, std::move(one));
        second = register_aba(state, std::move(other));
    }
    // Exports the whole wheel in Dat without replacing: an empty optional means a file was already
    // at the path.
    CmdResult<std::optional<u64>> keep_export(u32 id, const fs::path& path) {
        return export_unless_taken(path.string(), false, [&](IfTaken if_taken) {
            return export_wheel(state, id, path.string(), ExportFormat::Dat, std::nullopt,
                                if_taken);
        });
    }
    // Counts leftover .tmp entries in the scratch folder, where an export's temporary file is
    // expected to appear.
    std::size_t temporary_files() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tmp") ++count;
        return count;
    }
};

TEST_F(ExportRace, TwoTabsKeepingOneNewPathWriteItOnce) {
    // Both tabs export to the same new path at once, neither told to replace: one writes its
    // whole wheel, the other answers none and leaves that file as it is.
    const std::string texts[2] = {export_text(state, first, ExportFormat::Dat).value(),
                                  export_text(state, second, ExportFormat::Dat).value()};
    constexpr int kRaces = 40;
    int both_written = 0;
    int none_written = 0;
    int not_whole = 0;
    // Each race uses a fresh path. The counters add up over all races and are checked at the end,
    // so the printed totals show how often each outcome came up.
    for (int race = 0; race < kRaces; ++race) {
        const fs::path target = dir / ("corrida-" + std::to_string(race) + ".DAT");
        tab(first).exported = tab(second).exported = false;
        // The latch releases both threads together, so both exports look for the path at about the
        // same time.
        std::latch start(2);
        CmdResult<std::optional<u64>> answers[2];
        auto run = [&](int who) {
            start.arrive_and_wait();
            answers[who] = keep_export(who == 0 ? first : second, target);
        };
        std::thread one(run, 0);
        std::thread other(run, 1);
        one.join();
        other.join();
        ASSERT_TRUE(answers[0].ok()) << answers[0].error();
        ASSERT_TRUE(answers[1].ok()) << answers[1].error();
        const bool wrote[2] = {answers[0]->has_value(), answers[1]->has_value()};
        if (wrote[0] && wrote[1]) ++both_written;
        if (!wrote[0] && !wrote[1]) ++none_written;
        // With exactly one writer, its file must hold its whole text rather than a mix of the two,
        // and only its tab is marked as exported.
        if (wrote[0] == wrote[1]) continue;
        const int winner = wrote[0] ? 0 : 1;
        if (read(target) != texts[winner]) ++not_whole;
        EXPECT_EQ(**answers[winner], 8008u);
        EXPECT_TRUE(tab(winner == 0 ? first : second).exported);
        EXPECT_FALSE(tab(winner == 0 ? second : first).exported);
    }
    std::printf("%d races: %d with both tabs written, %d with neither, %d files not whole\n",
                kRaces, both_written, none_written, not_whole);
    EXPECT_EQ(both_written, 0) << "of " << kRaces << " races";
    EXPECT_EQ(none_written, 0) << "of " << kRaces << " races";
    EXPECT_EQ(not_whole, 0) << "of " << kRaces << " races";
    EXPECT_EQ(temporary_files(), 0u);
}

TEST_F(ExportRace, AFileAnotherProgramCreatesDuringTheExportIsKept) {
    // Another program creates the file while the export writes its text (once the export's
    // temporary file shows the write under way): the other program's file stays, and the
    // export answers none, as for a file that was there before.
    const std::string theirs = "ARQUIVO DE OUTRO PROGRAMA\n";
    constexpr int kRaces = 40;
    int created_during = 0;
    int destroyed = 0;
    for (int race = 0; race < kRaces; ++race) {
        const fs::path target = dir / ("corrida-" + std::to_string(race) + ".DAT");
        std::atomic<bool> ended{false};
        CmdResult<std::optional<u64>> answer;
        std::thread exporter([&] {
            answer = keep_export(first, target);
            ended = true;
        });
        bool created = false;
        std::thread other([&] {
            // Waits until the export's temporary file shows the write under way, or the export
            // ends; if the wait gives up, this thread does nothing.
            if (!fixtures::eventually([&] { return ended.load() || temporary_files() > 0; }))
                return;
            // O_EXCL creates the file only if nothing is at the path yet, so a failure means the
            // export's file is already there.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) return;  // the export's file came first
            created =
                ::write(fd, theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
            ::close(fd);
        });
        exporter.join();
        other.join();
        ASSERT_TRUE(answer.ok()) << answer.error();
        // When the other program did not get in first, the export must have written all 8008
        // games.
        if (!created) {
            EXPECT_EQ(*answer, std::optional<u64>(8008u));
            continue;
        }
        ++created_during;
        if (read(target) != theirs) ++destroyed;
        EXPECT_EQ(*answer, std::nullopt);
    }
    std::printf("%d exports: %d files created during them, %d of those replaced\n", kRaces,
                created_during, destroyed);
    EXPECT_EQ(destroyed, 0) << "of " << created_during << " files created during " << kRaces
                            << " exports";
    // At least one race must have put the other program's file in place during an export, or the
    // test would prove nothing.
    EXPECT_GT(created_during, 0) << "the other program never came during an export";
    EXPECT_EQ(temporary_files(), 0u);
}

TEST_F(ExportTab, ProposedFolderUnderDocuments) {
    // No user-dirs.dirs: the home folder stands for Documents.
    const std::string first = pasta_export();
    EXPECT_EQ(first, (dir / "Korvex").string());
    EXPECT_TRUE(fs::is_directory(dir / "Korvex"));
    EXPECT_EQ(pasta_export(), first);

    fs::create_directories(dir / ".config");
    std::ofstream(dir / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> old_config = config ? std::optional(config) : std::nullopt;
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(pasta_export(), (dir / "Documentos" / "Korvex").string());

    // A file in the way of the product folder: the Documents folder itself is proposed.
    fs::remove_all(dir / "Documentos" / "Korvex");
    // A file named Korvex blocks the product folder, so the Documents folder itself is proposed.
    std::ofstream(dir / "Documentos" / "Korvex") << "x";
    EXPECT_EQ(pasta_export(), (dir / "Documentos").string());
    // Puts XDG_CONFIG_HOME back only if it was set before the test.
    if (old_config) ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
}

}  // namespace
}  // namespace korvex
