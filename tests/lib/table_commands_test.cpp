/*
 * Tests the table commands against one fixed tab whose four-row wheel comes from the 5/2/1/1
 * parameters. They cover the closed-tab text for every command, paging and its JSON, the
 * filtered-row cache kept on the tab, and the lookups by number, ordinal and draw, with each
 * expected value derivable from the four rows.
 */
#include "lib/table_commands.h"

#include <gtest/gtest.h>

#include "service/table_json.h"
#include "support/games.h"

namespace korvex {
namespace {

using fixtures::game;

// A tab 5/2/1/1 whose wheel is {2,3}, {4,5}, {1,2}, {1,5}.
struct TableTab : testing::Test {
    AppState state;
    u32 aba = 0;
    void SetUp() override {
        TabService tab = new_tab_service(ParamsDto{5, 2, 1, 1}, Options{});
        tab.wheel = {game({2, 3}), game({4, 5}), game({1, 2}), game({1, 5})};
        aba = register_aba(state, std::move(tab));
    }
    // Reaches the record straight through state.tabs, so a test can change the wheel and cache
    // between commands.
    TabService& tab() { return state.tabs.at(aba)->tab; }
};

TEST_F(TableTab, AClosedTabIsReportedByEveryCommand) {
    // aba + 7 was never registered.
    const u32 closed = aba + 7;
    const std::string text = "Esta aba já foi fechada.";
    EXPECT_EQ(rows(state, closed, 0, 10, {}).error(), text);
    EXPECT_EQ(rows_with(state, closed, 1).error(), text);
    EXPECT_EQ(count_with(state, closed, 1).error(), text);
    EXPECT_EQ(next_with(state, closed, 1, 0, true).error(), text);
    EXPECT_EQ(find_ordinal(state, closed, 1).error(), text);
    EXPECT_EQ(frequency(state, closed).error(), text);
    EXPECT_EQ(check_draw(state, closed, {1}).error(), text);
    EXPECT_EQ(best_rows(state, closed, {1}).error(), text);
    EXPECT_EQ(rows_text(state, closed, {1}).error(), text);
}

TEST_F(TableTab, RowsPageAsJson) {
    // Rows are numbered from 1, so offset 1 with count 2 gives rows 2 and 3. {4,5} is highlighted
    // because it holds 5, and it scores 1 hit against the draw {5,5,99}. Ordinals rank the pairs
    // among the C(5,2) = 10 in order, so {4,5} is 10 and {1,2} is 1.
    const auto page = rows(state, aba, 1, 2, TableQuery{u8{5}, false, {5, 5, 99}});
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(rows_page_json(*page).dump(),
              R"({"total_rows":4,"rows":[)"
              R"({"index":2,"numbers":[4,5],"ordinal":10,"highlighted":true,"hits":1},)"
              R"({"index":3,"numbers":[1,2],"ordinal":1,"highlighted":false,"hits":0}]})");
    // A count of kU64Max returns just the one row left after offset 3. An empty query reports hits
    // as null.
    const auto plain = rows(state, aba, 3, kU64Max, TableQuery{});
    EXPECT_EQ(rows_page_json(*plain).dump(),
              R"({"total_rows":4,"rows":[)"
              R"({"index":4,"numbers":[1,5],"ordinal":4,"highlighted":false,"hits":null}]})");
    // An offset past the end gives an empty row list, but total_rows is still 4.
    EXPECT_EQ(rows_page_json(*rows(state, aba, 9, 1, TableQuery{})).dump(),
              R"({"total_rows":4,"rows":[]})");
}

TEST_F(TableTab, FilteredRowsKeepTheirCacheOnTheTab) {
    // Filtering on 1 keeps {1,2} and {1,5}, which the cache records at zero-based positions 2 and
    // 3.
    const auto page = rows(state, aba, 0, 200, TableQuery{u8{1}, true, {}});
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->total_rows, 2u);
    ASSERT_TRUE(tab().rows_cache);
    EXPECT_EQ(tab().rows_cache->dezena, 1);
    EXPECT_EQ(tab().rows_cache->positions, (std::vector<u64>{2, 3}));
    // The tab service empties the cache with every new wheel; the next page sees the new one.
    tab().wheel = {game({1, 4})};
    tab().rows_cache.reset();
    EXPECT_EQ(rows(state, aba, 0, 200, TableQuery{u8{1}, true, {}})->total_rows, 1u);
}

TEST_F(TableTab, QueriesReadTheTabsWheelAndParameters) {
    // Rows 2 and 4 hold 5. next_with wraps around: forward from row 4 it finds row 2, and backward
    // from row 2 it finds row 4.
    EXPECT_EQ(*rows_with(state, aba, 5), (std::vector<u32>{2, 4}));
    EXPECT_EQ(*count_with(state, aba, 2), 2u);
    EXPECT_EQ(*count_with(state, aba, 0), 0u);
    EXPECT_EQ(*next_with(state, aba, 5, 4, true), 2u);
    EXPECT_EQ(*next_with(state, aba, 5, 2, false), 4u);
    EXPECT_EQ(*next_with(state, aba, 0, 1, true), std::nullopt);
    EXPECT_EQ(*find_ordinal(state, aba, 10), 2u);
    EXPECT_EQ(*find_ordinal(state, aba, 0), std::nullopt);
    EXPECT_EQ(*find_ordinal(state, aba, 11), std::nullopt);
    // Counts for 1 to 5: 1 is in {1,2} and {1,5}, 2 is in {2,3} and {1,2}, 3 and 4 appear once
    // each, and 5 appears twice.
    EXPECT_EQ(*frequency(state, aba), (std::vector<u32>{2, 2, 1, 1, 2}));
    // Against {1,5}, the rows score 0, 1, 1 and 2 hits, so by_hits is [1,2,1] and the best score
    // is 2. Numbers outside 1 to 5 hit nothing.
    EXPECT_EQ(draw_check_json(*check_draw(state, aba, {1, 5})).dump(),
              R"({"best":2,"by_hits":[1,2,1]})");
    EXPECT_EQ(draw_check_json(*check_draw(state, aba, {0, 70, 200})).dump(),
              R"({"best":0,"by_hits":[4,0,0]})");
    EXPECT_EQ(*best_rows(state, aba, {1, 5}), (std::vector<u32>{4}));
    // Out-of-range rows 0 and 99 are dropped, row 3 appears twice, and the lines are joined with
    // CRLF using two-digit numbers.
    EXPECT_EQ(*rows_text(state, aba, {3, 0, 3, 99}), "01 02\r\n01 02");
    EXPECT_EQ(table_layout_json(layout_for(60, 1320)).dump(), R"("Grid")");
}

}  // namespace
}  // namespace korvex
