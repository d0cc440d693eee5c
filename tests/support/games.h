// Games written as the numbers a person reads, for the tests of every component.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/types.h"

namespace korvex::fixtures {

// The game holding the given numbers, counted from 1.
inline GameMask game(std::initializer_list<u32> numbers) {
    GameMask mask = 0;
    for (u32 n : numbers) mask |= GameMask{1} << (n - 1);
    return mask;
}

// Four shifted partitions of 1..40 into games of six: they cover every formation of
// 40/6/1/8, and one worker takes long enough over its 77 million formations that a
// cancel lands mid-way.
inline std::vector<GameMask> shifted_partitions_of_40() {
    std::vector<GameMask> games;
    for (u32 shift = 0; shift < 4; ++shift) {
        for (u32 i = 0; i < 7; ++i) {
            GameMask g = 0;
            for (u32 j = 0; j < 6; ++j) g |= GameMask{1} << ((6 * i + shift + j) % 40);
            games.push_back(g);
        }
    }
    return games;
}

}  // namespace korvex::fixtures
