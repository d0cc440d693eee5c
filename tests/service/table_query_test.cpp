/*
 * Checks the wheel-table queries against plain scans written here, mostly over one fixed wheel of
 * ten 4-number games drawn from 1..9. Each test builds its expected answer independently: ordinals
 * from an explicit lexicographic enumeration, pages and hit counts by filtering the whole wheel,
 * and searches by probing rows in order. The one exception is the cache test, which reads and
 * edits the RowsCache that rows_page fills, to show when that cache is reused and when it is
 * replaced.
 */
#include "service/table_query.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "support/games.h"

namespace korvex {
namespace {

using fixtures::game;

// A small wheel with a repeated game, a game without 7 and games on both ends of 1..9.
const std::vector<GameMask> kWheel = {
    game({1, 2, 3, 4}), game({2, 5, 7, 9}), game({1, 3, 7, 8}), game({4, 5, 6, 7}),
    game({6, 7, 8, 9}), game({1, 2, 3, 4}), game({2, 4, 6, 8}), game({3, 5, 7, 9}),
    game({1, 5, 8, 9}), game({2, 3, 6, 7}),
};
// The games use only 1..9, so ordinals are ranked among the 4-subsets of 9 numbers.
constexpr u32 kV = 9;
constexpr u32 kK = 4;

// Answers whether bit d-1 is set; && stops the shift when d is outside 1..64. For example,
// game({2,5}) holds 5 because bit 4 is set.
bool holds(GameMask g, int d) {
    return d >= 1 && d <= 64 && (g >> (d - 1)) & 1;
}

// Every k-subset of 1..v in lexicographic order, as masks; its index + 1 is the ordinal.
std::vector<GameMask> lexicographic_subsets(u32 v, u32 k) {
    std::vector<GameMask> out;
    std::vector<u32> c(k);
    for (u32 i = 0; i < k; ++i) c[i] = i + 1;
    while (true) {
        GameMask g = 0;
        for (u32 x : c) g |= u64{1} << (x - 1);
        out.push_back(g);
        // Finds the rightmost position that can still grow; position i is at its maximum at
        // v-k+1+i. For v=5, k=2 after {1,5}: c[1]=5 is maxed, so i=0, giving {2,3}.
        int i = static_cast<int>(k) - 1;
        while (i >= 0 && c[i] == v - k + 1 + static_cast<u32>(i)) --i;
        // No position can grow, so the last subset {v-k+1..v} has already been pushed.
        if (i < 0) break;
        ++c[i];
        for (u32 j = static_cast<u32>(i) + 1; j < k; ++j) c[j] = c[j - 1] + 1;
    }
    return out;
}

// Each number is printed with two digits and numbers are separated by single spaces; the empty
// mask prints nothing.
TEST(GameText, NumbersAndLine) {
    EXPECT_EQ(game_numbers(game({3, 7, 12, 40})), (std::vector<u8>{3, 7, 12, 40}));
    EXPECT_EQ(game_line(game({3, 7, 12, 40})), "03 07 12 40");
    EXPECT_EQ(game_line(game({1, 64})), "01 64");
    EXPECT_EQ(game_numbers(game({1, 64})), (std::vector<u8>{1, 64}));
    EXPECT_EQ(game_line(0), "");
}

// Each index+1 must equal game_ordinal, for every k below v and v from 3 to 10.
TEST(GameOrdinal, MatchesTheLexicographicEnumeration) {
    const PascalTable table;
    for (u32 v = 3; v <= 10; ++v) {
        for (u32 k = 1; k < v; ++k) {
            const auto subsets = lexicographic_subsets(v, k);
            for (std::size_t i = 0; i < subsets.size(); ++i) {
                ASSERT_EQ(game_ordinal(table, v, subsets[i]), i + 1) << v << " " << k;
            }
        }
    }
}

// At v=64, the first k-subset {1..k} has ordinal 1, and the last {65-k..64} has ordinal C(64,k),
// read from the table.
TEST(GameOrdinal, EndsOfTheRangeAtSixtyFour) {
    const PascalTable table;
    for (u32 k : {1u, 6u, 32u, 63u}) {
        GameMask first = 0, last = 0;
        for (u32 i = 1; i <= k; ++i) {
            first |= game({i});
            last |= game({64 - k + i});
        }
        EXPECT_EQ(game_ordinal(table, 64, first), 1u) << k;
        EXPECT_EQ(game_ordinal(table, 64, last), table(64, k)) << k;
    }
    // The 2-subsets of 5 run {1,2},{1,3},{1,4},{1,5},{2,3},{2,4}, so {2,4} is sixth.
    EXPECT_EQ(game_ordinal(table, 5, game({2, 4})), 6u);
}

// Mirrors the three fields TableQuery is built from in the test below.
struct PageCase {
    std::optional<u8> dezena;
    bool only;
    std::vector<u8> draw;
};

// Rows as the query defines them, by filtering the whole wheel.
RowsPage brute_page(u64 offset, u64 limit, const PageCase& q) {
    const PascalTable table;
    // Only 1..64 counts as a dezena; a missing or out-of-range one neither filters nor highlights.
    const bool valid = q.dezena && *q.dezena >= 1 && *q.dezena <= 64;
    // The map drops out-of-range numbers and repeats, so the draw {5,5,64} counts 5 once.
    std::map<int, bool> drawn;
    for (u8 x : q.draw) {
        if (x >= 1 && x <= 64) drawn[x] = true;
    }
    std::vector<u64> positions;
    for (u64 p = 0; p < kWheel.size(); ++p) {
        // The row is kept unless filtering applies; *q.dezena is read here only when the dezena is
        // valid or the game is checked against it.
        if (!(q.only && valid) || holds(kWheel[p], *q.dezena)) positions.push_back(p);
    }
    RowsPage page;
    page.total_rows = positions.size();
    // Testing i - offset < limit avoids computing offset + limit, which would overflow with
    // kU64Max; a limit of 0 leaves the page empty but still sets total_rows.
    for (u64 i = offset; limit > 0 && i < positions.size() && i - offset < limit; ++i) {
        const GameMask g = kWheel[positions[i]];
        TableRow row;
        // The index is the row's 1-based place in the whole wheel, not its place on the page.
        row.index = positions[i] + 1;
        row.numbers = game_numbers(g);
        row.ordinal = game_ordinal(table, kV, g);
        row.highlighted = valid && holds(g, *q.dezena);
        // Without a usable draw number, hits keeps its default value.
        if (!drawn.empty()) {
            int h = 0;
            for (auto [x, _] : drawn) h += holds(g, x);
            row.hits = static_cast<u8>(h);
        }
        page.rows.push_back(row);
    }
    return page;
}

void expect_same(const RowsPage& a, const RowsPage& b) {
    ASSERT_EQ(a.total_rows, b.total_rows);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        EXPECT_EQ(a.rows[i].index, b.rows[i].index);
        EXPECT_EQ(a.rows[i].numbers, b.rows[i].numbers);
        EXPECT_EQ(a.rows[i].ordinal, b.rows[i].ordinal);
        EXPECT_EQ(a.rows[i].highlighted, b.rows[i].highlighted);
        EXPECT_EQ(a.rows[i].hits, b.rows[i].hits);
    }
}

TEST(RowsPage, EveryQueryAndSliceMatchesFiltering) {
    const PascalTable table;
    const std::vector<PageCase> cases = {
        {std::nullopt, false, {}},
        {std::nullopt, true, {}},
        {u8{0}, true, {}},
        {u8{65}, true, {}},
        {u8{7}, false, {}},
        {u8{7}, true, {}},
        {u8{1}, true, {2, 7, 9}},
        {u8{9}, true, {0, 70, 200}},
        {u8{30}, true, {}},
        {u8{5}, false, {5, 5, 64}},
        {std::nullopt, false, {1, 2, 3, 4}},
    };
    // The offsets include 10 and 11 (at and past the wheel's end) and kU64Max.
    const std::vector<u64> offsets = {0, 1, 3, 9, 10, 11, kU64Max};
    const std::vector<u64> limits = {0, 1, 2, 5, 200, kU64Max};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        TableQuery query{cases[c].dezena, cases[c].only, cases[c].draw};
        // One cache per case, kept across every slice, so later calls meet what earlier calls
        // stored.
        std::optional<RowsCache> cache;
        for (u64 offset : offsets) {
            for (u64 limit : limits) {
                SCOPED_TRACE(::testing::Message()
                             << "case " << c << " offset " << offset << " limit " << limit);
                expect_same(rows_page(kWheel, table, kV, offset, limit, query, cache),
                            brute_page(offset, limit, cases[c]));
            }
        }
    }
}

