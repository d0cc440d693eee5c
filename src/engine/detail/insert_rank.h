// Colex ranks of many sets x | b that share the part x, with b of a few members and
// disjoint from x: the annealing ranks every formation a move touches this way.
//
// The rank is the sum of C(e_j, j) over the members in ascending order. A member of x
// moves up one position for each member of b below it, so with q_k members of x below
// the k-th member of b, x's share is base + the sum over k of step_k[q_k], where base is
// x's share when every member of b lies below x, and step_k[q] corrects the q lowest
// members of x from shift k to shift k - 1. The k-th member of b adds C(b_k, q_k + k).
#pragma once

#include <array>
#include <bit>

#include "engine/primitives.h"

namespace korvex {

struct InsertRank {
    static constexpr u32 kMaxExtra = 3;  // members of b that the tables serve
    // Beyond the tables the formations are ranked from scratch.
    static constexpr u32 kPlainRank = kMaxExtra + 1;

    const PascalTable* table = nullptr;
    u64 x = 0;
    u64 base = 0;
    // step[k - 1][q]: the sum over x's q lowest members of C(e_j, j + k - 1) - C(e_j, j + k),
    // wrapping; the rank itself is below 2^64.
    std::array<std::array<u64, 65>, kMaxExtra> step{};

    static u64 term(const PascalTable& pascal, u32 e, u32 position) {
        return position <= 64 ? pascal.c[e][position] : 0;  // beyond e the table holds 0 too
    }

    // x = part; every b passed to rank will have `extra` members (at most kMaxExtra).
    void set(const PascalTable& pascal, u64 part, u32 extra) {
        table = &pascal;
        x = part;
        base = 0;
        u32 j = 1;
        for (u64 rest = part; rest; rest &= rest - 1, ++j)
            base += term(pascal, static_cast<u32>(std::countr_zero(rest)), j + extra);
        for (u32 k = 1; k <= extra; ++k) {
            u64 sum = 0;
            step[k - 1][0] = 0;
            j = 1;
            for (u64 rest = part; rest; rest &= rest - 1, ++j) {
                const u32 e = static_cast<u32>(std::countr_zero(rest));
                sum += term(pascal, e, j + k - 1) - term(pascal, e, j + k);
                step[k - 1][j] = sum;
            }
        }
    }

    // The rank of x | b, for b of exactly Extra members (Extra as given to set).
    template <u32 Extra>
    u64 rank(u64 b) const {
        u64 r = base;
        for (u32 k = 1; k <= Extra; ++k, b &= b - 1) {
            const u64 bit = b & (~b + 1);
            const u32 q = static_cast<u32>(std::popcount(x & (bit - 1)));
            // b is not 0 here: the builtin spares std::countr_zero's test for 0.
            r += step[k - 1][q] + table->c[__builtin_ctzll(b)][q + k];
        }
        return r;
    }
};

}  // namespace korvex
