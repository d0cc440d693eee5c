// The results table's records as the JSON the page reads, keys in the page's order.
#pragma once

#include <nlohmann/json.hpp>

#include "service/table_query.h"

namespace korvex {

// {"total_rows":…,"rows":[{"index":…,"numbers":[…],"ordinal":…,"highlighted":…,"hits":…}]}
nlohmann::ordered_json rows_page_json(const RowsPage& page);
// {"best":…,"by_hits":[…]}
nlohmann::ordered_json draw_check_json(const DrawCheck& check);
// "Grid" or "Sequence"
nlohmann::ordered_json table_layout_json(TableLayout layout);

}  // namespace korvex
