// Allocation-free walks over the r-subsets of a set, for the engine's hot loops.
//
// The walk visits exactly the list subsets_of(mask, r) returns, in the same order:
// increasing numeric value, which is the colex order. Results for a given seed depend
// on this order, so every hot loop that replaces a subsets_of list must use it.
//
//     for (SubsetWalk w(mask, r); w.valid(); w.next()) use(w.value());
//     for_each_subset(mask, r, [&](u64 subset) { use(subset); });
#pragma once

#include <bit>
#include <vector>

#include "engine/types.h"

namespace korvex {

struct SubsetWalk {
    u64 mask = 0;     // the set whose subsets are walked
    u64 current = 0;  // the subset visited now
    u32 size = 0;     // r
    bool more = false;

    SubsetWalk(u64 set, u32 r) : mask(set), size(r) {
        if (static_cast<u32>(std::popcount(set)) < r) return;
        current = lowest_members(r);
        more = true;
    }

    bool valid() const { return more; }
    u64 value() const { return current; }

    // Gosper's rule carried over the members of mask: the carry runs through the
    // numbers outside mask, and the cleared run is refilled from mask's lowest members.
    void next() {
        if (current == 0) {  // r = 0: the empty set was the only subset
            more = false;
            return;
        }
        u64 low = current & (~current + 1);
        u64 ripple = ((current | ~mask) + low) & mask;
        if (ripple == 0) {  // current held mask's r highest members
            more = false;
            return;
        }
        current = ripple | lowest_members(size - static_cast<u32>(std::popcount(ripple)));
    }

private:
    u64 lowest_members(u32 n) const {
        u64 rest = mask;
        u64 out = 0;
        for (; n > 0; --n) {
            u64 bit = rest & (~rest + 1);
            out |= bit;
            rest ^= bit;
        }
        return out;
    }
};

template <class Fn>
inline void for_each_subset(u64 mask, u32 r, Fn&& fn) {
    for (SubsetWalk w(mask, r); w.valid(); w.next()) fn(w.value());
}

// Every r-subset of mask, in the walk's order, into out (cleared first); the storage is
// reused from call to call, so a hot loop does not allocate once it has grown.
inline void list_subsets(std::vector<u64>& out, u64 mask, u32 r) {
    out.clear();
    if (r == 1) {  // the members one by one, lowest first: the walk's order, without its steps
        for (; mask; mask &= mask - 1) out.push_back(mask & (~mask + 1));
        return;
    }
    for (SubsetWalk w(mask, r); w.valid(); w.next()) out.push_back(w.value());
}

}  // namespace korvex