TEST(RowsPage, FilteredPagesReuseTheCacheOfTheSameDezena) {
    const PascalTable table;
    std::optional<RowsCache> cache;
    TableQuery seven{u8{7}, true, {}};
    TableQuery nine{u8{9}, true, {}};
    rows_page(kWheel, table, kV, 0, 0, seven, cache);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->dezena, 7);
    // These are the 0-based rows holding 7.
    EXPECT_EQ(cache->positions, (std::vector<u64>{1, 2, 3, 4, 7, 9}));

    // A page of the same dezena is a slice of the cached list, not a new scan.
    cache->positions = {5};
    auto page = rows_page(kWheel, table, kV, 0, 10, seven, cache);
    EXPECT_EQ(page.total_rows, 1u);
    ASSERT_EQ(page.rows.size(), 1u);
    // Position 5 comes back as index 6, which shows the page was sliced from the edited list and
    // not from a new scan.
    EXPECT_EQ(page.rows[0].index, 6u);

    rows_page(kWheel, table, kV, 0, 10, nine, cache);
    EXPECT_EQ(cache->dezena, 9);
    // Another dezena replaces the cache with the rows holding 9.
    EXPECT_EQ(cache->positions, (std::vector<u64>{1, 4, 7, 8}));

    // An unfiltered page neither reads nor changes the cache.
    rows_page(kWheel, table, kV, 0, 10, TableQuery{u8{7}, false, {}}, cache);
    EXPECT_EQ(cache->dezena, 9);
}

