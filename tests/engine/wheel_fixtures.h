// Small wheels and a brute-force coverage count for the engine's pass tests.
#pragma once

#include <bit>
#include <vector>

#include "engine/primitives.h"

namespace korvex::fixtures {

// Every game of k numbers out of v (v < 64), in colex order.
inline std::vector<GameMask> all_games(u32 v, u32 k) {
    std::vector<GameMask> games;
    for (u64 g = (u64{1} << k) - 1; g < (u64{1} << v); g = next_combination(g)) games.push_back(g);
    return games;
}

// n random games of k numbers below v; repeats are possible.
inline std::vector<GameMask> random_wheel(const ParamsDto& p, std::size_t n, u64 seed) {
    SplitMix64 rng{seed};
    std::vector<GameMask> games;
    for (std::size_t i = 0; i < n; ++i) games.push_back(random_game(rng, p.v, p.k));
    return games;
}

// Formations (m-subsets of v < 64 numbers) that no game meets in t numbers or more.
inline u64 brute_uncovered(const ParamsDto& p, const std::vector<GameMask>& games) {
    u64 uncovered = 0;
    for (u64 f = (u64{1} << p.m) - 1; f < (u64{1} << p.v); f = next_combination(f)) {
        bool covered = false;
        for (GameMask g : games)
            if (static_cast<u32>(std::popcount(g & f)) >= p.t) {
                covered = true;
                break;
            }
        uncovered += !covered;
    }
    return uncovered;
}

}  // namespace korvex::fixtures
