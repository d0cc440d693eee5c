// The rule reduction: removes games that cover nothing alone and moves numbers of games
// while every formation stays covered, until its tries run out.
#include "engine/engine.h"
#include "engine/run.h"
#include "engine/stride.h"

namespace korvex {
namespace {

constexpr u64 kReduceStride = 256;

// tries > factor × count × k, without overflow.
bool tries_used_up(u64 tries, u64 factor, u64 count, u32 k) {
    u128 per_number = static_cast<u128>(factor) * count;
    if (per_number > kU64Max) return false;  // times k >= 1 is beyond any tries count
    return static_cast<u128>(tries) > per_number * k;
}

}  // namespace

bool Engine::reduce(SharedRun& run, const RunTuning& tuning) {
    const u32 k = params.k;
    const u32 t = params.t;
    const u32 m = params.m;

    candidate_mode = true;
    for (u32 s = 0; s < games.size(); ++s)
        if (active[s] && unique[s] == 0) candidates.push_back(s);
    u64 tries = 0;
    u64 idle = 0;
    // The outside subsets depend only on the picked game, so they are listed once per pick
    // into storage that lives for the whole reduction.
    std::vector<u64> outside;

    for (;;) {
        while (!candidates.empty()) {
            u32 s = candidates.back();
            candidates.pop_back();
            if (!active[s] || unique[s] != 0) continue;
            remove_game(s);
            tries = idle = 0;
        }

        if (uncovered_list.empty() && count < best) {
            best = count;
            best_wheel = snapshot_sorted();
        }

        if (tries_used_up(tries, tuning.reduce_factor, count, k) || count == 0 ||
            static_cast<u128>(idle) > static_cast<u128>(count) * 4 + 16) {
            candidate_mode = false;
            candidates.clear();
            publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
            return true;
        }

        const u32 s = random_active_slot(rng, active);
        const GameMask game = games[s];
        const GameMask outside_numbers = full_mask & ~game;
        list_subsets(outside, outside_numbers, m - t);

        for (GameMask untried = game;;) {
            if (untried == 0) {
                ++idle;
                break;
            }
            const GameMask c = rng.pick_bit(untried);
            ++moves;
            // Targets: outside numbers that lie in every formation this game covers alone
            // through c, so that moving c there loses none of them.
            GameMask targets = outside_numbers;
            if (!outside.empty()) {
                for (SubsetWalk a(game & ~c, t - 1); targets && a.valid(); a.next()) {
                    for (u64 b : outside) {
                        const FormationMask v = c | a.value() | b;
                        if (cover[rank_combination(pascal, v)] != 1) continue;
                        targets &= v;
                        if (!targets) break;
                    }
                }
            }
            untried &= ~c;
            if (targets) {
                move_number(s, c, rng.pick_bit(targets));
                idle = 0;
                break;
            }
        }

        ++tries;
        ++iterations;
        if (iterations % kReduceStride == 0) {
            publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
            if (run.stop_requested.load(std::memory_order_relaxed)) return false;
            if (time_limit_reached(start, tuning)) return false;
        }
    }
}

}  // namespace korvex
