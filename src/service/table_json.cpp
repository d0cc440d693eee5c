/*
 * Turns the results table's records into ordered_json objects, whose members keep the order in
 * which they are assigned here.
 */
#include "service/table_json.h"

namespace korvex {

nlohmann::ordered_json rows_page_json(const RowsPage& page) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const TableRow& row : page.rows) {
        nlohmann::ordered_json r;
        r["index"] = row.index;
        r["numbers"] = row.numbers;
        r["ordinal"] = row.ordinal;
        r["highlighted"] = row.highlighted;
        // A row without a draw still gets the "hits" key, written as JSON null, so every row
        // object carries the same five keys.
        r["hits"] = row.hits ? nlohmann::ordered_json(*row.hits) : nlohmann::ordered_json(nullptr);
        rows.push_back(std::move(r));
    }
    nlohmann::ordered_json out;
    out["total_rows"] = page.total_rows;
    out["rows"] = std::move(rows);
    return out;
}

nlohmann::ordered_json draw_check_json(const DrawCheck& check) {
    nlohmann::ordered_json out;
    out["best"] = check.best;
    out["by_hits"] = check.by_hits;
    return out;
}

nlohmann::ordered_json table_layout_json(TableLayout layout) {
    return table_layout_name(layout);
}

}  // namespace korvex
