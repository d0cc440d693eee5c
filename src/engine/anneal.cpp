// Simulated annealing towards smaller complete wheels: the wheel size is held per stage,
// numbers move one at a time, steered by an uncovered formation.
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/insert_rank.h"
#include "engine/run.h"
#include "engine/stride.h"

namespace korvex {
namespace {

constexpr u64 kAnnealStride = 2048;

// The change of uncovered formations when game number o moves to i, with the shared
// parts ranked once per subset of the game.
template <u32 Extra>
std::int64_t delta_by_parts(const Engine& e, InsertRank& lose, InsertRank& gain,
                            const std::vector<u64>& inside, const std::vector<u64>& outside,
                            GameMask o, GameMask i) {
    static_assert(Extra <= InsertRank::kMaxExtra);
    std::int64_t delta = 0;
    for (u64 a : inside) {
        lose.set(e.pascal, o | a, Extra);
        gain.set(e.pascal, i | a, Extra);
        for (u64 b : outside) {
            delta += e.cover[lose.rank<Extra>(b)] == 1;
            delta -= e.cover[gain.rank<Extra>(b)] == 0;
        }
    }
    return delta;
}

}  // namespace

bool Engine::anneal(SharedRun& run, const RunTuning& tuning) {
    const u32 t = params.t;
    const u32 m = params.m;
    const u32 round_limit = tuning.has_limit() ? 0xFFFFFFFFu : 3;
    const bool steered = m > t;

    auto record_if_smaller = [this] {
        if (uncovered_list.empty() && count < best) {
            best = count;
            best_wheel = snapshot_sorted();
        }
    };

    record_if_smaller();
    // An empty wheel has no game to move; there is nothing to anneal.
    if (count == 0 && !uncovered_list.empty()) return true;

    // Storage of the subset lists of one attempt, reused by every attempt.
    std::vector<u64> inside;
    std::vector<u64> outside;
    InsertRank lose;
    InsertRank gain;
    // The formations that only this game covers and the move would uncover, minus the
    // uncovered ones it would cover.
    auto move_delta = [&](const std::vector<u64>& inside, const std::vector<u64>& outside,
                          GameMask o, GameMask i) -> std::int64_t {
        switch (m - t) {
            case 0:
                return delta_by_parts<0>(*this, lose, gain, inside, outside, o, i);
            case 1:
                return delta_by_parts<1>(*this, lose, gain, inside, outside, o, i);
            case 2:
                return delta_by_parts<2>(*this, lose, gain, inside, outside, o, i);
            case 3:
                return delta_by_parts<3>(*this, lose, gain, inside, outside, o, i);
            default:
                break;
        }
        std::int64_t delta = 0;
        for (u64 a : inside) {
            for (u64 b : outside) {
                delta += cover[rank_combination(pascal, o | a | b)] == 1;
                delta -= cover[rank_combination(pascal, i | a | b)] == 0;
            }
        }
        return delta;
    };
    bool complete = uncovered_list.empty();

    for (;;) {
        if (complete) {
            record_if_smaller();
            if (count < 2) return true;
            u32 victim = 0;
            u64 least = kU64Max;
            for (u32 s = 0; s < games.size(); ++s) {
                if (active[s] && unique[s] < least) {
                    least = unique[s];
                    victim = s;
                }
            }
            remove_game(victim);
            candidates.clear();
        }

        // A stage: the wheel size stays at target until the wheel is complete.
        const u64 target = count;
        u32 rounds = 0;
        complete = false;
        while (!complete) {
            if (rounds >= round_limit) return true;
            ++rounds;
            double temperature = tuning.t0;
            u64 attempts = 0;
            for (;;) {
                if (uncovered_list.empty()) {
                    complete = true;
                    break;
                }
                if (attempts >= tuning.budget) break;

                const u32 f = uncovered_list[rng.below(uncovered_list.size())];
                const FormationMask formation = unrank_combination(pascal, f, m);

                u32 s = 0;
                if (steered && rng.chance_7_in_8()) {
                    // The game sharing the most numbers with the formation; ties by
                    // reservoir sampling, an overlap of 0 counting as a tie.
                    int largest = 0;
                    u64 ties = 0;
                    const u32 slots = static_cast<u32>(games.size());
                    for (u32 slot = 0; slot < slots; ++slot) {
                        if (!active[slot]) continue;
                        const int overlap = popcount(games[slot] & formation);
                        if (overlap > largest) {
                            largest = overlap;
                            ties = 1;
                            s = slot;
                        } else if (overlap == largest) {
                            ++ties;
                            if (rng.below(ties) == 0) s = slot;
                        }
                    }
                } else {
                    s = random_active_slot(rng, active);
                }

                ++attempts;
                ++moves;
                const GameMask game = games[s];
                const GameMask out_numbers = game & ~formation;
                const GameMask in_numbers = formation & ~game;
                if (!out_numbers || !in_numbers) continue;
                const GameMask o = rng.pick_bit(out_numbers);
                const GameMask i = rng.pick_bit(in_numbers);

                list_subsets(inside, game & ~o, t - 1);
                list_subsets(outside, full_mask & ~(game | i), m - t);
                bool accept = true;
                if (!inside.empty() && !outside.empty()) {
                    const std::int64_t delta = move_delta(inside, outside, o, i);
                    if (delta > 0) {
                        const double u = rng.unit_real();
                        accept = std::exp(-static_cast<double>(delta) / temperature) > u;
                    }
                }
                if (accept) move_number(s, o, i);

                temperature *= tuning.cooling;
                ++iterations;
                if (iterations % kAnnealStride == 0) {
                    publish_status(run, Phase::Annealing, temperature, target, 0);
                    if (run.stop_requested.load(std::memory_order_relaxed)) return false;
                    if (time_limit_reached(start, tuning)) return false;
                }
            }
        }
    }
}

}  // namespace korvex
