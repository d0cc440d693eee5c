// The slot an uncovered formation steers a move to, found on bit columns: for every
// number, the active slots whose game holds it, 64 slots a word. The overlap of every slot
// with a formation is added up in bit slices over the formation's numbers, a handful of
// word operations for 64 slots, instead of one popcount per slot.
#pragma once

#include <bit>
#include <span>
#include <vector>

#include "engine/primitives.h"

namespace korvex {

struct SteerColumns {
    static constexpr u32 kMaxLevels = 7;  // bit slices of an overlap of up to 64

    u32 slots = 0;
    u32 words = 0;
    u32 levels = 0;           // bit slices of an overlap of up to m
    std::vector<u64> active;  // per word: the active slots
    std::vector<u64> holds;   // holds[n * words + w]: the active slots of word w holding n
    std::vector<u64> slices;  // slices[w * levels + b]: bit b of each slot's overlap, per scan

    // The columns of the wheel as it stands; a formation has m numbers, each below v.
    void build(std::span<const GameMask> games, std::span<const u8> is_active, u32 v, u32 m) {
        slots = static_cast<u32>(games.size());
        words = (slots + 63) / 64;
        levels = static_cast<u32>(std::bit_width(m));
        if (levels > kMaxLevels || v > 64) internal_error("colunas de jogos fora da faixa");
        active.assign(words, 0);
        holds.assign(std::size_t{v} * words, 0);
        slices.assign(std::size_t{words} * levels, 0);
        for (u32 s = 0; s < slots; ++s) {
            if (!is_active[s]) continue;
            const u64 bit = u64{1} << (s % 64);
            active[s / 64] |= bit;
            for (GameMask g = games[s]; g; g &= g - 1)
                holds[std::size_t(std::countr_zero(g)) * words + s / 64] |= bit;
        }
    }

    // Slot s's game, active, now holds in instead of out.
    void move_number(u32 s, GameMask out, GameMask in) {
        const u64 bit = u64{1} << (s % 64);
        holds[std::size_t(std::countr_zero(out)) * words + s / 64] &= ~bit;
        holds[std::size_t(std::countr_zero(in)) * words + s / 64] |= bit;
    }

    // Slot s, holding game, is free now.
    void free_slot(u32 s, GameMask game) {
        const u64 bit = u64{1} << (s % 64);
        active[s / 64] &= ~bit;
        for (GameMask g = game; g; g &= g - 1)
            holds[std::size_t(std::countr_zero(g)) * words + s / 64] &= ~bit;
    }

    // Of one word's slices s (Levels of them, fixed at compile time so that the loops
    // unroll): the active slots whose overlap equals value (free slots never do).
    template <u32 Levels>
    static u64 equal(const u64* s, u64 active_word, int value) {
        u64 out = active_word;
        for (u32 b = 0; b < Levels; ++b) out &= (value >> b) & 1 ? s[b] : ~s[b];
        return out;
    }

    // The slots whose overlap is above value (all active: they hold a number).
    template <u32 Levels>
    static u64 above(const u64* s, int value) {
        u64 out = 0;
        u64 same = ~u64{0};  // the slots equal to value in the slices looked at so far
        for (u32 b = Levels; b-- > 0;) {
            if ((value >> b) & 1) {
                same &= s[b];
            } else {
                out |= same & s[b];
                same &= ~s[b];
            }
        }
        return out;
    }

