// The results-table commands. Each looks its tab up, holds the tab's lock while it reads
// the wheel, and changes nothing but the tab's rows_cache. `layout_for` reads no tab and
// lives with the queries (service/table_query.h); the JSON forms are in
// service/table_json.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/table_query.h"

namespace korvex {

CmdResult<RowsPage> rows(AppState& state, u32 aba, u64 offset, u64 limit, const TableQuery& query);
CmdResult<std::vector<u32>> rows_with(AppState& state, u32 aba, u8 dezena);
CmdResult<u64> count_with(AppState& state, u32 aba, u8 dezena);
CmdResult<std::optional<u64>> next_with(AppState& state, u32 aba, u8 dezena, u64 from,
                                        bool forward);
CmdResult<std::optional<u64>> find_ordinal(AppState& state, u32 aba, u64 ordinal);
CmdResult<std::vector<u32>> frequency(AppState& state, u32 aba);
CmdResult<DrawCheck> check_draw(AppState& state, u32 aba, const std::vector<u8>& draw);
CmdResult<std::vector<u32>> best_rows(AppState& state, u32 aba, const std::vector<u8>& draw);
// The selected rows' lines joined by CR LF.
CmdResult<std::string> rows_text(AppState& state, u32 aba, const std::vector<u64>& indices);

}  // namespace korvex
