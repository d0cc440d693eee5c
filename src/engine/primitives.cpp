#include "engine/primitives.h"

#include <algorithm>

#include "engine/wide_math.h"

namespace korvex {

namespace {

u128 gcd_u128(u128 a, u128 b) {
    while (b != 0) {
        u128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int countr_zero_u128(u128 c) {
    u64 lo = static_cast<u64>(c);
    if (lo != 0) return std::countr_zero(lo);
    return 64 + std::countr_zero(static_cast<u64>(c >> 64));
}

}  // namespace

PascalTable::PascalTable() {
    for (u32 n = 0; n <= 64; ++n) {
        c[n][0] = 1;
        for (u32 r = 1; r < n; ++r) {
            u64 sum;
            if (__builtin_add_overflow(c[n - 1][r - 1], c[n - 1][r], &sum)) sum = kU64Max;
            c[n][r] = sum;
        }
        c[n][n] = 1;
    }
}

// Exact whenever C(n, r) fits in 128 bits, which covers every n up to 99; larger values
// saturate at the largest 128-bit value. Since C(n, i) grows at least like 2^i for
// i <= n/2, the loop saturates after at most about 128 steps, however large n and r are.
u128 binomial_u128(u32 n, u32 r) {
    if (n < r) return 0;
    const u32 s = std::min(r, n - r);
    u128 product = 1;
    for (u32 i = 0; i < s; ++i) {
        u128 next;
        if (!__builtin_mul_overflow(product, static_cast<u128>(n - i), &next)) {
            product = next / (i + 1);
            continue;
        }
        // product * (n - i) overflows; divide first. (i + 1) / g divides n - i because
        // the quotient C(n, i + 1) is whole and (i + 1) / g shares nothing with product / g.
        const u128 g = gcd_u128(product, i + 1);
        const u128 factor = (n - i) / ((i + 1) / g);
        if (__builtin_mul_overflow(product / g, factor, &next)) return kU128Max;
        product = next;
    }
    return product;
}

// The first i in [s, bound) with C(i, s) > index, found by bisection: C(i, s) grows
// strictly with i from i = s, so this is the position the linear scan from below finds.
u64 unrank_combination(const PascalTable& table, u64 index, u32 r) {
    if (r > 64) internal_error("unrank com tamanho acima de 64");
    u64 result = 0;
    u32 bound = 64;
    for (u32 s = r; s >= 1; --s) {
        u32 c;
        if (s < bound) {
            u32 lo = s;
            u32 len = bound - s;
            while (len > 0) {  // written for conditional moves: the outcome is unpredictable
                const u32 half = len / 2;
                const bool above = table.c[lo + half][s] <= index;
                lo = above ? lo + half + 1 : lo;
                len = above ? len - half - 1 : half;
            }
            c = lo - 1;
        } else {
            c = s - 1;
        }
        if (c >= s) index -= table.c[c][s];
        result |= u64{1} << c;
        bound = c;
    }
    return result;
}

u128 next_combination(u128 c) {
    u128 low = c & (~c + 1);
    u128 ripple = c + low;
    return ripple | (((c ^ ripple) >> 2) >> countr_zero_u128(c));
}

std::vector<GameMask> subsets_of(u64 mask, u32 r) {
    const u32 p = static_cast<u32>(std::popcount(mask));
    std::vector<GameMask> out;
    if (p < r) return out;
    if (r == 0) {
        out.push_back(0);
        return out;
    }
    std::array<u32, 64> position{};
    u32 n = 0;
    for (u64 rest = mask; rest != 0; rest &= rest - 1) position[n++] = std::countr_zero(rest);
    for (u128 c = (u128{1} << r) - 1; (c >> p) == 0; c = next_combination(c)) {
        GameMask subset = 0;
        for (u64 bits = static_cast<u64>(c); bits != 0; bits &= bits - 1)
            subset |= u64{1} << position[std::countr_zero(bits)];
        out.push_back(subset);
    }
    return out;
}

u64 deposit_bits(u64 pattern, u64 mask) {
    u64 out = 0;
    for (; pattern != 0 && mask != 0; pattern >>= 1, mask &= mask - 1)
        if (pattern & 1) out |= mask & (~mask + 1);
    return out;
}

GameMask random_game(SplitMix64& rng, u32 v, u32 k) {
    if (k > v || v > 64) internal_error("jogo aleatorio impossivel");
    GameMask game = 0;
    while (static_cast<u32>(std::popcount(game)) < k) game |= u64{1} << rng.below(v);
    return game;
}

u32 random_active_slot(SplitMix64& rng, const std::vector<u8>& active) {
    if (active.empty()) internal_error("sorteio de jogo sem jogos");
    for (u64 tries = 1;; ++tries) {
        u64 slot = rng.below(active.size());
        if (active[slot]) return static_cast<u32>(slot);
        // Now and then make sure the draws can end at all.
        if (tries % 1024 == 0 && std::find(active.begin(), active.end(), 1) == active.end())
            internal_error("sorteio de jogo sem jogo ativo");
    }
}

}  // namespace korvex
