// The rule reduction: removes games that cover nothing alone and moves numbers of games
// while every formation stays covered, until its tries run out.
#include <algorithm>

#include "engine/detail/best_record.h"
#include "engine/detail/outside_rows.h"
#include "engine/detail/shared_changes.h"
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

// targets narrowed by the formations of the rows from member Level on (1-based), the
// members before it summed into partial and joined into chosen. Without branches in the
// innermost row, so that its reads of the bits overlap. The targets are the intersection
// of the b of the formations the game covers alone, so the order of the rows does not
// change them, only how soon an empty intersection is seen.
template <u32 Level, u32 Extra>
GameMask narrow_by_rows(const OutsideRows& rows, const u64* alone, u32 from, u64 partial,
                        GameMask chosen, GameMask targets) {
    if constexpr (Extra == 0) {
        // The formation is the part itself, inside the game.
        return bit_at(alone, partial) ? 0 : targets;
    } else if constexpr (Level == Extra) {
        const u64* at = rows.at[Level - 1].data();
        for (u32 j = from; j < rows.count; ++j) {
            // All ones when the formation is not covered alone: no branch on the bit.
            const GameMask keep = bit_at(alone, partial + at[j]) - u64{1};
            targets &= (chosen | rows.bit[j]) | keep;
        }
        return targets;
    } else {
        for (u32 j = from; j + (Extra - Level) < rows.count; ++j) {
            targets = narrow_by_rows<Level + 1, Extra>(
                rows, alone, j + 1, partial + rows.at[Level - 1][j], chosen | rows.bit[j], targets);
            if (!targets) return 0;
        }
        return targets;
    }
}

// What the formations of one t-part P of the picked game (P = c | a) leave of the
// outside numbers: the intersection of their b where the game covers P | b alone, the
// outside numbers when there is none, 0 once it is empty. The targets of a number c are
// the intersection over the parts that hold c, so each part is narrowed once per pick and
// shared by the t numbers it holds. Parts are known by the colex rank of their places in
// the game; a stamp per part tells whether it was narrowed in this pick.
struct PartMeets {
    static constexpr u64 kMostParts = u64{1} << 16;  // beyond, parts are narrowed each time
    bool kept = false;
    u32 pick = 0;
    std::vector<u32> stamp;
    std::vector<GameMask> meet;

    // A new pick whose game has C(k, t) = parts parts; worth is false where narrowing a part
    // costs no more than finding it again, and nothing is kept.
    void next_pick(u64 parts, bool worth) {
        kept = worth && parts <= kMostParts;
        if (!kept) return;
        if (stamp.size() < parts) {
            stamp.assign(parts, 0);
            meet.resize(parts);
            pick = 0;
        }
        if (++pick == 0) {  // the stamps wrapped: none of them is of this pick
            std::fill(stamp.begin(), stamp.end(), 0);
            pick = 1;
        }
    }
};

// The colex rank of part's places among the members of game.
u64 place_rank(const PascalTable& pascal, GameMask game, GameMask part) {
    u64 rank = 0;
    u32 j = 1;
    for (GameMask rest = part; rest; rest &= rest - 1, ++j)
        rank += pascal.c[std::popcount(game & ((rest & (~rest + 1)) - 1))][j];
    return rank;
}

// move_targets through the row tables: for each (t - 1)-subset a of the rest of the game,
// what the part c | a leaves, stopping once no target is left.
template <u32 Extra>
GameMask targets_by_rows(Engine& e, OutsideRows& rows, PartMeets& meets, GameMask game, GameMask c,
                         GameMask outside_numbers) {
    const u64 per_part = std::max<u64>(1, e.pascal(rows.count, Extra));
    GameMask targets = outside_numbers;
    for (SubsetWalk a(game & ~c, e.params.t - 1); a.valid(); a.next()) {
        const GameMask part = c | a.value();
        if (!meets.kept) {
            rows.set_part<Extra>(e.pascal, part);
            targets = narrow_by_rows<1, Extra>(rows, e.alone_bits.data(), 0, rows.base, 0, targets);
            e.count_work(per_part);
        } else {
            const u64 place = place_rank(e.pascal, game, part);
            if (meets.stamp[place] != meets.pick) {
                rows.set_part<Extra>(e.pascal, part);
                meets.meet[place] = narrow_by_rows<1, Extra>(rows, e.alone_bits.data(), 0,
                                                             rows.base, 0, outside_numbers);
                meets.stamp[place] = meets.pick;
                e.count_work(per_part);
            }
            targets &= meets.meet[place];
        }
        if (!targets) return 0;
    }
    return targets;
}

