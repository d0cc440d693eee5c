/*
 * Answers the results table's questions over a wheel held as one GameMask per game, with bit i
 * standing for number i+1. rows_page cuts a slice either straight from the wheel or, for a
 * highlighted-only page, from positions cached per dezena, and make_row fills each row. Searches,
 * counts and draw checks each scan the wheel once. game_ordinal ranks a game through the Pascal
 * table.
 */
#include "service/table_query.h"

#include <algorithm>
#include <bit>

#include "service/dezena_text.h"

namespace korvex {

namespace {

// The wheel's games use the numbers 1..v only; anything else is a broken invariant.
void require_within(GameMask game, u32 v) {
    // For v of 64 every bit is in range, and shifting by 64 would be undefined, so only v below 64
    // tests the high bits; v above 64 always fails.
    if (v > 64 || (v < 64 && (game >> v) != 0)) internal_error("jogo fora das dezenas");
}

TableRow make_row(const PascalTable& table, u32 v, const std::vector<GameMask>& wheel, u64 pos,
                  bool valid, GameMask dezena, bool has_draw, GameMask draw) {
    const GameMask game = wheel[pos];
    TableRow row;
    row.index = pos + 1;
    row.numbers = game_numbers(game);
    row.ordinal = game_ordinal(table, v, game);
    // With an invalid dezena the mask is 0, so the AND is 0 as well and nothing is highlighted.
    row.highlighted = valid && (game & dezena) != 0;
    if (has_draw) row.hits = static_cast<u8>(std::popcount(game & draw));
    return row;
}

}  // namespace

GameMask draw_set(const std::vector<u8>& draw) {
    GameMask set = 0;
    for (u8 x : draw) {
        if (valid_dezena(x)) set |= dezena_bit(x);
    }
    return set;
}

std::vector<u8> game_numbers(GameMask game) {
    std::vector<u8> numbers;
    numbers.reserve(static_cast<std::size_t>(std::popcount(game)));
    // game &= game - 1 clears the lowest set bit, so the loop runs once per number and yields them
    // in ascending order; mask 0b1010 gives 2, then 4.
    for (; game != 0; game &= game - 1) {
        numbers.push_back(static_cast<u8>(std::countr_zero(game) + 1));
    }
    return numbers;
}

std::string game_line(GameMask game) {
    std::string line;
    line.reserve(static_cast<std::size_t>(std::popcount(game)) * 3);
    for (; game != 0; game &= game - 1) {
        if (!line.empty()) line.push_back(' ');
        append_two_digits(line, static_cast<unsigned>(std::countr_zero(game) + 1));
    }
    return line;
}

std::vector<GameMask> select_rows(const std::vector<GameMask>& wheel,
                                  const std::vector<u64>& indices) {
    std::vector<GameMask> games;
    games.reserve(indices.size());
    for (u64 x : indices) {
        // The range check comes before x - 1, so an index of 0 never wraps around.
        if (x >= 1 && x <= wheel.size()) games.push_back(wheel[x - 1]);
    }
    return games;
}

u64 game_ordinal(const PascalTable& table, u32 v, GameMask game) {
    require_within(game, v);
    const u32 k = static_cast<u32>(std::popcount(game));
    GameMask mirror = 0;
    // Each number i+1 maps to v-i, which reverses the order of the numbers; with v=5 the game
    // {1,2} (bits 0 and 1) mirrors to {4,5} (bits 4 and 3).
    for (GameMask g = game; g != 0; g &= g - 1) {
        mirror |= u64{1} << (v - 1 - static_cast<u32>(std::countr_zero(g)));
    }
    const u64 total = k > v ? 0 : table(v, k);
    return total - rank_combination(table, mirror);
}

RowsPage rows_page(const std::vector<GameMask>& wheel, const PascalTable& table, u32 v, u64 offset,
                   u64 limit, const TableQuery& query, std::optional<RowsCache>& cache) {
    const bool valid = query.dezena && valid_dezena(*query.dezena);
    const GameMask dezena = valid ? dezena_bit(*query.dezena) : 0;
    const GameMask draw = draw_set(query.draw);
    const bool has_draw = draw != 0;
    RowsPage page;
    // A highlighted-only request with an invalid dezena falls through to the unfiltered page
    // below.
    if (query.only_highlighted && valid) {
        // The cache is keyed by the dezena alone: it is rebuilt only when no cache exists or it
        // holds another dezena.
        if (!cache || cache->dezena != *query.dezena) {
            RowsCache fresh{*query.dezena, {}};
            for (u64 pos = 0; pos < wheel.size(); ++pos) {
                if (wheel[pos] & dezena) fresh.positions.push_back(pos);
            }
            cache = std::move(fresh);
        }
        const std::vector<u64>& positions = cache->positions;
        page.total_rows = positions.size();
        // A zero limit or an offset past the end still returns total_rows, with no rows.
        if (limit == 0 || offset >= positions.size()) return page;
        // Clamped to what remains: with 25 positions, offset 20 and limit 10, the page gets 5
        // rows.
        const u64 count = std::min<u64>(limit, positions.size() - offset);
        page.rows.reserve(count);
        for (u64 i = offset; i < offset + count; ++i) {
            page.rows.push_back(
                make_row(table, v, wheel, positions[i], true, dezena, has_draw, draw));
        }
        return page;
    }
    page.total_rows = wheel.size();
    if (offset >= wheel.size()) return page;
    const u64 count = std::min<u64>(limit, wheel.size() - offset);
    page.rows.reserve(count);
    for (u64 pos = offset; pos < offset + count; ++pos) {
        page.rows.push_back(make_row(table, v, wheel, pos, valid, dezena, has_draw, draw));
    }
    return page;
}

std::vector<u32> rows_holding(const std::vector<GameMask>& wheel, u8 dezena) {
    std::vector<u32> rows;
    if (!valid_dezena(dezena)) return rows;
    const GameMask bit = dezena_bit(dezena);
    for (std::size_t pos = 0; pos < wheel.size(); ++pos) {
        if (wheel[pos] & bit) rows.push_back(static_cast<u32>(pos + 1));
    }
    return rows;
}

u64 count_holding(const std::vector<GameMask>& wheel, u8 dezena) {
    if (!valid_dezena(dezena)) return 0;
    const GameMask bit = dezena_bit(dezena);
    return static_cast<u64>(
        std::count_if(wheel.begin(), wheel.end(), [&](GameMask g) { return (g & bit) != 0; }));
}

std::optional<u64> next_row_with(const std::vector<GameMask>& wheel, u8 dezena, u64 from,
                                 bool forward) {
    const u64 n = wheel.size();
    if (!valid_dezena(dezena) || n == 0) return std::nullopt;
    const GameMask bit = dezena_bit(dezena);
    // A from of 0 or beyond the wheel starts at the last row, so a forward search probes row 1
    // first.
    const u64 b = (from == 0 || from > n) ? n : from;
    // Row b sits at position b-1; step away from it one row at a time, ending on it.
    u64 pos = b - 1;
    for (u64 i = 0; i < n; ++i) {
        // Wraps in both directions: with n=5, backward from 2 probes rows 1, 5, 4, 3, 2.
        pos = forward ? (pos + 1 == n ? 0 : pos + 1) : (pos == 0 ? n - 1 : pos - 1);
        if (wheel[pos] & bit) return pos + 1;
    }
    return std::nullopt;
}

std::optional<u64> row_of_ordinal(const std::vector<GameMask>& wheel, const PascalTable& table,
                                  u32 v, u64 ordinal) {
    for (std::size_t pos = 0; pos < wheel.size(); ++pos) {
        // Computes the ordinal of each game until one matches, so when two games share an ordinal
        // the earlier row is returned.
        if (game_ordinal(table, v, wheel[pos]) == ordinal) return pos + 1;
    }
    return std::nullopt;
}

std::vector<u32> number_frequency(const std::vector<GameMask>& wheel, u32 v) {
    std::vector<u32> counts(v, 0);
    for (GameMask game : wheel) {
        // require_within keeps each bit index below v, so counts[...] stays inside the v entries.
        require_within(game, v);
        for (GameMask g = game; g != 0; g &= g - 1) ++counts[std::countr_zero(g)];
    }
    return counts;
}

DrawCheck draw_check(const std::vector<GameMask>& wheel, u32 k, const std::vector<u8>& draw) {
    const GameMask set = draw_set(draw);
    DrawCheck check;
    check.by_hits.assign(static_cast<std::size_t>(k) + 1, 0);
    for (GameMask game : wheel) {
        const u32 h = static_cast<u32>(std::popcount(game & set));
        // std::min caps h at k, so a game with more than k hits still lands inside the k+1
        // entries, in the last one.
        ++check.by_hits[std::min(h, k)];
        if (h > check.best) check.best = static_cast<u8>(h);
    }
    return check;
}

std::vector<u32> best_draw_rows(const std::vector<GameMask>& wheel, const std::vector<u8>& draw) {
    const GameMask set = draw_set(draw);
    // best starts at 0, so with an empty or all-invalid draw every game has 0 hits and every row
    // is returned.
    int best = 0;
    for (GameMask game : wheel) best = std::max(best, std::popcount(game & set));
    std::vector<u32> rows;
    for (std::size_t pos = 0; pos < wheel.size(); ++pos) {
        if (std::popcount(wheel[pos] & set) == best) rows.push_back(static_cast<u32>(pos + 1));
    }
    return rows;
}

TableLayout layout_for(u32 v, u32 px) {
    // Widened to u64 so 22*v cannot overflow; with v=25, 550 px gives Grid and 549 gives Sequence.
    return static_cast<u64>(px) < u64{22} * v ? TableLayout::Sequence : TableLayout::Grid;
}

const char* table_layout_name(TableLayout layout) {
    return layout == TableLayout::Grid ? "Grid" : "Sequence";
}

std::string rows_text_of(const std::vector<GameMask>& wheel, const std::vector<u64>& indices) {
    std::string text;
    bool first = true;
    for (GameMask game : select_rows(wheel, indices)) {
        // The separator goes before every line but the first, so the text never ends with a line
        // break.
        if (!first) text.append("\r\n");
        first = false;
        text.append(game_line(game));
    }
    return text;
}

}  // namespace korvex
