// The rule reduction: removes games that cover nothing alone and moves numbers of games
// while every formation stays covered, until its tries run out.
#include <algorithm>

#include "engine/detail/best_record.h"
#include "engine/detail/insert_rank.h"
#include "engine/detail/time_limit.h"
#include "engine/engine.h"
#include "engine/run.h"

namespace korvex {
namespace {

constexpr u64 kReduceStride = 256;

// tries > factor × count × k, without overflow.
bool tries_used_up(u64 tries, u64 factor, u64 count, u32 k) {
    u128 per_number = static_cast<u128>(factor) * count;
    if (per_number > kU64Max) return false;  // times k >= 1 is beyond any tries count
    return static_cast<u128>(tries) > per_number * k;
}

// Ranks between two counts of the work: long lists of outside subsets are walked in
// pieces, so that a stop is seen within one piece.
constexpr std::size_t kReducePiece = 4096;

// move_targets with the formations ranked through their shared part c | a.
template <u32 Extra>
GameMask targets_by_parts(Engine& e, InsertRank& ranks, GameMask game, GameMask c, GameMask targets,
                          const std::vector<u64>& outside) {
    for (SubsetWalk a(game & ~c, e.params.t - 1); a.valid(); a.next()) {
        ranks.set(e.pascal, c | a.value(), Extra);
        for (std::size_t from = 0; from < outside.size(); from += kReducePiece) {
            const std::size_t to = std::min(outside.size(), from + kReducePiece);
            for (std::size_t j = from; j < to; ++j) {
                const u64 b = outside[j];
                if (e.cover[ranks.rank<Extra>(b)] != 1) continue;
                targets &= b;  // c and a lie in the game, outside the targets
                if (!targets) {
                    e.count_work(j + 1 - from);
                    return 0;
                }
            }
            e.count_work(to - from);
        }
    }
    return targets;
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
    BestRecorder recorder(*this);
    InsertRank ranks;
    // Targets for number c of the picked game: the outside numbers that lie in every
    // formation the game covers alone through c, so that moving c there loses none.
    GameMask game = 0;
    GameMask outside_numbers = 0;
    auto move_targets = [&](GameMask c) -> GameMask {
        if (outside.empty()) return outside_numbers;
        switch (m - t) {
            case 0:
                return targets_by_parts<0>(*this, ranks, game, c, outside_numbers, outside);
            case 1:
                return targets_by_parts<1>(*this, ranks, game, c, outside_numbers, outside);
            case 2:
                return targets_by_parts<2>(*this, ranks, game, c, outside_numbers, outside);
            case 3:
                return targets_by_parts<3>(*this, ranks, game, c, outside_numbers, outside);
            default:
                break;
        }
        GameMask targets = outside_numbers;
        for (SubsetWalk a(game & ~c, t - 1); a.valid(); a.next()) {
            for (u64 b : outside) {
                count_work(1);
                const FormationMask v = c | a.value() | b;
                if (cover[rank_combination(pascal, v)] != 1) continue;
                targets &= v;
                if (!targets) return 0;
            }
        }
        return targets;
    };

    watch = {&run, &tuning};
    try {
        for (;;) {
            while (!candidates.empty()) {
                u32 s = candidates.back();
                candidates.pop_back();
                if (!active[s] || unique[s] != 0) continue;
                recorder.touched(s);
                remove_game(s);
                tries = idle = 0;
            }

            // Every smaller complete wheel becomes the best; its sorted copy is made when read.
            if (uncovered_list.empty() && count < best) recorder.record(*this);

            if (tries_used_up(tries, tuning.reduce_factor, count, k) || count == 0 ||
                static_cast<u128>(idle) > static_cast<u128>(count) * 4 + 16) {
                candidate_mode = false;
                candidates.clear();
                recorder.settle(*this);
                publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
                return true;
            }

            const u32 s = random_active_slot(rng, active);
            game = games[s];
            outside_numbers = full_mask & ~game;
            list_subsets(outside, outside_numbers, m - t);
            count_work(outside.size());

            for (GameMask untried = game;;) {
                if (untried == 0) {
                    ++idle;
                    break;
                }
                const GameMask c = rng.pick_bit(untried);
                ++moves;
                const GameMask targets = move_targets(c);
                untried &= ~c;
                if (targets) {
                    recorder.touched(s);
                    move_number(s, c, rng.pick_bit(targets));
                    idle = 0;
                    break;
                }
            }

            ++tries;
            ++iterations;
            if (iterations % kReduceStride == 0) {
                recorder.settle(*this);
                publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
                if (run.stop_requested.load(std::memory_order_relaxed)) return false;
                if (time_limit_reached(start, tuning)) return false;
            }
        }
    } catch (const StageCut&) {
        // As at a stride: the best wheel so far is published and the stage ends. A removal
        // finished before the cut may have left a smaller complete wheel not yet recorded;
        // the games are those from before any change the cut broke off.
        if (uncovered_count() == 0 && count < best) recorder.record(*this);
        recorder.settle(*this);
        publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
        return false;
    }
}

}  // namespace korvex
