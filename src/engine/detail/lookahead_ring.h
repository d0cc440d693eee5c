// The last kLookahead formations handed to an update, held back so that their counters,
// fetched when they were handed over, have arrived by the time they are updated. The
// updates still happen one at a time, in the order the formations were handed over.
#pragma once

#include "engine/engine.h"

namespace korvex {

template <class Entry, class Apply>
struct LookaheadRing {
    Apply& apply;
    Entry ring[kLookahead] = {};
    u32 size = 0;
    u32 head = 0;  // the next free place; the oldest entry is size places before it

    // The caller has asked for entry's counters already.
    void push(Entry entry) {
        if (size == kLookahead)
            apply(ring[head]);
        else
            ++size;
        ring[head] = entry;
        head = (head + 1) % kLookahead;
    }
    void drain() {
        for (u32 i = (head + kLookahead - size) % kLookahead; size > 0; --size) {
            apply(ring[i]);
            i = (i + 1) % kLookahead;
        }
    }
};

}  // namespace korvex
