// One run's engine: the current games and, for every formation, the games covering it,
// kept exact game by game and number by number. Lives on one thread.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "engine/covered_walk.h"
#include "engine/primitives.h"
#include "engine/run_status.h"
#include "engine/subset_walk.h"

namespace korvex {

struct RunTuning;

inline constexpr u32 kNotListed = 0xFFFFFFFF;

struct Engine {
    PascalTable pascal;
    std::vector<GameMask> games;
    std::vector<u8> active;
    std::vector<u32> free_slots;
    std::vector<u16> cover;
    std::vector<u32> cover_xor;
    std::vector<u32> unique;
    std::vector<u32> uncovered_list;
    std::vector<u32> uncovered_pos;
    std::vector<u32> candidates;
    std::vector<GameMask> best_wheel;
    Clock::time_point start;
    ParamsDto params;
    GameMask full_mask = 0;
    u64 count = 0;
    SplitMix64 rng;
    u64 moves = 0;
    u64 moved = 0;
    u64 deleted = 0;
    u64 max_total = 0;
    u64 best = kU64Max;
    u64 iterations = 0;
    bool candidate_mode = false;
    // Pass workers of the load and the validation; 0 means the processor count.
    unsigned pass_workers = 0;

    Engine(const ParamsDto& params, u64 seed);

    std::vector<FormationMask> covered_formations(GameMask game) const;
    // The formations of covered_formations, in the same order, without building the list.
    template <class Fn>
    void for_each_covered_formation(GameMask game, Fn&& fn) const {
        walk_covered_formations(params, full_mask, game, std::forward<Fn>(fn));
    }
    void add_game(GameMask game);
    void remove_game(u32 slot);
    void move_number(u32 slot, GameMask out, GameMask in);
    void bump_cover(u32 formation, u32 slot);
    void drop_cover(u32 formation, u32 slot);
    void publish_status(SharedRun& run, Phase phase, double temperature, u64 target, u64 way);
    std::vector<GameMask> snapshot_sorted() const;

    void load(std::span<const GameMask> wheel);
    bool reduce(SharedRun& run, const RunTuning& tuning);
    bool anneal(SharedRun& run, const RunTuning& tuning);
    void finish(SharedRun& run, Phase final_phase);
};

// Descending by the bit-reversed mask: ascending lexicographic order of the number lists.
void sort_canonical(std::vector<GameMask>& wheel);

}  // namespace korvex