// Every part of the picked game narrowed at once by the crew, before any number is tried:
// the numbers are then tried in the order of their draws, each against the meets of its
// parts, as the one-thread walk would. That walk stops narrowing once a number is seen to
// have no target, but most picks try every number, and the crew shares the whole search.
template <u32 Extra>
void narrow_every_part(Engine& e, const OutsideRows& rows, PartMeets& meets, GameMask game,
                       GameMask outside_numbers) {
    const u32 t = e.params.t;
    const u64 parts = e.pascal(e.params.k, t);
    e.count_work(std::max<u64>(1, e.pascal(rows.count, Extra)) * parts);
    // Runs of consecutive parts, a few per thread: each thread copies the rows once per
    // run and writes its own stretch of the meets, not every other entry of a cache line.
    const u64 run_length = std::max<u64>(1, parts / (u64{e.crew->size()} * 4));
    auto task = [&](u32 index) {
        OutsideRows own = rows;
        const u64 end = std::min(parts, (index + 1) * run_length);
        for (u64 place = index * run_length; place < end; ++place) {
            own.set_part<Extra>(e.pascal,
                                deposit_bits(unrank_combination(e.pascal, place, t), game));
            meets.meet[place] =
                narrow_by_rows<1, Extra>(own, e.alone_bits.data(), 0, own.base, 0, outside_numbers);
            meets.stamp[place] = meets.pick;
        }
    };
    e.crew->run(static_cast<u32>((parts + run_length - 1) / run_length), task);
}

}  // namespace

bool Engine::reduce(SharedRun& run, const RunTuning& tuning) {
    const u32 k = params.k;
    const u32 t = params.t;
    const u32 m = params.m;

    candidate_mode = true;
    keep_alone_bits();
    // The bits and the update crew live as long as this stage, however it ends.
    struct StageEnd {
        Engine& e;
        ~StageEnd() {
            e.drop_alone_bits();
            e.crew.reset();
        }
    } stage_end{*this};
    for (u32 s = 0; s < games.size(); ++s)
        if (active[s] && unique[s] == 0) candidates.push_back(s);
    u64 tries = 0;
    u64 idle = 0;
    // The outside subsets depend only on the picked game, so they are listed once per pick
    // into storage that lives for the whole reduction.
    std::vector<u64> outside;
    BestRecorder recorder(*this);
    // Targets for number c of the picked game: the outside numbers that lie in every
    // formation the game covers alone through c, so that moving c there loses none.
    GameMask game = 0;
    GameMask outside_numbers = 0;
    OutsideRows rows;
    PartMeets meets;
    // The formations of all the parts of a game, read when the crew narrows them at once.
    const u64 pick_formations = pascal(k, t) * pascal(params.v - k, m - t);
    auto move_targets = [&](GameMask c) -> GameMask {
        // Fewer than m - t numbers outside: no formation meets the game in exactly t numbers.
        if (rows.count < m - t) return outside_numbers;
        return with_row_extra(m - t, [&](auto extra) -> GameMask {
            if constexpr (extra <= kRowExtra) {
                return targets_by_rows<extra>(*this, rows, meets, game, c, outside_numbers);
            } else {
                GameMask targets = outside_numbers;
                for (SubsetWalk a(game & ~c, t - 1); a.valid(); a.next()) {
                    for (std::size_t from = 0; from < outside.size(); from += kReducePiece) {
                        const std::size_t to = std::min(outside.size(), from + kReducePiece);
                        for (std::size_t j = from; j < to; ++j) {
                            const FormationMask v = c | a.value() | outside[j];
                            if (!covered_alone(rank_combination(pascal, v))) continue;
                            targets &= v;
                            if (!targets) {
                                count_work(j + 1 - from);
                                return 0;
                            }
                        }
                        count_work(to - from);
                    }
                }
                return targets;
            }
        });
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
            // With m = t every formation lies inside the game: no outside row is read.
            if (m > t) rows.set_outside(outside_numbers);
            // With m = t a part is one formation: ranking it costs what finding it again would.
            meets.next_pick(pascal(k, t), m > t);
            const CrewCall pick_call =
                meets.kept ? crew_call(*this, pick_formations, ChangeKind::Pick) : CrewCall{};
            if (pick_call.shared)
                with_row_extra(m - t, [&](auto extra) {
                    if constexpr (extra <= kRowExtra)
                        narrow_every_part<extra>(*this, rows, meets, game, outside_numbers);
                });
            if (m - t > kRowExtra) {
                list_subsets(outside, outside_numbers, m - t);
                count_work(outside.size());
            }

            for (GameMask untried = game;;) {
                if (untried == 0) {
                    crew_timed(*this, pick_call);
                    ++idle;
                    break;
                }
                const GameMask c = rng.pick_bit(untried);
                ++moves;
                const GameMask targets = move_targets(c);
                untried &= ~c;
                if (targets) {
                    crew_timed(*this, pick_call);
                    recorder.touched(s);
                    move_number(s, c, rng.pick_bit(targets), true);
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
