/*
 * Tests the wheel file reader: parse_matriz_bytes for the line grammar, header comments, shortened
 * quotes and cancellation; the token and header-number helpers; and parse_matriz_file for which
 * paths may be opened. A read gives either a MatrizFile (games, size k, largest number, repeat
 * count, optional header) or one message. error_of and file_of pull out one side and fail visibly
 * on the other. The grammar runs as one table of GrammarCase rows, where an empty message means
 * the read must succeed. The file tests work on real paths in a temporary folder, including a
 * FIFO, a sparse file and an unreadable mode.
 */
#include "service/matriz_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "support/games.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace korvex {
namespace {

using fixtures::game;

std::string error_of(const MatrizRead& read) {
    return read.index() == 1 ? std::get<1>(read) : std::string("(read succeeded)");
}

// On a refusal the test is marked failed but carries on with a static empty file. The field checks
// that follow still run without touching the missing alternative.
const MatrizFile& file_of(const MatrizRead& read) {
    if (read.index() != 0) ADD_FAILURE() << "refused: " << std::get<1>(read);
    static const MatrizFile empty;
    return read.index() == 0 ? std::get<0>(read) : empty;
}

// Builds the refusal for a line of text after the first game. quoted is the line as the reader
// quotes it, trimmed and cut.
std::string not_a_game(int line, const std::string& quoted) {
    return "Linha " + std::to_string(line) + ": \"" + quoted +
           "\" não é um jogo. Use só dezenas separadas por espaço, vírgula ou ponto e vírgula.";
}

// A file's bytes and what the reader makes of them: the games, or the message.
struct GrammarCase {
    const char* name;
    std::string bytes;
    std::vector<GameMask> games;
    // Left empty for rows that must read. A row with a message expects a refusal, and its games
    // are not checked.
    std::string message = {};
    // Games dropped as repeats of an earlier one; checked only on rows that read.
    u64 repeats = 0;
};

TEST(MatrizGrammar, LinesToGamesOrMessages) {
    const std::string no_games = "O arquivo não tem nenhum jogo.";
    // Lines starting with ";", "#" or "//" are comments. Before the first game, any line that is
    // not a game is skipped; after it, such a line is refused. Numbers are 1 to 64 with any
    // leading zeros, a game may not hold a number twice, every game has the size of the first, and
    // line numbers count every line, blank or comment.
    const std::vector<GrammarCase> cases = {
        {"empty file", "", {}, no_games},
        {"empty lines", "\n\n  \n\t\n", {}, no_games},
        {"comments only", "; C(15,6,4,5)\n# x\n// 01 02 03\n", {}, no_games},
        {"separators",
         "01 02 03\n1,2,4\n01;02;05\n01-02-06\n1 | 2 | 7\n01, 02 ,08\n",
         {game({1, 2, 3}), game({1, 2, 4}), game({1, 2, 5}), game({1, 2, 6}), game({1, 2, 7}),
          game({1, 2, 8})}},
        {"unicode white space separates", "01\u00A002\u300003\u2009\n", {game({1, 2, 3})}},
        {"byte order mark",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "01 02 03\n",
         {game({1, 2, 3})}},
        {"mark behind white space is text",
         " \xEF\xBB\xBF"
         "01 02 03\n",
         {},
         no_games},
        {"no final line feed", "01 02 03\n04 05 06", {game({1, 2, 3}), game({4, 5, 6})}},
        {"crlf", "01 02 03\r\n04 05 06\r\n", {game({1, 2, 3}), game({4, 5, 6})}},
        {"cr alone is white space", "01 02 03\r04 05 06", {game({1, 2, 3, 4, 5, 6})}},
        {"text before the first game",
         "Fechamento 15-6-4-5\nd1;d2;d3;d4;d5;d6\nJogo 1: 01 02 03 04 05 06\n-----\n"
         "01 02 03 04 05 06 ; jogo 1\n07 08 09 10 11 12\n",
         {game({7, 8, 9, 10, 11, 12})}},
        {"text after the first game",
         "\n01 02 03\n\n; ok\nd1;d2;d3\n",
         {},
         not_a_game(5, "d1;d2;d3")},
        {"trailing remark after the first game",
         "01 02 03\n04 05 06 ; jogo 2\n",
         {},
         not_a_game(2, "04 05 06 ; jogo 2")},
        {"quote cut at 40 characters after cleaning",
         "01 02\n   Linha de texto bem comprida, com mais de quarenta letras\n",
         {},
         not_a_game(2, "Linha de texto bem comprida, com mais de")},
        {"quote counts characters, not bytes",
         "01 02\nçççççççççççççççççççççççççççççççççççççççççççç\n",
         {},
         not_a_game(2, "çççççççççççççççççççççççççççççççççççççççç")},
        {"invalid utf-8 is text before the first game", "01 \xFF 02\n03 04\n", {game({3, 4})}},
        {"invalid utf-8 is refused after it",
         "03 04\n01 \xC3\x28\n",
         {},
         not_a_game(2, "01 \uFFFD(")},
        {"one mark per maximal invalid subpart",
         "01\n\xE0\x80\x80|\xE2\x82x|\xF0\x9F\x98\n",
         {},
         not_a_game(2, "\uFFFD\uFFFD\uFFFD|\uFFFDx|\uFFFD")},
        {"text with digits and letters", "01 02 03\n01 02 x 99\n", {}, not_a_game(2, "01 02 x 99")},
        {"separators only after a game",
         "\n01 02 03 04 05 06\n\n-----\n",
         {},
         "Linha 4: o jogo tem 0 dezenas, e os anteriores têm 6."},
        {"size change",
         "01 02 03 04 05 06\n01 02 03 04 05 06 07\n",
         {},
         "Linha 2: o jogo tem 7 dezenas, e os anteriores têm 6."},
        {"one number after games of three",
         "01 02 03\n07\n",
         {},
         "Linha 2: o jogo tem 1 dezena, e os anteriores têm 3."},
        {"zero", "0 1 2\n", {}, "Linha 1: a dezena 0 está fora de 01 a 64."},
        {"double zero", "# x\n00 1 2\n", {}, "Linha 2: a dezena 00 está fora de 01 a 64."},
        {"sixty-five", "1 65 2\n", {}, "Linha 1: a dezena 65 está fora de 01 a 64."},
        {"hundred", "1 100 2\n", {}, "Linha 1: a dezena 100 está fora de 01 a 64."},
        {"leading zeros kept in the quote",
         "1 099\n",
         {},
         "Linha 1: a dezena 099 está fora de 01 a 64."},
        {"above 32 bits",
         "1 4294967296\n",
         {},
         "Linha 1: a dezena 4294967296 está fora de 01 a 64."},
        {"leading zeros", "064 000000005 1\n", {game({64, 5, 1})}},
        {"number twice",
         "01 02 01\n",
         {},
         "Linha 1: a dezena 01 aparece duas vezes no mesmo jogo."},
        {"number twice, two digits",
         "12 3 012\n",
         {},
         "Linha 1: a dezena 12 aparece duas vezes no mesmo jogo."},
        {"first failing token decides",
         "01 99 01\n",
         {},
         "Linha 1: a dezena 99 está fora de 01 a 64."},
        {"repeats keep the first place",
         "01 02 03\n04 05 06\n03 02 01\n1,2,3\n",
         {game({1, 2, 3}), game({4, 5, 6})},
         "",
         2},
        {"line numbers count everything",
         "; a\n\n01 02\n# b\n01 02 03\n",
         {},
         "Linha 5: o jogo tem 3 dezenas, e os anteriores têm 2."},
        {"refusal stops the reading",
         "01 02\n01 02 03\n0 0\n",
         {},
         "Linha 2: o jogo tem 3 dezenas, e os anteriores têm 2."},
        {"utf-16 has no game",
         std::string("\xFF\xFE"
                     "0\0"
                     "1\0"
                     " \0"
                     "2\0",
                     10),
         {},
         no_games},
    };
    // Each row reads from memory, so only the grammar is under test here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MatrizRead read = parse_matriz_bytes(c.bytes);
        // A refusal row stops after comparing the message; its games list stays empty.
        if (!c.message.empty()) {
            EXPECT_EQ(error_of(read), c.message);
            continue;
        }
        const MatrizFile& file = file_of(read);
        EXPECT_EQ(file.jogos, c.games);
        EXPECT_EQ(file.repetidos, c.repeats);
    }
}