TEST(RowsHolding, RowsCountsAndFrequenciesMatchAScan) {
    // Going from 0 to 70 also covers numbers outside 1..64, which must match no row.
    for (int d = 0; d <= 70; ++d) {
        std::vector<u32> expected;
        for (u32 p = 0; p < kWheel.size(); ++p) {
            if (holds(kWheel[p], d)) expected.push_back(p + 1);
        }
        EXPECT_EQ(rows_holding(kWheel, static_cast<u8>(d)), expected) << d;
        EXPECT_EQ(count_holding(kWheel, static_cast<u8>(d)), expected.size()) << d;
    }
    const auto freq = number_frequency(kWheel, kV);
    ASSERT_EQ(freq.size(), kV);
    for (u32 i = 0; i < kV; ++i) EXPECT_EQ(freq[i], count_holding(kWheel, static_cast<u8>(i + 1)));
    // An empty wheel still yields v zero counts.
    EXPECT_EQ(number_frequency({}, 5), std::vector<u32>(5, 0));
    EXPECT_TRUE(rows_holding({}, 3).empty());
}

TEST(NextRowWith, MatchesTheProbeOrderFromEveryRow) {
    const u64 n = kWheel.size();
    for (int d = 0; d <= 66; ++d) {
        for (u64 from = 0; from <= n + 2; ++from) {
            for (bool forward : {true, false}) {
                // A start of 0 or beyond the last row is treated as row n, so a forward probe
                // begins at row 1.
                const u64 b = (from == 0 || from > n) ? n : from;
                std::optional<u64> expected;
                if (d >= 1 && d <= 64) {
                    // Rows b+1..n, 1..b forward; b-1..1, n..b backward.
                    for (u64 i = 1; i <= n && !expected; ++i) {
                        // With n=10 and b=3, i=1 probes row 4 going forward and row 2 going
                        // backward.
                        const u64 row = forward ? (b - 1 + i) % n + 1 : (b - 1 + n - i) % n + 1;
                        if (holds(kWheel[row - 1], d)) expected = row;
                    }
                }
                EXPECT_EQ(next_row_with(kWheel, static_cast<u8>(d), from, forward), expected)
                    << d << " " << from << " " << forward;
            }
        }
    }
    EXPECT_EQ(next_row_with({}, 1, 0, true), std::nullopt);
    // Only row 2 holds 1 here, so the search from row 2 comes back to it.
    const std::vector<GameMask> lone = {game({2}), game({1}), game({3})};
    EXPECT_EQ(next_row_with(lone, 1, 2, true), 2u);
    EXPECT_EQ(next_row_with(lone, 1, 2, false), 2u);
}

