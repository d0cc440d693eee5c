// Games and formations as 64-bit sets, binomials, colex rank and unrank, subset walks
// and the engine's random generator. Nothing here allocates except subsets_of.
#pragma once

#include <array>
#include <bit>
#include <vector>

#include "engine/types.h"

namespace korvex {

inline constexpr GameMask full_mask(u32 v) {
    return v >= 64 ? kU64Max : (u64{1} << v) - 1;
}
inline int popcount(u64 x) {
    return std::popcount(x);
}
inline u64 lowest_bit(u64 x) {
    return x & (~x + 1);
}

// Bit 0 becomes bit 63: the key of the canonical wheel order.
inline u64 reverse_bits(u64 x) {
    x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
    x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return __builtin_bswap64(x);
}

// The canonical order: descending by the bit-reversed mask.
inline bool canonical_before(GameMask a, GameMask b) {
    return reverse_bits(a) > reverse_bits(b);
}

// C(n, r) for 0 <= r <= n <= 64, 0 for r > n; additions saturate.
struct PascalTable {
    std::array<std::array<u64, 65>, 65> c{};
    PascalTable();
    u64 operator()(u32 n, u32 r) const { return c[n][r]; }
};

u128 binomial_u128(u32 n, u32 r);

// Colex rank: the sum of C(e_j, j) over the members e_1 < e_2 < ... (j from 1).
inline u64 rank_combination(const PascalTable& table, u64 mask) {
    u64 rank = 0;
    u32 j = 1;
    while (mask) {
        rank += table.c[std::countr_zero(mask)][j++];
        mask &= mask - 1;
    }
    return rank;
}

u64 unrank_combination(const PascalTable& table, u64 index, u32 r);

// Gosper's rule; never applied to 0.
inline u64 next_combination(u64 c) {
    u64 low = c & (~c + 1);
    u64 ripple = c + low;
    return ripple | (((c ^ ripple) >> 2) >> std::countr_zero(c));
}
u128 next_combination(u128 c);

std::vector<GameMask> subsets_of(u64 mask, u32 r);
u64 deposit_bits(u64 pattern, u64 mask);

struct SplitMix64 {
    u64 state = 0;

    static constexpr u64 kStep = 0x9E3779B97F4A7C15ULL;

    // The word of the draw that leaves the generator in `at`.
    static u64 word_at(u64 at) {
        u64 z = at;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    u64 next_u64() {
        state += kStep;
        return word_at(state);
    }
    // The word the n-th draw from now (n >= 1) will give, drawing nothing: the draws of a
    // stretch can be looked at in any order.
    u64 peek(u64 n) const { return word_at(state + n * kStep); }
    u64 below(u64 n) { return static_cast<u64>((static_cast<u128>(next_u64()) * n) >> 64); }
    double unit_real() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }
    // One member of a non-empty set, chosen uniformly.
    GameMask pick_bit(GameMask mask) {
        u64 i = below(static_cast<u64>(std::popcount(mask)));
        for (; i > 0; --i) mask &= mask - 1;
        return mask & (~mask + 1);
    }
    bool chance_7_in_8() { return next_u64() > 0x1FFFFFFFFFFFFFFFULL; }
    // Goes past n draws at once: each draw adds the same constant to the state.
    void skip(u64 n) { state += n * kStep; }
};

// A game of k numbers below v: OR in below(v) until k bits are set.
GameMask random_game(SplitMix64& rng, u32 v, u32 k);
// below(slot count) repeated until an active slot comes up; an internal error when no slot
// is active.
u32 random_active_slot(SplitMix64& rng, const std::vector<u8>& active);

}  // namespace korvex
