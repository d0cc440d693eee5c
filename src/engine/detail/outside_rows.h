// Colex ranks of the formations x | b that share a part x, for every b of a few numbers
// outside a game, as sums of table entries: the reduction's search for a move's targets
// and the engine's own walks over a game's formations rank them this way.
//
// With q_j the members of x below the j-th outside number u_j, the i-th lowest member of
// b adds at[i - 1][j] = C(u_j, q_j + i) + the correction of x's q_j lowest members from
// shift i to shift i - 1 (the same sums as insert_rank.h), so a formation's rank is base
// + one entry per member of b.
#pragma once

#include <array>
#include <bit>
#include <type_traits>

#include "engine/primitives.h"

namespace korvex {

// The most members of b that the rows serve; beyond them formations are ranked from
// scratch.
inline constexpr u32 kRowExtra = 6;

struct OutsideRows {
    u32 count = 0;            // outside numbers
    std::array<u64, 64> bit;  // bit[j]: the j-th outside number, lowest first
    u64 base = 0;
    std::array<std::array<u64, 64>, kRowExtra> at;

    void set_outside(GameMask outside) {
        count = 0;
        for (GameMask rest = outside; rest; rest &= rest - 1) bit[count++] = rest & (~rest + 1);
    }

    // The part x, disjoint from the outside numbers, for b of Extra members.
    template <u32 Extra>
    void set_part(const PascalTable& pascal, GameMask part) {
        // shift[i][l]: the correction of part's l lowest members from shift i + 1 to i.
        std::array<std::array<u64, 65>, Extra> shift;
        base = 0;
        u32 l = 0;
        for (GameMask rest = part; rest; rest &= rest - 1) {
            const u32 e = static_cast<u32>(std::countr_zero(rest));
            ++l;
            base += pascal.c[e][l + Extra];
            for (u32 i = 0; i < Extra; ++i)
                shift[i][l] =
                    (l == 1 ? 0 : shift[i][l - 1]) + pascal.c[e][l + i] - pascal.c[e][l + i + 1];
        }
        if constexpr (Extra > 0) {
            for (u32 i = 0; i < Extra; ++i) shift[i][0] = 0;
            for (u32 j = 0; j < count; ++j) {
                const u32 q = static_cast<u32>(std::popcount(part & (bit[j] - 1)));
                const u32 u = static_cast<u32>(std::countr_zero(bit[j]));
                for (u32 i = 0; i < Extra; ++i) at[i][j] = shift[i][q] + pascal.c[u][q + i + 1];
            }
        }
    }
};

// fn(rank) for every b of Level members among the outside numbers below place `below`,
// in colex order (the order of SubsetWalk over the outside numbers), partial holding the
// ranks' sum so far.
template <u32 Level, class Fn>
inline void for_each_row_rank(const OutsideRows& rows, u32 below, u64 partial, Fn& fn) {
    if constexpr (Level == 0) {
        fn(partial);
    } else if constexpr (Level == 1) {
        const u64* at = rows.at[0].data();
        for (u32 j = 0; j < below; ++j) fn(partial + at[j]);
    } else {
        for (u32 j = Level - 1; j < below; ++j)
            for_each_row_rank<Level - 1>(rows, j, partial + rows.at[Level - 1][j], fn);
    }
}

// fn(std::integral_constant<u32, extra>{}) for extra up to kRowExtra, so that the rows
// are walked with their number of members known; beyond, fn(kRowExtra + 1), where the
// callers rank from scratch.
template <class Fn>
inline decltype(auto) with_row_extra(u32 extra, Fn&& fn) {
    switch (extra) {
        case 0:
            return fn(std::integral_constant<u32, 0>{});
        case 1:
            return fn(std::integral_constant<u32, 1>{});
        case 2:
            return fn(std::integral_constant<u32, 2>{});
        case 3:
            return fn(std::integral_constant<u32, 3>{});
        case 4:
            return fn(std::integral_constant<u32, 4>{});
        case 5:
            return fn(std::integral_constant<u32, 5>{});
        case 6:
            return fn(std::integral_constant<u32, 6>{});
        default:
            return fn(std::integral_constant<u32, kRowExtra + 1>{});
    }
}
static_assert(kRowExtra == 6, "with_row_extra serves 0 to kRowExtra");

}  // namespace korvex
