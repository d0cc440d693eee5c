// The reduction records a smaller complete wheel after nearly every removal; sorting the
// whole wheel each time would cost more than the reduction itself on large wheels. The
// recorder keeps the games of the last record slot by slot and brings the engine's
// best_wheel up to date (canonical order, the same list a snapshot at the record gives)
// only when someone is about to read it, by merging in what changed since it was sorted.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace korvex {

struct BestRecorder {
    std::vector<GameMask> recorded;  // per slot: its game at the last record, 0 when free
    std::vector<u32> changed;        // slots touched since the last record
    std::vector<u8> is_changed;
    std::vector<GameMask> left;     // games that left the wheel between sorts
    std::vector<GameMask> entered;  // games that entered it
    bool sort_all = true;           // best_wheel does not yet follow `recorded`
    bool unsettled = false;         // a record is not yet in best_wheel

    // Starts from the engine's current games.
    explicit BestRecorder(const Engine& e);

    // Before or after the game of a slot moves a number or is removed.
    void touched(u32 slot) {
        if (is_changed[slot]) return;
        is_changed[slot] = 1;
        changed.push_back(slot);
    }

    // best = count; the current games become the best wheel.
    void record(Engine& e);

    // best_wheel = the games of the last record, in canonical order.
    void settle(Engine& e);
};

}  // namespace korvex
