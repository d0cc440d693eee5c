/*
 * Tests the service that checks a wheel file against parameters, along with its thousands
 * formatter and its file summary. The helpers build wheel files from game masks: game_line writes
 * the set bits of a mask as two-digit numbers, and first_games and all_games unrank colex
 * combinations. check_matriz_job answers either the games in file order or a Portuguese message,
 * and message_of turns both into one string. Each check test then reads MatrixCheckProgress: total
 * stays 0 when a refusal comes before the re-count, and cancel is set before or during the call to
 * show where the check stopped.
 */
#include "service/matriz_check.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "engine/params.h"
#include "engine/primitives.h"
#include "support/games.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using fixtures::shifted_partitions_of_40;
using fixtures::TempDir;

// Bit n-1 stands for number n, so a mask with bits 0, 1 and 8 set gives "01 02 09\n". Numbers
// below 10 get a leading zero to match the file format.
std::string game_line(GameMask game) {
    std::string line;
    for (u32 n = 1; n <= 64; ++n) {
        if (!(game >> (n - 1) & 1)) continue;
        if (!line.empty()) line += ' ';
        line += (n < 10 ? "0" : "") + std::to_string(n);
    }
    return line + "\n";
}

std::string wheel_text(const std::vector<GameMask>& games) {
    std::string text;
    for (GameMask g : games) text += game_line(g);
    return text;
}

// The first `count` k-subsets of 1..64 in colex order.
std::vector<GameMask> first_games(u64 count, u32 k) {
    const PascalTable pascal;
    std::vector<GameMask> games;
    for (u64 i = 0; i < count; ++i) games.push_back(unrank_combination(pascal, i, k));
    return games;
}

// Asks for exactly C(v,k) ranks, which in colex order are all the k-subsets of 1..v. For example,
// C(8,3) = 56 triples of 1..8.
std::vector<GameMask> all_games(u32 v, u32 k) {
    return first_games(binomial_u128(v, k), k);
}

using CheckAnswer = std::variant<std::vector<GameMask>, std::string>;

// Index 1 is the message alternative. A games answer becomes a fixed marker, so a pass where a
// refusal was expected still shows in the failure.
std::string message_of(const CheckAnswer& answer) {
    return answer.index() == 1 ? std::get<1>(answer) : std::string("(check passed)");
}

TEST(GroupThousands, DotsEveryThreeDigits) {
    const std::vector<std::pair<u128, std::string>> cases = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {65535, "65.535"},
        {100000, "100.000"},
        {120000000, "120.000.000"},
        {static_cast<u128>(kU64Max) * 1000, "18.446.744.073.709.551.615.000"},
    };
    // The last case is above 64 bits, so the grouping must work on the full u128.
    for (const auto& [value, text] : cases) EXPECT_EQ(group_thousands(value), text);
}

TEST(MatrizSummary, ReadJobCountsAndKeepsTheHeader) {
    TempDir dir;
    const auto path =
        dir.write("m.txt", "; C(15,6,4,5) 2 jogos\n01 02 03 04 05 06\n06 05 04 03 02 01\n");
    // The two game lines are the same set in two orders, so one game is kept and one repeat is
    // counted. The header is reported exactly as written.
    const auto info = read_matriz_job(path);
    ASSERT_EQ(info.index(), 0u) << std::get<1>(info);
    EXPECT_EQ(
        matriz_info_json(std::get<0>(info)).dump(),
        R"({"jogos":1,"k":6,"maior":6,"repetidos":1,"cabecalho":{"v":15,"k":6,"t":4,"m":5}})");

    const auto plain = read_matriz_job(dir.write("p.txt", "01 02 03\n"));
    ASSERT_EQ(plain.index(), 0u);
    EXPECT_EQ(matriz_info_json(std::get<0>(plain)).dump(),
              R"({"jogos":1,"k":3,"maior":3,"repetidos":0,"cabecalho":null})");

    // A file with only a comment has no game and is refused at reading.
    const auto refused = read_matriz_job(dir.write("e.txt", "# nada\n"));
    ASSERT_EQ(refused.index(), 1u);
    EXPECT_EQ(std::get<1>(refused), "O arquivo não tem nenhum jogo.");
}

// The tests before the re-count, in their order; the first failing one answers.
TEST(MatrizCheck, RefusesBeforeTheRecount) {
    TempDir dir;
    const auto fives = dir.write("fives.txt", "01 02 03 04 05\n");
    const auto sixteen = dir.write("sixteen.txt", "; C(15,6,4,5)\n01 02 03 04 05 16\n");
    const auto nine = dir.write("nine.txt", "01 02 09\n");
    const auto broken = dir.write("broken.txt", "01 02 03\n01 02\n");
    // k = 16 against v = 15 must be refused by check_params, and that exact text is what the check
    // must answer.
    const std::string invalid_params = *check_params(ParamsDto{15, 16, 4, 5});
    struct Case {
        std::string path;
        ParamsDto p;
        std::string message;
    };
    // The fives file serves twice: against 15/6/4/5 it fails on size, and against invalid
    // parameters it shows that the parameter check answers before the size comparison does.
    const std::vector<Case> cases = {
        {fives,
         {15, 6, 4, 5},
         "Os jogos do arquivo têm 5 dezenas, e os parâmetros pedem 6 por jogo."},
        {sixteen, {15, 6, 4, 5}, "O arquivo usa a dezena 16, e os parâmetros têm só 15 dezenas."},
        {nine, {8, 3, 2, 3}, "O arquivo usa a dezena 09, e os parâmetros têm só 8 dezenas."},
        // The reader first, then the parameter check, then the size.
        {broken, {3, 16, 4, 5}, "Linha 2: o jogo tem 2 dezenas, e os anteriores têm 3."},
        {fives, {15, 16, 4, 5}, invalid_params},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        MatrixCheckProgress progress;
        progress.cancel = true;  // a refusal before the re-count still wins over a cancel
        EXPECT_EQ(message_of(check_matriz_job(c.path, c.p, progress)), c.message);
        // No refusal here reaches the re-count, so total is never set.
        EXPECT_EQ(progress.total.load(), 0u);
    }
}

