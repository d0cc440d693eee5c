#include "engine/cover_count.h"

#include <algorithm>

#include "engine/primitives.h"
#include "engine/wide_math.h"

namespace korvex {

u128 sets_meeting_in(u32 v, u32 s, u32 r, u32 j) {
    const u32 outside = v >= s ? v - s : 0;
    if (j > r) return 0;
    return saturating_mul(binomial_u128(s, j), binomial_u128(outside, r - j));
}

// Terms are zero unless r - j <= v - s, so j starts there; and once the sum saturates it
// stays so, which bounds the loop for any input (a run of more than ~260 non-zero terms
// contains one above 2^128).
u128 sets_meeting_at_least(u32 v, u32 s, u32 r, u32 t) {
    const u32 outside = v >= s ? v - s : 0;
    const u32 first = std::max(t, r > outside ? r - outside : 0u);
    const u32 last = std::min(s, r);
    u128 sum = 0;
    for (u32 j = first; j <= last && sum != kU128Max; ++j)
        sum = saturating_add(sum, sets_meeting_in(v, s, r, j));
    return sum;
}

}  // namespace korvex
