/*
 * Tests the export text. It covers the DAT, TXT and CSV layouts, relabelling wheel numbers to
 * chosen dezenas, the checks on that list, the sort that puts 00 last, the line preview and the
 * default file names. format_export is given a label list already in relabelling order.
 * build_export first checks the user's list and returns either the text (index 0) or an error with
 * a message (index 1). preview_export must match the first lines of format_export's full text.
 */
#include "service/export_text.h"

#include <gtest/gtest.h>

#include "support/games.h"

namespace korvex {
namespace {

using fixtures::game;

// Shown in the DAT header as C(8,3,2,2); each game holds three numbers.
const ParamsDto kParams{8, 3, 2, 2};
const std::vector<GameMask> kGames = {game({1, 2, 3}), game({4, 5, 6}), game({1, 7, 8})};
// Already in relabelling order: 00 comes last.
const std::vector<u8> kRelabel = {10, 20, 30, 40, 50, 60, 70, 0};

struct Golden {
    ExportFormat format;
    bool relabelled;
    std::string text;
};

TEST(ExportText, GoldenBytesOfEachFormat) {
    const std::vector<Golden> cases = {
        {ExportFormat::Dat, false, "; C(8,3,2,2) 3 jogos\n01 02 03\n04 05 06\n01 07 08\n"},
        {ExportFormat::Txt, false, "01 02 03\n04 05 06\n01 07 08\n"},
        {ExportFormat::Csv, false, "d1;d2;d3\n01;02;03\n04;05;06\n01;07;08\n"},
        {ExportFormat::Dat, true,
         "; C(8,3,2,2) 3 jogos \xC2\xB7 dezenas 10 20 30 40 50 60 70 00\n"
         "10 20 30\n40 50 60\n10 70 00\n"},
        {ExportFormat::Txt, true, "10 20 30\n40 50 60\n10 70 00\n"},
        {ExportFormat::Csv, true, "d1;d2;d3\n10;20;30\n40;50;60\n10;70;00\n"},
    };
    for (const auto& c : cases) {
        const std::optional<std::vector<u8>> relabel =
            c.relabelled ? std::optional(kRelabel) : std::nullopt;
        EXPECT_EQ(format_export(kParams, kGames, c.format, relabel), c.text)
            << export_format_name(c.format) << " " << c.relabelled;
        // Through the check, an unsorted list with repeats gives the same text.
        const std::optional<std::vector<u8>> user =
            c.relabelled ? std::optional(std::vector<u8>{0, 70, 10, 60, 20, 50, 30, 40, 10})
                         : std::nullopt;
        const auto built = build_export(kParams, kGames, c.format, user);
        ASSERT_EQ(built.index(), 0u);
        EXPECT_EQ(std::get<0>(built), c.text);
    }
}

TEST(ExportText, EmptyWheelAndEdges) {
    // An empty wheel still gets the DAT header with "0 jogos" and the CSV column row, while TXT is
    // empty; a single game uses the singular "1 jogo".
    EXPECT_EQ(format_export(kParams, {}, ExportFormat::Dat, std::nullopt),
              "; C(8,3,2,2) 0 jogos\n");
    EXPECT_EQ(format_export(kParams, {game({1, 2, 3})}, ExportFormat::Dat, std::nullopt),
              "; C(8,3,2,2) 1 jogo\n01 02 03\n");
    EXPECT_EQ(format_export(kParams, {}, ExportFormat::Txt, std::nullopt), "");
    EXPECT_EQ(format_export(kParams, {}, ExportFormat::Csv, std::nullopt), "d1;d2;d3\n");
    // With v = 64 the number 64 is still written in two digits, and a repeated game is written
    // twice.
    const ParamsDto wide{64, 2, 1, 1};
    EXPECT_EQ(format_export(wide, {game({1, 64}), game({1, 64})}, ExportFormat::Txt, std::nullopt),
              "01 64\n01 64\n");
    // Relabelling puts 00 last wherever the wheel's number v appears.
    std::vector<u8> labels(64);
    // Labels 01 to 63 go to numbers 1 to 63 and 00 goes to 64, so game {1,64} is written as 01;00.
    for (u8 i = 0; i < 63; ++i) labels[i] = static_cast<u8>(i + 1 <= 99 ? i + 1 : 0);
    labels[63] = 0;
    EXPECT_EQ(format_export(wide, {game({1, 64})}, ExportFormat::Csv, labels), "d1;d2\n01;00\n");
}

// The range 00..99 is checked before the count, so {100,1} fails on range even with v = 60.
// Repeats are then dropped, and fewer than v distinct values gives the count error with the number
// of distinct values found. No list at all is accepted. check_relabel returns the distinct values
// sorted, as {3,5} shows.
TEST(ExportText, RelabellingChecksInOrder) {
    struct Case {
        std::optional<std::vector<u8>> list;
        u32 v;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {std::vector<u8>{5, 5, 3}, 2, ""},
        {std::vector<u8>{5, 5, 3}, 3, "Escolha 3 dezenas distintas (vieram 2)."},
        {std::vector<u8>{100, 1}, 2, "As dezenas vão de 00 a 99."},
        {std::vector<u8>{100, 1}, 60, "As dezenas vão de 00 a 99."},
        {std::vector<u8>{255, 0, 1}, 3, "As dezenas vão de 00 a 99."},
        {std::vector<u8>{}, 3, "Escolha 3 dezenas distintas (vieram 0)."},
        {std::vector<u8>{0, 99, 1}, 3, ""},
        {std::nullopt, 3, ""},
    };
    for (const auto& c : cases) {
        const ParamsDto params{c.v, 1, 1, 1};
        const auto built = build_export(params, {game({1})}, ExportFormat::Txt, c.list);
        if (c.error.empty()) {
            EXPECT_EQ(built.index(), 0u);
        } else {
            ASSERT_EQ(built.index(), 1u);
            EXPECT_EQ(std::get<1>(built).message, c.error);
        }
    }
    const auto accepted = check_relabel({5, 5, 3}, 2);
    ASSERT_EQ(accepted.index(), 0u);
    EXPECT_EQ(std::get<0>(accepted), (std::vector<u8>{3, 5}));
}

// 0 always sorts after 99. The 31-value descending list checks that the same order holds for a
// longer list.
TEST(ExportText, SortDezenasPutsZeroLastForShortAndLongLists) {
    std::vector<u8> shortList = {0, 99, 1, 50};
    sort_dezenas(shortList);
    EXPECT_EQ(shortList, (std::vector<u8>{1, 50, 99, 0}));
    std::vector<u8> longList;
    for (int x = 30; x >= 0; --x) longList.push_back(static_cast<u8>(x));
    sort_dezenas(longList);
    ASSERT_EQ(longList.size(), 31u);
    EXPECT_EQ(longList.front(), 1);
    EXPECT_EQ(longList[29], 30);
    EXPECT_EQ(longList.back(), 0);
}

// The preview is the first lines of the whole text, joined by LF without a final one.
std::string lines_of(const std::string& text, u64 count) {
    std::string out;
    u64 taken = 0;
    std::size_t start = 0;
    while (taken < count && start < text.size()) {
        const auto end = text.find('\n', start);
        if (taken > 0) out.push_back('\n');
        out.append(text, start, end - start);
        ++taken;
        start = end + 1;
    }
    return out;
}

// Every format is tried with a full and an empty wheel, for line counts from 0 up to kU64Max. The
// two-dezena list falls short of v = 8 and is refused, and the preview then shows the plain
// numbers instead of failing.
TEST(ExportPreview, FirstLinesOfTheWholeText) {
    for (ExportFormat f : {ExportFormat::Dat, ExportFormat::Txt, ExportFormat::Csv}) {
        for (const auto& wheel : {kGames, std::vector<GameMask>{}}) {
            for (u64 lines : {u64{0}, u64{1}, u64{2}, u64{4}, u64{5}, u64{100}, kU64Max}) {
                const std::string plain = format_export(kParams, wheel, f, std::nullopt);
                const std::string relabelled = format_export(kParams, wheel, f, kRelabel);
                EXPECT_EQ(preview_export(kParams, wheel, f, lines, std::nullopt),
                          lines_of(plain, lines));
                EXPECT_EQ(preview_export(kParams, wheel, f, lines, kRelabel),
                          lines_of(relabelled, lines));
                // A refused list shows the plain numbers.
                EXPECT_EQ(preview_export(kParams, wheel, f, lines, std::vector<u8>{1, 2}),
                          lines_of(plain, lines));
            }
        }
    }
    // Three lines of DAT: the header and the first two games, with no LF after the last one.
    EXPECT_EQ(preview_export(kParams, kGames, ExportFormat::Dat, 3, std::nullopt),
              "; C(8,3,2,2) 3 jogos\n01 02 03\n04 05 06");
}

// The name is "V", the four parameters in the order given with two digits each, "A", and the
// format's upper-case extension.
TEST(ExportFormatNames, ExtensionsAndDefaultFileName) {
    EXPECT_EQ(default_export_name(ParamsDto{15, 6, 4, 5}, ExportFormat::Dat), "V15060405A.DAT");
    EXPECT_EQ(default_export_name(ParamsDto{3, 2, 1, 1}, ExportFormat::Txt), "V03020101A.TXT");
    EXPECT_EQ(default_export_name(ParamsDto{64, 10, 9, 63}, ExportFormat::Csv), "V64100963A.CSV");
}

}  // namespace
}  // namespace korvex
