// How many sets of numbers share enough numbers with one fixed set: the formations one
// game covers, the games one formation can be covered by, and the same by meeting size.
#pragma once

#include "engine/types.h"

namespace korvex {

// The r-subsets of v numbers that share exactly j numbers with one fixed s-subset:
// C(s, j) * C(v - s, r - j), saturating at the largest 128-bit value.
u128 sets_meeting_in(u32 v, u32 s, u32 r, u32 j);

// The r-subsets of v numbers that share at least t numbers with one fixed s-subset: the
// sum of sets_meeting_in over j from t to min(s, r), saturating.
u128 sets_meeting_at_least(u32 v, u32 s, u32 r, u32 t);

// The formations one game covers: the m-subsets meeting a game of k numbers in t or more.
inline u128 formations_per_game(const ParamsDto& p) {
    return sets_meeting_at_least(p.v, p.k, p.m, p.t);
}

}  // namespace korvex
