// One run's engine: the current games and, for every formation, the games covering it,
// kept exact game by game and number by number. Lives on one thread, which may share
// large changes with the engine's update crew (shared_changes.h).
#pragma once

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/detail/covered_walk.h"
#include "engine/primitives.h"
#include "engine/run_status.h"
#include "engine/share_judge.h"
#include "engine/subset_walk.h"
#include "engine/update_crew.h"

namespace korvex {

struct RunTuning;

inline constexpr u32 kNotListed = 0xFFFFFFFF;
// The most formations an engine takes (the parameter check allows 120,000,000).
inline constexpr u64 kFormationLimit = u64{1} << 31;

// Ranks computed plus formations updated between two looks at the stop flag and the time
// limit inside a stage: a few milliseconds of work on any parameters.
inline constexpr u64 kWorkStride = u64{1} << 20;

// When the counters are far larger than the caches, each formation's counters are
// fetched kLookahead formations ahead of its update, so that several memory reads are in
// flight at once. The updates themselves still happen in the walk's order.
inline constexpr std::size_t kPrefetchFrom = std::size_t{1} << 18;  // formations
inline constexpr u32 kLookahead = 16;

// Where a running stage looks for a stop: the run's flag, and the time limit when tuning is
// set (the construction answers only the flag).
struct StageWatch {
    SharedRun* run = nullptr;
    const RunTuning* tuning = nullptr;
};

// Thrown from deep inside a stage's work when a stop or the limit is seen between two
// strides; the stage catches it and returns as at a stride.
struct StageCut {};

// Whether formation f's bit is set in a bit list such as Engine::alone_bits.
inline bool bit_at(const u64* bits, u64 f) {
    return (bits[f >> 6] >> (f & 63)) & 1;
}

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
    // The run clock: the engine's creation. Elapsed time and the time limit count from here in
    // every path, the load of a given wheel and the construction included.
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
    // Bit f set when cover[f] is 1, kept only while alone_kept is on (the reduction): its
    // search for a move's targets asks only that of a formation, and the bits of all
    // formations fit in a cache where the counters do not.
    std::vector<u64> alone_bits;
    bool alone_kept = false;
    // Pass workers of the load and the validation, and the update crew's size; 0 means
    // the processor count.
    unsigned pass_workers = 0;
    // Threads that share the large changes of the construction and the reduction
    // (shared_changes.h); made at the first such change, dropped when the reduction ends.
    std::unique_ptr<UpdateCrew> crew;
    u64 crew_from = kCrewFrom;
    // Whether sharing pays, kind by kind, from the changes' own times (with the default
    // crew_from only).
    ShareJudge judge;
    // Work done so far; at next_look the stop flag and the limit of `watch` are looked at.
    u64 work = 0;
    u64 next_look = kWorkStride;
    // Work between two looks; the construction looks more often (see run.cpp).
    u64 look_stride = kWorkStride;
    StageWatch watch;
    // Set when a stop or the limit cut an add, a removal or a move short: the counters are
    // then half updated and only the final validation reads the engine again. The games
    // are those from before the cut change, and uncovered_at_cut is their uncovered count.
    bool cut_mid_change = false;
    u64 uncovered_at_cut = 0;
    // Off while the construction adds its games: no formation leaves the uncovered list
    // in any order that matters (the walk ends with every formation covered), so the list
    // and the positions are not kept and only their number is (unlisted_uncovered).
    bool list_uncovered = true;
    u64 unlisted_uncovered = 0;
    // The time of the last publish (the engine's creation before the first); a look at the
    // watch publish_every or more after it sets publish_due, and the annealing then
    // publishes between two attempts, never inside a change.
    Clock::time_point last_publish;
    bool publish_due = false;
    Duration publish_every = kPublishEvery;

    // With stop given, a stop seen while the per-formation lists are filled leaves the
    // engine cut (cut_mid_change) before its first game.
    Engine(const ParamsDto& params, u64 seed, const std::atomic<bool>* stop = nullptr);

    std::vector<FormationMask> covered_formations(GameMask game) const;
    // The formations of covered_formations, in the same order, without building the list.
    template <class Fn>
    void for_each_covered_formation(GameMask game, Fn&& fn) const {
        walk_covered_formations(params, full_mask, game, std::forward<Fn>(fn));
    }
    void add_game(GameMask game);
    void remove_game(u32 slot);
    // uncovers_none: the caller knows that every formation the game loses stays covered.
    void move_number(u32 slot, GameMask out, GameMask in, bool uncovers_none = false);
    void bump_cover(u32 formation, u32 slot);
    void drop_cover(u32 formation, u32 slot);
    void publish_status(SharedRun& run, Phase phase, double temperature, u64 target, u64 way);
    std::vector<GameMask> snapshot_sorted() const;
    // The uncovered formations of the current games, also after a cut change.
    u64 uncovered_count() const { return cut_mid_change ? uncovered_at_cut : uncovered_now(); }
    u64 uncovered_now() const {
        return list_uncovered ? uncovered_list.size() : unlisted_uncovered;
    }
    // Stops keeping the uncovered list, and lists the uncovered formations again (in
    // ascending order) with their positions.
    void unlist_uncovered();
    // Builds the bits of alone_bits from the counters and keeps them from now on; the
    // second drops them.
    void keep_alone_bits();
    void drop_alone_bits();
    bool covered_alone(u64 f) const { return bit_at(alone_bits.data(), f); }
    void relist_uncovered();
    // Counts work; throws StageCut when a look at the watch finds a stop or the limit.
    void count_work(u64 units) {
        work += units;
        if (work >= next_look) look_at_watch();
    }
    void look_at_watch();
    void mark_cut(u64 uncovered_before) {
        cut_mid_change = true;
        uncovered_at_cut = uncovered_before;
    }

    void load(std::span<const GameMask> wheel);
    bool reduce(SharedRun& run, const RunTuning& tuning);
    bool anneal(SharedRun& run, const RunTuning& tuning);
    void finish(SharedRun& run, Phase final_phase);
};

// Descending by the bit-reversed mask: ascending lexicographic order of the number lists.
void sort_canonical(std::vector<GameMask>& wheel);

}  // namespace korvex