TEST(MatrizGrammar, AnOutOfRangeNumberIsQuotedCutShort) {
    // A runaway token must not make a message the size of the file.
    const std::string forty(40, '9');
    struct Case {
        const char* name;
        std::string token;
        std::string quoted;
    };
    // Forty digits are quoted whole. From forty-one on, the first forty are kept and an ellipsis
    // marks the cut.
    const Case cases[] = {
        {"forty digits, whole", forty, forty},
        {"forty-one digits", forty + "1", forty + "…"},
        {"a million digits", std::string(1'000'000, '7'), std::string(40, '7') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message quotes the token as written, so the token's length alone decides whether it
        // is cut.
        EXPECT_EQ(error_of(parse_matriz_bytes("01 02\n01 " + c.token + "\n")),
                  "Linha 2: a dezena " + c.quoted + " está fora de 01 a 64.");
    }
}

TEST(MatrizGrammar, ACancelIsSeenEveryFewMegabytesEvenInOneLine) {
    // Files the reading refuses at their end: read through, they answer their refusal;
    // with the cancel set, a large one ends before it and a small one is read through.
    const auto repeated = [](const std::string& piece, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += piece;
        return text;
    };
    // Three times the cancel look interval, so each large case passes a look at least once before
    // its refusal at the end.
    const std::size_t large = 3 * kMatrizCancelLookWork;
    struct Case {
        const char* name;
        std::string bytes;
        bool stops;
    };
    // Each large file is refused only at its end: by an "x" line after games, by an out-of-range
    // number, or by a text line after a game. The small file is far below one interval, so it
    // reads through even with cancel set.
    const Case cases[] = {
        {"many lines", repeated("01 02 03\n", large) + "x\n", true},
        {"one long number", "01 02\n01 " + std::string(large, '7') + "\n", true},
        {"one long text line", "01 02\n01 " + std::string(large, 'x') + "\n", true},
        {"a small file", repeated("01 02 03\n", 1000) + "x\n", false},
    };
    // Set before any read, so only where the reader looks at the flag decides the answer.
    const std::atomic<bool> cancel{true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = error_of(parse_matriz_bytes(c.bytes));
        // The read-through answer must be a real refusal, distinct from the cancel text.
        EXPECT_NE(refusal, kMatrizReadCancelledText);
        EXPECT_EQ(error_of(parse_matriz_bytes(c.bytes, &cancel)),
                  c.stops ? kMatrizReadCancelledText : refusal);
    }
}

TEST(MatrizGrammar, SizeAndLargestNumber) {
    // "Titulo" is text before the first game and is skipped. maior is the largest number anywhere
    // in the file, 17, which is neither the first nor the last number.
    const MatrizFile file = file_of(parse_matriz_bytes("Titulo\n01 02 17\n3 2 1\n"));
    EXPECT_EQ(file.k, 3u);
    EXPECT_EQ(file.maior, 17u);
    const MatrizFile one = file_of(parse_matriz_bytes("64\n"));
    EXPECT_EQ(one.k, 1u);
    EXPECT_EQ(one.maior, 64u);
    // Number 64 is bit 63, the top bit of the mask.
    EXPECT_EQ(one.jogos, std::vector<GameMask>{GameMask{1} << 63});
}

struct HeaderCase {
    std::string bytes;
    std::optional<ParamsDto> header;
};

TEST(MatrizGrammar, HeaderComment) {
    const ParamsDto p15{15, 6, 4, 5};
    // A header is "C(" in a comment line with exactly four unsigned numbers, each allowing spaces
    // and a "+" and fitting 32 bits. Zero and values the check would refuse are still taken as
    // given. The first valid header in any comment line wins, even after the games. A malformed
    // "C(" ends the search on its own line, as "; C(1,2) C(15,6,4,5)" shows.
    const std::vector<HeaderCase> cases = {
        {"; C(15,6,4,5) 12 jogos\n01 02\n", p15},
        {"# C( 15 , 6 , 4 , 5 )\n01 02\n", p15},
        {"// C(+15,6,4,5)\n01 02\n", p15},
        {"; C(15,6,4)\n01 02\n", std::nullopt},
        {"; C(15,6,4,5,1)\n01 02\n", std::nullopt},
        {"; C(15,6,x,5)\n01 02\n", std::nullopt},
        {"; C(15,6,-4,5)\n01 02\n", std::nullopt},
        {"; C(15,,4,5)\n01 02\n", std::nullopt},
        {"; C(4294967296,6,4,5)\n01 02\n", std::nullopt},
        {"; c(15,6,4,5)\n01 02\n", std::nullopt},
        {"; C(15,6,4,5\n01 02\n", std::nullopt},
        {"; C(15,6,4)\n; C(15,6,4,5)\n01 02\n", p15},
        {"; C(1,2) C(15,6,4,5)\n01 02\n", std::nullopt},
        {"01 02\n; C(15,6,4,5)\n", p15},
        {"; C(15,6,4,5)\n; C(20,7,3,4)\n01 02\n", p15},
        {"; C(99,1,1,1)\n01 02\n", ParamsDto{99, 1, 1, 1}},
        {"; C(4294967295,0,0,0)\n01 02\n", ParamsDto{4294967295u, 0, 0, 0}},
        {"C(15,6,4,5)\n01 02\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case ends with a game line, so the read succeeds and only the header differs.
        EXPECT_EQ(file_of(parse_matriz_bytes(c.bytes)).cabecalho, c.header);
    }
}

TEST(MatrizGrammar, TokensDropEmptyPieces) {
    // Comma, hyphen, pipe, semicolon and the white space U+0085 separate, and runs of them leave
    // no empty token. U+FEFF is not a separator, so it stays part of the fourth token.
    const auto tokens = split_dezena_tokens(U",01,,02 -|- 03;\uFEFF04\u0085");
    const std::vector<std::u32string_view> expected = {U"01", U"02", U"03", U"\uFEFF04"};
    EXPECT_EQ(tokens, expected);
    EXPECT_TRUE(split_dezena_tokens(U"-----").empty());
    // Numbers are split on commas and may have spaces and a "+" before them. A trailing comma, or
    // a sign with no digits, refuses the whole list.
    EXPECT_EQ(parse_header_numbers(U" +7 ,8"), (std::vector<u32>{7, 8}));
    EXPECT_EQ(parse_header_numbers(U"7,"), std::nullopt);
    EXPECT_EQ(parse_header_numbers(U"+"), std::nullopt);
}

using fixtures::TempDir;

TEST(MatrizFileRead, ReadsARegularFile) {
    TempDir dir;
    // CRLF line ends and a header followed by text read through the file path just as they do from
    // memory.
    const auto path = dir.write("m.dat", "; C(8,3,2,3) 2 jogos\r\n01 02 03\r\n04 05 06\r\n");
    const MatrizFile file = file_of(parse_matriz_file(path));
    EXPECT_EQ(file.jogos, (std::vector<GameMask>{game({1, 2, 3}), game({4, 5, 6})}));
    EXPECT_EQ(file.cabecalho, (ParamsDto{8, 3, 2, 3}));
}

TEST(MatrizFileRead, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string frame = "Não deu para abrir o arquivo: ";
    // Open failures share one prefix followed by the system's text for the errno.
    EXPECT_EQ(error_of(parse_matriz_file((dir.path / "missing.txt").string())),
              frame + os_error_text(ENOENT));
    EXPECT_EQ(error_of(parse_matriz_file(dir.path.string())), frame + os_error_text(EISDIR));

    // Neither may block or run away: a FIFO without a writer, an endless device.
    const auto fifo = (dir.path / "fifo").string();
    // A FIFO with no writer would block a plain open or read, so it must be refused by its type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(error_of(parse_matriz_file(fifo)), frame + "não é um arquivo comum.");
    // /dev/zero never ends, so a device must be refused before any reading.
    EXPECT_EQ(error_of(parse_matriz_file("/dev/zero")), frame + "não é um arquivo comum.");
}

TEST(MatrizFileRead, APathWithANulByteNamesNoFile) {
    // The system takes a path up to its first NUL, so the file before it must not be read.
    TempDir dir;
    const auto path = dir.write("m.txt", "01 02 03\n");
    // Five bytes, a NUL and then ".bak", so the C string alone would name the existing file.
    EXPECT_EQ(error_of(parse_matriz_file(path + std::string("\0.bak", 5))),
              "Não deu para abrir o arquivo: o caminho contém um caractere nulo.");
}

TEST(MatrizFileRead, RefusesAFileAboveTheSizeCap) {
    TempDir dir;
    const auto path = dir.write("big.txt", "01 02 03\n");
    // A sparse file: its size is above the cap without taking disk space.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMatrizMaxBytes + 1)), 0);
    EXPECT_EQ(error_of(parse_matriz_file(path)),
              "Não deu para abrir o arquivo: o arquivo passa de 256 MB, grande demais para uma "
              "matriz.");
}

TEST(MatrizFileRead, RefusesAnUnreadableFile) {
    TempDir dir;
    // Only the file's own mode stands in the way: the folder is open to everyone.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    const auto path = dir.write("locked.txt", "01 02 03\n");
    // Mode 0 leaves no read permission for anyone but root.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const std::string want = "Não deu para abrir o arquivo: " + os_error_text(EACCES);
    // Root reads every file: the reading runs as an unprivileged user.
    EXPECT_TRUE(fixtures::unprivileged([&] { return error_of(parse_matriz_file(path)) == want; }));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The control shows the unprivileged run can read the file once its mode allows it, so the
    // refusal above comes from the mode.
    EXPECT_TRUE(fixtures::unprivileged([&] { return parse_matriz_file(path).index() == 0; }))
        << "the same file, readable, must read as the control";
}

}  // namespace
}  // namespace korvex
