// The results table over one tab's wheel: games as numbers and text lines, pages of rows,
// rows holding a number, game ordinals, number frequencies and draws checked against the
// wheel. Rows are numbered from 1 in the order in which the tab holds its wheel. Everything
// here works on plain data; the commands hold the tab's lock around it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/primitives.h"
#include "engine/types.h"
#include "service/tab_service.h"

namespace korvex {

// What a page of rows is filtered by and decorated with (fields in argument order).
struct TableQuery {
    std::optional<u8> dezena;  // counts only within 1..64
    bool only_highlighted = false;
    std::vector<u8> draw;  // values outside 1..64 are ignored
};

struct TableRow {
    u64 index = 0;  // 1-based row in the wheel
    std::vector<u8> numbers;
    u64 ordinal = 0;
    bool highlighted = false;
    std::optional<u8> hits;  // none when the draw set is empty
};

struct RowsPage {
    u64 total_rows = 0;
    std::vector<TableRow> rows;
};

struct DrawCheck {
    u8 best = 0;
    std::vector<u64> by_hits;  // k+1 entries: games with h hits (h capped at k)
};

enum class TableLayout { Grid, Sequence };

inline bool valid_dezena(u8 d) {
    return d >= 1 && d <= 64;
}
inline GameMask dezena_bit(u8 d) {
    return u64{1} << (d - 1);
}

// The set of the listed numbers within 1..64; repeats and other values are harmless.
GameMask draw_set(const std::vector<u8>& draw);

// The game's numbers ascending: bit i gives i+1.
std::vector<u8> game_numbers(GameMask game);

// The numbers written with at least two digits, joined by one space; no line end.
std::string game_line(GameMask game);

// The games at the given 1-based rows, in the given order; 0 and rows beyond the wheel are
// skipped, repeats repeat the game.
std::vector<GameMask> select_rows(const std::vector<GameMask>& wheel,
                                  const std::vector<u64>& indices);

// The 1-based position of the game among all subsets of {1..v} of its size in
// lexicographic order, from the colex rank of its mirror image.
u64 game_ordinal(const PascalTable& table, u32 v, GameMask game);

// One page of rows. `cache` is the tab's rows_cache. A filtered page (only_highlighted with a valid
// dezena) is a slice of the cached positions, rebuilt only when the cache holds another dezena or
// none.
RowsPage rows_page(const std::vector<GameMask>& wheel, const PascalTable& table, u32 v, u64 offset,
                   u64 limit, const TableQuery& query, std::optional<RowsCache>& cache);

// 1-based rows of the games holding the dezena; empty for an invalid dezena.
std::vector<u32> rows_holding(const std::vector<GameMask>& wheel, u8 dezena);
u64 count_holding(const std::vector<GameMask>& wheel, u8 dezena);

// Wrap-around search from row `from` (0 and values beyond the wheel count as the last row)
// that probes every row once, `from` itself last.
std::optional<u64> next_row_with(const std::vector<GameMask>& wheel, u8 dezena, u64 from,
                                 bool forward);

// The 1-based row of the first game with this ordinal.
std::optional<u64> row_of_ordinal(const std::vector<GameMask>& wheel, const PascalTable& table,
                                  u32 v, u64 ordinal);

// Entry i: how many games hold the number i+1.
std::vector<u32> number_frequency(const std::vector<GameMask>& wheel, u32 v);

DrawCheck draw_check(const std::vector<GameMask>& wheel, u32 k, const std::vector<u8>& draw);

// 1-based rows of every game with the most hits of the draw.
std::vector<u32> best_draw_rows(const std::vector<GameMask>& wheel, const std::vector<u8>& draw);

// "Grid" needs at least 22 pixels per number.
TableLayout layout_for(u32 v, u32 px);
const char* table_layout_name(TableLayout layout);

// The selected rows' lines joined by CR LF, without a line end after the last.
std::string rows_text_of(const std::vector<GameMask>& wheel, const std::vector<u64>& indices);

}  // namespace korvex
