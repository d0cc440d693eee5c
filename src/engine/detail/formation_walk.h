// The walk over every formation in colex order (the order of the formation index) that
// the rule construction makes.
#pragma once

#include <bit>

#include "engine/primitives.h"

namespace korvex {

// Every m-subset of the v numbers in colex order, which is the order of the formation
// index, until visit answers false. Colex order is the order of the members read from the
// highest, so for each upper part (every member but the lowest, itself in colex order)
// the lowest member runs from 0 up to the next member: the inner loop is a plain count
// over consecutive counters, and Gosper's rule is paid once per upper part.
template <class Visit>
inline bool walk_formations(u32 v, u32 m, Visit&& visit) {
    if (m == 1) {
        for (u32 low = 0; low < v; ++low)
            if (!visit(u64{1} << low)) return false;
        return true;
    }
    // The upper parts are the (m - 1)-subsets of the numbers 1 to v - 1, walked as subsets
    // of 0 to v - 2 and shifted up by one.
    for (u128 c = (u128{1} << (m - 1)) - 1; (c >> (v - 1)) == 0; c = next_combination(c)) {
        const u64 upper = static_cast<u64>(c) << 1;
        const u32 next = static_cast<u32>(std::countr_zero(upper));
        for (u32 low = 0; low < next; ++low)
            if (!visit(upper | (u64{1} << low))) return false;
    }
    return true;
}

}  // namespace korvex
