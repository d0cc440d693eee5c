/*
 * Forwards the results-table commands to the query functions in service/table_query.h. Each
 * command finds its tab through `with_locked_tab` and runs one lambda under the tab's lock. The
 * lambda passes the tab's wheel and, where the query needs them, `params.v`, `params.k` or
 * `pascal`. A lookup failure is returned as the command's error before any lock is taken.
 */
#include "lib/table_commands.h"

#include <mutex>

namespace korvex {

namespace {

// Runs `body` on the tab under its lock; the guard is gone before the handle is released.
template <class Body>
auto with_locked_tab(AppState& state, u32 aba, Body&& body)
    -> CmdResult<decltype(body(std::declval<TabService&>()))> {
    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    // The handle is moved into a local declared before the guard, so the guard is destroyed first
    // and the lock is released before the tab can lose its last reference.
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    return body(handle->tab);
}

}  // namespace

CmdResult<RowsPage> rows(AppState& state, u32 aba, u64 offset, u64 limit, const TableQuery& query) {
    // The tab's `rows_cache` is passed to the paging query, so concurrent page requests on one tab
    // must go through this lock.
    return with_locked_tab(state, aba, [&](TabService& tab) {
        return rows_page(tab.wheel, tab.pascal, tab.params.v, offset, limit, query, tab.rows_cache);
    });
}

CmdResult<std::vector<u32>> rows_with(AppState& state, u32 aba, u8 dezena) {
    return with_locked_tab(state, aba,
                           [&](TabService& tab) { return rows_holding(tab.wheel, dezena); });
}

CmdResult<u64> count_with(AppState& state, u32 aba, u8 dezena) {
    return with_locked_tab(state, aba,
                           [&](TabService& tab) { return count_holding(tab.wheel, dezena); });
}

CmdResult<std::optional<u64>> next_with(AppState& state, u32 aba, u8 dezena, u64 from,
                                        bool forward) {
    return with_locked_tab(state, aba, [&](TabService& tab) {
        return next_row_with(tab.wheel, dezena, from, forward);
    });
}

CmdResult<std::optional<u64>> find_ordinal(AppState& state, u32 aba, u64 ordinal) {
    // Turning an ordinal into a row needs `pascal` and the count of numbers `v` along with the
    // wheel.
    return with_locked_tab(state, aba, [&](TabService& tab) {
        return row_of_ordinal(tab.wheel, tab.pascal, tab.params.v, ordinal);
    });
}

CmdResult<std::vector<u32>> frequency(AppState& state, u32 aba) {
    return with_locked_tab(
        state, aba, [&](TabService& tab) { return number_frequency(tab.wheel, tab.params.v); });
}

// The draw is checked against games of `params.k` numbers each.
CmdResult<DrawCheck> check_draw(AppState& state, u32 aba, const std::vector<u8>& draw) {
    return with_locked_tab(
        state, aba, [&](TabService& tab) { return draw_check(tab.wheel, tab.params.k, draw); });
}

CmdResult<std::vector<u32>> best_rows(AppState& state, u32 aba, const std::vector<u8>& draw) {
    return with_locked_tab(state, aba,
                           [&](TabService& tab) { return best_draw_rows(tab.wheel, draw); });
}

CmdResult<std::string> rows_text(AppState& state, u32 aba, const std::vector<u64>& indices) {
    return with_locked_tab(state, aba,
                           [&](TabService& tab) { return rows_text_of(tab.wheel, indices); });
}

}  // namespace korvex