    template <u32 Levels>
    static int overlap_of(const u64* s, u32 bit) {
        int value = 0;
        for (u32 b = 0; b < Levels; ++b) value |= static_cast<int>((s[b] >> bit) & 1) << b;
        return value;
    }
};

// The active game sharing the most numbers with the formation, in slot order, making the
// draws of the rule: ties are broken by reservoir sampling, an overlap of 0 counting as a
// tie, so every slot whose overlap equals the largest one so far costs a draw.
//
// The draws before the slot where the final largest overlap first shows are all overruled
// by it: they only advance the generator, which is done at once. Of the draws among that
// overlap's later slots the reservoir keeps the last one that comes out 0; the generator's
// draws can be read in any order, so they are read from the last tied slot backwards, up
// to the first that comes out 0 (on average half of them), and the generator then goes
// past them all at once.
template <u32 Levels>
u32 steered_slot_in(SteerColumns& c, FormationMask formation, SplitMix64& rng) {
    const u32 words = c.words;
    // A word at a time, in slot order: its overlaps in slices, then the walk over it with
    // the ties with the largest overlap so far, and at each slot above it the draws it
    // overrules. The slices are kept for the draws after the walk.
    int largest = 0;
    u64 ties = 0;
    u64 overruled = 0;
    u32 chosen = 0;
    for (u32 w = 0; w < words; ++w) {
        u64 s[Levels] = {};
        for (FormationMask f = formation; f; f &= f - 1) {
            u64 carry = c.holds[std::size_t(std::countr_zero(f)) * words + w];
            for (u32 b = 0; b < Levels; ++b) {
                const u64 next = s[b] & carry;
                s[b] ^= carry;
                carry = next;
            }
        }
        for (u32 b = 0; b < Levels; ++b) c.slices[std::size_t{w} * Levels + b] = s[b];
        const u64 active_word = c.active[w];
        u64 rest = ~u64{0};  // the slots of this word not walked yet
        for (;;) {
            const u64 up = SteerColumns::above<Levels>(s, largest) & rest;
            const u64 before = up ? lowest_bit(up) - 1 : ~u64{0};
            ties += static_cast<u64>(std::popcount(
                SteerColumns::equal<Levels>(s, active_word, largest) & rest & before));
            if (!up) break;
            const u32 bit = static_cast<u32>(std::countr_zero(up));
            overruled = ties;
            chosen = w * 64 + bit;
            largest = SteerColumns::overlap_of<Levels>(s, bit);
            rest &= ~((u64{2} << bit) - 1);  // bit 63: 2 << 63 wraps to 0, nothing is left
        }
    }

    rng.skip(overruled);
    const u64 listed = ties - overruled;
    if (listed == 0) return chosen;
    // The draws are made for the slots tied with the largest overlap after the chosen one,
    // or when no slot shares a number, for every active slot; the reservoir before the
    // first of them holds the chosen slot, or nothing (and that draw, below(1), keeps its slot).
    const u32 first = largest > 0 ? chosen + 1 : 0;
    const u64 held = largest > 0 ? 1 : 0;
    u64 j = listed;
    u32 kept = chosen;
    bool found = false;
    for (u32 w = words; !found && w-- > first / 64;) {
        u64 tied =
            SteerColumns::equal<Levels>(&c.slices[std::size_t{w} * Levels], c.active[w], largest);
        if (w == first / 64) tied &= ~((u64{1} << (first % 64)) - 1);
        while (tied) {
            const u32 bit = 63 - static_cast<u32>(std::countl_zero(tied));
            tied ^= u64{1} << bit;
            if (j == 0) internal_error("sorteio de jogo com empates mal contados");
            --j;
            const u64 word = rng.peek(j + 1);
            if (static_cast<u64>((static_cast<u128>(word) * (held + j + 1)) >> 64) == 0) {
                kept = w * 64 + bit;
                found = true;
                break;
            }
        }
    }
    rng.skip(listed);
    return kept;
}

inline u32 steered_slot(SteerColumns& c, FormationMask formation, SplitMix64& rng) {
    switch (c.levels) {
        case 1:
            return steered_slot_in<1>(c, formation, rng);
        case 2:
            return steered_slot_in<2>(c, formation, rng);
        case 3:
            return steered_slot_in<3>(c, formation, rng);
        case 4:
            return steered_slot_in<4>(c, formation, rng);
        case 5:
            return steered_slot_in<5>(c, formation, rng);
        case 6:
            return steered_slot_in<6>(c, formation, rng);
        case 7:
            return steered_slot_in<7>(c, formation, rng);
        default:
            internal_error("colunas de jogos sem fatias");
    }
}

}  // namespace korvex
