/*
 * Checks the engine's numeric primitives against independent references built here. A saturating
 * Pascal triangle checks PascalTable and binomial_u128, and a linear-scan unrank checks
 * unrank_combination. rank_combination, next_combination, subsets_of and for_each_subset are
 * checked against one another. The SplitMix64 tests pin the word each draw helper returns and how
 * many generator steps it uses, so a helper can be swapped only for one that consumes the same
 * draws.
 */
#include "engine/primitives.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/subset_walk.h"
#include "engine/wide_math.h"

namespace korvex {
namespace {

// Pascal's rule with saturating additions: exact wherever C(n, r) fits in 128 bits,
// since both summands are at most their sum.
std::vector<std::vector<u128>> saturating_triangle(u32 rows) {
    // Entries with r > n are never written and stay 0. Row n reads only row n-1, so rows must be
    // filled in increasing n.
    std::vector<std::vector<u128>> c(rows + 1, std::vector<u128>(rows + 1, 0));
    for (u32 n = 0; n <= rows; ++n) {
        c[n][0] = 1;
        for (u32 r = 1; r <= n; ++r) {
            u128 sum;
            // Once an entry pins at kU128Max, every later entry that adds it also overflows and
            // stays pinned, so the saturation spreads down the triangle instead of wrapping.
            c[n][r] = __builtin_add_overflow(c[n - 1][r - 1], c[n - 1][r], &sum) ? kU128Max : sum;
        }
    }
    return c;
}

// The unrank as a plain linear scan from below.
u64 unrank_by_scan(const PascalTable& table, u64 index, u32 r) {
    // Places members from the highest down, each below the previous one. Example: r=3, index 9. At
    // s=3 the first C(i,3) above 9 is C(5,3)=10, so the member is 4 and index becomes 9-4=5. At
    // s=2, C(4,2)=6 gives member 3 and index 5-3=2. At s=1, C(3,1)=3 gives member 2, so the result
    // is {2,3,4}.
    u64 result = 0;
    u32 bound = 64;
    for (u32 s = r; s >= 1; --s) {
        u32 c = s - 1;
        if (s < bound) {
            c = bound - 1;
            for (u32 i = s; i < bound; ++i)
                if (table(i, s) > index) {
                    c = i - 1;
                    break;
                }
        }
        // When c is s-1, the lower s members are forced to be 0..s-1 and nothing is subtracted.
        if (c >= s) index -= table(c, s);
        result |= u64{1} << c;
        bound = c;
    }
    return result;
}

// Positions must lie in 0..63, because a shift by 64 or more is undefined.
u64 bits(std::initializer_list<int> members) {
    u64 mask = 0;
    for (int b : members) mask |= u64{1} << b;
    return mask;
}

TEST(FullMask, EdgeValues) {
    EXPECT_EQ(full_mask(64), kU64Max);
    EXPECT_EQ(full_mask(3), 0b111u);
    EXPECT_EQ(full_mask(63), kU64Max >> 1);
}

TEST(PascalTable, EntriesMatchExactBinomials) {
    PascalTable table;
    // Casting to u64 is exact because every C(64, r) fits in 64 bits. Cells with r > n must be 0
    // in both functions.
    auto exact = saturating_triangle(64);
    for (u32 n = 0; n <= 64; ++n)
        for (u32 r = 0; r <= 64; ++r) {
            ASSERT_EQ(table(n, r), r <= n ? static_cast<u64>(exact[n][r]) : 0u) << n << " " << r;
            ASSERT_EQ(binomial_u128(n, r), r <= n ? exact[n][r] : 0) << n << " " << r;
        }
    EXPECT_EQ(table(64, 32), 1'832'624'140'942'590'534u);
    EXPECT_EQ(table(64, 64), 1u);
    EXPECT_EQ(table(3, 5), 0u);
}

TEST(Binomial128, ExactWhereItFitsAndSaturatesBeyond) {
    // Rows up to 300 run far past 128 bits, so this checks that binomial_u128 saturates at
    // kU128Max rather than wrapping.
    auto exact = saturating_triangle(300);
    for (u32 n = 0; n <= 300; ++n)
        for (u32 r = 0; r <= n; ++r) ASSERT_EQ(binomial_u128(n, r), exact[n][r]) << n << " " << r;
    EXPECT_EQ(binomial_u128(3, 5), 0);
    EXPECT_EQ(binomial_u128(0, 0), 1);
    EXPECT_EQ(binomial_u128(64, 32), 1'832'624'140'942'590'534u);
}

TEST(Binomial128, AbsurdArgumentsStayBounded) {
    // The cases at n = 2^32-1 use the symmetry C(n, r) = C(n, n-r). C(big, 2) is computed in u128
    // so the product cannot overflow, and r > n gives 0.
    const u32 big = 0xFFFFFFFF;
    struct Case {
        u32 n, r;
        u128 expected;
    } cases[] = {
        {big, 0, 1},
        {big, 1, big},
        {big, big - 1, big},
        {big, big, 1},
        {big, 2, u128{big} * (big - 1) / 2},
        {big, big / 2, kU128Max},
        {big, 1000, kU128Max},
        {big - 1, big, 0},
        {200'000, 100'000, kU128Max},
    };
    for (const Case& c : cases) EXPECT_EQ(binomial_u128(c.n, c.r), c.expected) << c.n << " " << c.r;
}

// The expected ranks fit the colex sum of C(member, its 1-based place) over the ascending members.
// For example, {2,3,4} gives C(2,1)+C(3,2)+C(4,3) = 2+3+4 = 9, and the top 32 bits give the last
// rank, C(64,32)-1.
TEST(ColexRank, KnownRanksAndUnranks) {
    PascalTable table;
    struct Case {
        u64 mask;
        u32 r;
        u64 rank;
    } cases[] = {
        {0, 0, 0},
        {bits({0, 1, 2}), 3, 0},
        {bits({0, 1, 3}), 3, 1},
        {bits({2, 3, 4}), 3, 9},
        {bits({63}), 1, 63},
        {kU64Max, 64, 0},
        {kU64Max << 32, 32, 1'832'624'140'942'590'533u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rank_combination(table, c.mask), c.rank) << std::hex << c.mask;
        EXPECT_EQ(unrank_combination(table, c.rank, c.r), c.mask) << c.rank;
    }
}

TEST(ColexRank, UnrankInvertsRankAndMatchesTheLinearScan) {
    PascalTable table;
    // Every index of the small sizes, in the numeric order of the masks.
    for (u32 r = 1; r <= 3; ++r) {
        u64 expected = full_mask(r);
        for (u64 i = 0; i < table(64, r); ++i) {
            u64 mask = unrank_combination(table, i, r);
            ASSERT_EQ(mask, expected) << r << " " << i;
            ASSERT_EQ(rank_combination(table, mask), i);
            if (i + 1 < table(64, r)) expected = next_combination(expected);
        }
    }
    // Random and boundary indexes of every size, also beyond C(64, r), against the scan.
    SplitMix64 rng{12345};
    for (u32 r = 0; r <= 64; ++r) {
        const u64 n = table(64, r);
        // Indexes at or above n are out of range, so for them only agreement with the scan is
        // checked, not the round trip. For r=0, n is 1.
        std::vector<u64> indexes = {0, n - 1, n, n + 1, kU64Max};
        for (int i = 0; i < 200; ++i) indexes.push_back(rng.below(n));
        for (u64 index : indexes) {
            u64 mask = unrank_combination(table, index, r);
            ASSERT_EQ(mask, unrank_by_scan(table, index, r)) << r << " " << index;
            if (index < n) {
                ASSERT_EQ(std::popcount(mask), static_cast<int>(r));
                ASSERT_EQ(rank_combination(table, mask), index) << r;
            }
        }
    }
}

TEST(NextCombination, WalksOver64NumbersEndAfterTheHighestSet) {
    PascalTable table;
    for (u32 m : {1u, 2u, 3u, 62u, 63u, 64u}) {
        u64 visited = 0;
        u128 c = (u128{1} << m) - 1;
        u128 last = 0;
        for (; (c >> 64) == 0; c = next_combination(c)) {
            ASSERT_EQ(rank_combination(table, static_cast<u64>(c)), visited) << m;
            const u128 next = next_combination(c);
            if ((next >> 64) == 0) {
                ASSERT_EQ(next_combination(static_cast<u64>(c)), static_cast<u64>(next));
            }
            last = c;
            ++visited;
        }
        EXPECT_EQ(visited, table(64, m)) << m;
        EXPECT_EQ(static_cast<u64>(last), kU64Max << (64 - m)) << m;
    }
}

// r=0 yields exactly one empty subset, even from an empty mask, and r above the popcount yields
// none. Subsets come in increasing numeric order.
TEST(SubsetsOf, EdgeCases) {
    struct Case {
        u64 mask;
        u32 r;
        std::vector<GameMask> expected;
    } cases[] = {
        {0b10110, 0, {0}},        {0, 0, {0}},
        {0b10110, 4, {}},         {0, 1, {}},
        {kU64Max, 64, {kU64Max}}, {0b10110, 2, {0b00110, 0b10010, 0b10100}},
        {0b10110, 3, {0b10110}},  {bits({0, 63}), 1, {bits({0}), bits({63})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subsets_of(c.mask, c.r), c.expected) << std::hex << c.mask << " " << c.r;
        std::vector<GameMask> walked;
        for_each_subset(c.mask, c.r, [&](u64 s) { walked.push_back(s); });
        EXPECT_EQ(walked, c.expected) << std::hex << c.mask << " " << c.r;
    }
}

// The engine's hot loops replace subsets_of by the walker; results per seed depend on
// both giving the same subsets in the same order.
TEST(SubsetWalk, SameListAsSubsetsOf) {
    PascalTable table;
    SplitMix64 rng{99};
    std::vector<u64> masks = {kU64Max, kU64Max << 1, kU64Max >> 1, 0x8000000000000001ULL};
    for (int i = 0; i < 60; ++i) masks.push_back(rng.next_u64() & rng.next_u64());
    for (int i = 0; i < 60; ++i) masks.push_back(random_game(rng, 64, 1 + i % 12));
    for (u64 mask : masks) {
        const u32 p = static_cast<u32>(std::popcount(mask));
        for (u32 r = 0; r <= p + 1; ++r) {
            const u64 expected = r <= p ? table(p, r) : 0;
            if (expected > 50'000) continue;
            std::vector<GameMask> walked;
            for_each_subset(mask, r, [&](u64 s) { walked.push_back(s); });
            ASSERT_EQ(walked, subsets_of(mask, r)) << std::hex << mask << std::dec << " " << r;
            ASSERT_EQ(walked.size(), expected);
        }
    }
}

// Bit j of the pattern lands on the j-th lowest member of the mask, and pattern bits beyond the
// popcount are dropped. For example, 0b10 on 0b1010 sets only the second member, 0b1000.
TEST(DepositBits, PlacesPatternOntoMembers) {
    struct Case {
        u64 pattern, mask, expected;
    } cases[] = {
        {0b101, 0b111000, 0b101000},
        {0, 0b111, 0},
        {0b1111, 0b101, 0b101},
        {0b11, kU64Max << 62, kU64Max << 62},
        {kU64Max, 0x8000000000000001ULL, 0x8000000000000001ULL},
        {0b10, 0b1010, 0b1000},
    };
    for (const Case& c : cases) EXPECT_EQ(deposit_bits(c.pattern, c.mask), c.expected);
}

TEST(SplitMix64, KnownWordAndJumpAhead) {
    SplitMix64 rng{0};
    // Pins the first word from seed 0, then the state offsets reached after three draws and after
    // two draws from another start.
    EXPECT_EQ(rng.next_u64(), 0xE220A8397B1DCDAFULL);

    const u64 start = 0x123456789ULL;
    SplitMix64 a{start};
    a.next_u64();
    a.next_u64();
    a.next_u64();
    EXPECT_EQ(a.state, start + 0xDAA66D2C7DDF743FULL);
    SplitMix64 b{start};
    b.next_u64();
    b.next_u64();
    EXPECT_EQ(b.state, start + 0x3C6EF372FE94F82AULL);
}

// A draw read ahead is the draw made later, whatever order the reads come in.
TEST(SplitMix64, PeekGivesTheLaterDrawWithoutDrawing) {
    // The start kU64Max-3 makes the state wrap within the first draws, and peek must not move the
    // state.
    for (const u64 start : {u64{0}, u64{424242}, kU64Max - 3}) {
        SplitMix64 rng{start};
        SplitMix64 drawn{start};
        for (u64 n = 1; n <= 40; ++n) ASSERT_EQ(rng.peek(n), drawn.next_u64()) << start << " " << n;
        EXPECT_EQ(rng.state, start);
    }
}

TEST(SplitMix64, DrawsTakeOneStepEach) {
    const u64 start = 424242;
    for (int i = 0; i < 100; ++i) {
        SplitMix64 ref{start + static_cast<u64>(i)};
        const u64 word = ref.next_u64();

        SplitMix64 r{start + static_cast<u64>(i)};
        EXPECT_EQ(r.below(10), static_cast<u64>((static_cast<u128>(word) * 10) >> 64));
        EXPECT_EQ(r.state, ref.state);

        // Resetting the state replays the same word for each helper.
        r.state = start + i;
        EXPECT_EQ(r.unit_real(), static_cast<double>(word >> 11) / 9007199254740992.0);
        r.state = start + i;
        EXPECT_EQ(r.chance_7_in_8(), (word >> 61) != 0);

        r.state = start + i;
        const u64 mask = 0b1011'0100;
        const u64 n = (static_cast<u128>(word) * 4) >> 64;
        const u64 members[] = {0b100, 0b10000, 0b100000, 0b10000000};
        EXPECT_EQ(r.pick_bit(mask), members[n]);
        EXPECT_EQ(r.state, ref.state);
    }
}

TEST(RandomDraws, GameAndActiveSlotFollowTheirDraws) {
    for (u32 v : {3u, 15u, 64u}) {
        SplitMix64 rng{static_cast<u64>(v) * 77};
        SplitMix64 ref = rng;
        const u32 k = v - 1;
        const GameMask game = random_game(rng, v, k);
        GameMask expected = 0;
        while (std::popcount(expected) < static_cast<int>(k)) expected |= u64{1} << ref.below(v);
        EXPECT_EQ(game, expected);
        EXPECT_EQ(rng.state, ref.state);
        EXPECT_EQ(game & ~full_mask(v), 0u);
    }

    std::vector<u8> active = {0, 0, 1, 0, 0, 0, 0, 1};
    SplitMix64 rng{5};
    for (int i = 0; i < 50; ++i) {
        SplitMix64 ref = rng;
        u64 draws = 0;
        u64 slot;
        // Draws uniformly over all slots until a nonzero one comes up. The draw count is printed
        // when the state check fails.
        do {
            slot = ref.below(active.size());
            ++draws;
        } while (!active[slot]);
        EXPECT_EQ(random_active_slot(rng, active), slot);
        EXPECT_EQ(rng.state, ref.state) << draws;
    }
}

}  // namespace
}  // namespace korvex
