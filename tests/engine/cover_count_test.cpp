#include "engine/cover_count.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "engine/primitives.h"
#include "engine/wide_math.h"

namespace korvex {
namespace {

// Every r-subset of 1..v counted by the size of its meeting with the first s numbers.
TEST(CoverCount, MatchesACountOfEverySubset) {
    for (u32 v = 1; v <= 12; ++v) {
        for (u32 s = 0; s <= v; ++s) {
            const u64 fixed = full_mask(s);
            for (u32 r = 1; r <= v; ++r) {
                std::vector<u64> by_meeting(r + 1, 0);
                for (u64 set : subsets_of(full_mask(v), r))
                    ++by_meeting[static_cast<u32>(std::popcount(set & fixed))];
                u64 at_least = 0;
                for (u32 t = r + 1; t-- > 0;) {
                    at_least += by_meeting[t];
                    ASSERT_EQ(sets_meeting_in(v, s, r, t), by_meeting[t]) << v << s << r << t;
                    ASSERT_EQ(sets_meeting_at_least(v, s, r, t), at_least) << v << s << r << t;
                }
            }
        }
    }
}

TEST(CoverCount, FormationsOfOneGameAndGamesOfOneFormation) {
    EXPECT_EQ(formations_per_game({15, 6, 4, 5}), 141u);
    EXPECT_EQ(formations_per_game({60, 6, 1, 6}), 50'063'860u - 25'827'165u);
    // The games that can cover one formation of 15/6/4/5: its 5 numbers swapped for k.
    EXPECT_EQ(sets_meeting_at_least(15, 5, 6, 4), 5u * 45 + 1u * 10);
}

// Counts beyond 128 bits stay at the largest value, and the sum ends however wide the
// range of j is.
TEST(CoverCount, SaturatesForHugeInputs) {
    EXPECT_EQ(sets_meeting_in(400, 200, 200, 100), kU128Max);
    EXPECT_EQ(sets_meeting_at_least(4'000'000'000u, 2'000'000'000u, 2'000'000'000u, 1), kU128Max);
    EXPECT_EQ(sets_meeting_in(10, 3, 2, 3), 0u);
}

}  // namespace
}  // namespace korvex