TEST(FindOrdinal, FirstRowOfTheOrdinal) {
    const PascalTable table;
    const std::vector<GameMask> wheel = {game({2, 3}), game({4, 5}), game({1, 2}), game({4, 5})};
    // In 2-of-5 order, {4,5} is ordinal 10; rows 2 and 4 both hold it, and the first one wins.
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 10), 2u);
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 1), 3u);
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 5), 1u);
    // Ordinals 0 and 11 fall outside 1..C(5,2)=10; ordinal 7, {2,5}, is in no row.
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 0), std::nullopt);
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 11), std::nullopt);
    EXPECT_EQ(row_of_ordinal(wheel, table, 5, 7), std::nullopt);
}

TEST(DrawCheck, HistogramAndBestRowsMatchAScan) {
    const std::vector<std::vector<u8>> draws = {
        {}, {0, 70, 200}, {7}, {7, 7, 7}, {1, 2, 3, 4}, {2, 5, 7, 9, 60}, {6, 7, 8, 9, 1, 2, 3}};
    for (const auto& draw : draws) {
        std::vector<u64> by_hits(kK + 1, 0);
        int best = 0;
        std::vector<int> hits;
        for (GameMask g : kWheel) {
            int h = 0;
            for (int x = 1; x <= 64; ++x) {
                // The scan goes over numbers, not draw entries, so {7,7,7} counts 7 once and 0, 70
                // and 200 count nothing.
                if (std::find(draw.begin(), draw.end(), x) != draw.end()) h += holds(g, x);
            }
            hits.push_back(h);
            ++by_hits[std::min<int>(h, kK)];
            best = std::max(best, h);
        }
        std::vector<u32> best_rows;
        for (u32 p = 0; p < hits.size(); ++p) {
            if (hits[p] == best) best_rows.push_back(p + 1);
        }
        const DrawCheck check = draw_check(kWheel, kK, draw);
        EXPECT_EQ(check.best, best);
        EXPECT_EQ(check.by_hits, by_hits);
        EXPECT_EQ(best_draw_rows(kWheel, draw), best_rows);
    }
    // An empty wheel answers best 0 and k+1 empty bins.
    const DrawCheck empty = draw_check({}, 6, {1, 2, 3});
    EXPECT_EQ(empty.best, 0);
    EXPECT_EQ(empty.by_hits, std::vector<u64>(7, 0));
    EXPECT_TRUE(best_draw_rows({}, {1}).empty());
}

TEST(SelectRows, OrderRepeatsAndSkips) {
    std::vector<GameMask> wheel;
    for (u32 i = 1; i <= 10; ++i) wheel.push_back(game({i, i + 1}));
    // Rows are 1-based and kept in the order asked, with repeats; 0 and 99 (past the 10 rows) are
    // skipped.
    EXPECT_EQ(select_rows(wheel, {3, 0, 3, 99, 1}),
              (std::vector<GameMask>{wheel[2], wheel[2], wheel[0]}));
    // Lines are joined with CRLF, with none after the last line.
    EXPECT_EQ(rows_text_of(wheel, {3, 0, 3, 99}), "03 04\r\n03 04");
    EXPECT_EQ(rows_text_of(wheel, {}), "");
    EXPECT_EQ(rows_text_of(wheel, {10}), "10 11");
}

TEST(LayoutFor, TwentyTwoPixelsPerNumber) {
    // 60 numbers at 22 pixels each need 1320 pixels, so one pixel less falls back to Sequence.
    EXPECT_EQ(layout_for(60, 1320), TableLayout::Grid);
    EXPECT_EQ(layout_for(60, 1319), TableLayout::Sequence);
    EXPECT_EQ(layout_for(0xFFFFFFFFu, 0xFFFFFFFFu), TableLayout::Sequence);
    EXPECT_STREQ(table_layout_name(TableLayout::Grid), "Grid");
    EXPECT_STREQ(table_layout_name(TableLayout::Sequence), "Sequence");
}

}  // namespace
}  // namespace korvex