TEST(MatrizCheck, FullWheelPasses) {
    TempDir dir;
    // File order is kept; the check does not sort.
    auto games = all_games(8, 3);
    // Reversing gives an order no sort would produce, so equality at the end shows the answer is
    // the file's own list.
    std::reverse(games.begin(), games.end());
    const auto path = dir.write("full.txt", wheel_text(games));
    MatrixCheckProgress progress;
    const auto answer = check_matriz_job(path, ParamsDto{8, 3, 2, 3}, progress);
    ASSERT_EQ(answer.index(), 0u) << message_of(answer);
    EXPECT_EQ(std::get<0>(answer), games);
    EXPECT_GT(progress.total.load(), 0u);
    // A scan that runs to the end reports done equal to total.
    EXPECT_EQ(progress.done.load(), progress.total.load());
}

TEST(MatrizCheck, UncoveredFormationsAreCountedOrNamed) {
    TempDir dir;
    const ParamsDto p{10, 5, 3, 4};
    MatrixCheckProgress progress;
    // One game: the per-game marking counts what stays uncovered.
    const auto one = dir.write("one.txt", "01 02 03 04 05\n");
    // There are C(10,4) = 210 formations. A formation is covered when it shares at least 3 numbers
    // with 01..05, and 5 + C(5,3)·5 = 55 of them do, leaving 155.
    EXPECT_EQ(message_of(check_matriz_job(one, p, progress)),
              "A matriz não garante isto: se 4 das sorteadas estiverem entre as 10, garanto "
              "terno. 155 de 210 formações ficam sem cobertura.");

    // Every game but those sharing three numbers with 01 02 03 04: the per-formation scan
    // meets that formation and answers without a count.
    std::vector<GameMask> games;
    for (GameMask g : all_games(10, 5)) {
        // Mask 0xF holds numbers 1 to 4, so every kept game shares at most two of them. No game
        // can then meet the formation 01 02 03 04 in three numbers.
        if (popcount(g & 0xF) < 3) games.push_back(g);
    }
    const auto holed = dir.write("holed.txt", wheel_text(games));
    EXPECT_EQ(message_of(check_matriz_job(holed, p, progress)),
              "A matriz não garante isto: se 4 das sorteadas estiverem entre as 10, garanto "
              "terno.");
}

TEST(MatrizCheck, CoverCountLimit) {
    TempDir dir;
    const auto many = dir.write("many.txt", wheel_text(first_games(65536, 6)));
    MatrixCheckProgress progress;
    EXPECT_EQ(message_of(check_matriz_job(many, ParamsDto{40, 6, 3, 6}, progress)),
              "Com esta garantia, uma matriz de 65.536 jogos passa do que o Korvex consegue "
              "reduzir. Importe até 65.535 jogos ou use uma garantia mais alta.");
    // The limit refusal comes before the re-count, so total stays 0.
    EXPECT_EQ(progress.total.load(), 0u);

    // A formation can be covered at most once for 25/6/6/6: on to the re-count, which
    // counts the formations the games are not.
    const ParamsDto exact{25, 6, 6, 6};
    // Since C(25,6) = 177,100 is larger than 65,536, the first 65,536 six-subsets in colex order
    // all lie within 1..25. With t, m and k all equal, each game covers only itself, so 177,100 −
    // 65,536 = 111,564 stay uncovered.
    EXPECT_EQ(
        message_of(check_matriz_job(many, exact, progress)),
        matriz_not_guaranteed_text(exact) + " 111.564 de 177.100 formações ficam sem cobertura.");

    // 65,535 games are never refused by the limit; a cancel set beforehand shows that the
    // re-count was reached without running it.
    const auto most = dir.write("most.txt", wheel_text(first_games(65535, 6)));
    progress.cancel = true;
    EXPECT_EQ(message_of(check_matriz_job(most, ParamsDto{40, 6, 3, 6}, progress)),
              "Conferência cancelada.");
}

TEST(MatrizCheck, CancelDuringTheRecount) {
    TempDir dir;
    // Every formation is covered, so the cancel lands while the scan runs.
    const auto path = dir.write("slow.txt", wheel_text(shifted_partitions_of_40()));
    MatrixCheckProgress progress;
    CheckAnswer answer;
    std::thread check([&] {
        // Runs on its own thread so the test can set cancel while the scan is under way.
        answer = check_matriz_job(path, ParamsDto{40, 6, 1, 8}, progress, 1);
    });
    while (progress.done.load() == 0) std::this_thread::yield();
    // Setting cancel only after done becomes nonzero makes sure the scan has started before it
    // sees the cancel.
    progress.cancel = true;
    check.join();
    EXPECT_EQ(message_of(answer), "Conferência cancelada.");
    // The scan stopped early, so done never reached total.
    EXPECT_LT(progress.done.load(), progress.total.load());
}

}  // namespace
}  // namespace korvex
