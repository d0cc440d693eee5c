// Simulated annealing towards smaller complete wheels: the wheel size is held per stage,
// numbers move one at a time, steered by an uncovered formation.
//
// Nearly every attempt is rejected, so the attempt is built to reject cheaply while making
// exactly the draws, and reaching exactly the decisions, of the plain rule: count the
// losses first and stop as soon as no count of gains can save the move; remember the
// change of a move until the wheel changes; keep the numbers of the uncovered formations
// drawn recently. Moves that touch few formations are counted whole instead, and their
// changes remembered only while the wheel changes seldom.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/detail/insert_rank.h"
#include "engine/detail/steer_columns.h"
#include "engine/detail/time_limit.h"
#include "engine/engine.h"
#include "engine/run.h"

namespace korvex {
namespace {

using i64 = std::int64_t;

constexpr u64 kAnnealStride = 2048;
// Ranks between two counts of the work: long lists of outside subsets are walked in
// pieces, so that a stop is seen within one piece.
constexpr std::size_t kAnnealPiece = 4096;
constexpr i64 kI64Max = INT64_MAX;

// The early rejection relies on exp(-d / T) not growing with d, for whole d, as computed.
// -d / T falls with d for T > 0 (division is correctly rounded, so monotone), and glibc's
// exp errs by less than one unit in the last place; from d to d + 1 the exact value falls
// by the factor e^(1/T), which for T up to 2^20 is more than a million units, so the
// computed values fall too (or both are 0). The program's tunings start every round at
// t0 = 1 and cool by a factor below 1; any other temperature takes the plain path.
constexpr double kEarlyMaxTemperature = 1048576.0;

// -ln u for 0 < u < 1, within a few millionths: ln u = e ln 2 + ln f with u = f 2^e,
// 1 <= f < 2, and ln f = 2 atanh((f - 1) / (f + 1)) by five terms of its series. It sizes
// the early rejection's count only; the decision itself is always made through exp.
double minus_log_estimate(double u) {
    const u64 bits = std::bit_cast<u64>(u);
    const int power = static_cast<int>(bits >> 52) - 1023;
    const double f = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    const double s = (f - 1.0) / (f + 1.0);
    const double s2 = s * s;
    const double series =
        s * (2.0 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9)))));
    return -(power * 0.6931471805599453 + series);
}

// A move touches at most C(k - 1, t - 1) C(v - k - 1, m - t) formations a side (those it
// may uncover and those it may cover). Up to this many, counting both sides whole in one
// pass costs less than the early rejection's bookkeeping: measured on 49/6/3/3, 14/6/4/4
// and 16/5/3/3 (10 and 6 a side), against 15/6/4/5 and 20/6/4/6 (80 and 780), where the
// early rejection wins.
constexpr u64 kWholeCountMost = 32;

u64 formations_a_side(const ParamsDto& p, const PascalTable& pascal) {
    const u64 kept = pascal(p.k - 1, p.t - 1);
    const u64 outside = pascal(p.v - p.k - 1, p.m - p.t);
    return kept > kWholeCountMost || outside > kWholeCountMost ? kU64Max : kept * outside;
}

// Storage for the numbers outside when m - t is 1, reused by every count.
struct SingleOutside {
    std::vector<const u64*> rows;
    std::vector<u64> below;
};

// Counts, over every a of the (t - 1)-subsets of kept and b of outside, the formations
// x | a | b whose cover equals `wanted`, adding them to `found`; stops early (true) once
// `found` reaches `enough`, and then holds exactly `enough`: the count up to `enough` is
// the same in any order and at any grain, so the check is made every few formations.
template <u32 Extra, u16 Wanted>
bool count_formations(Engine& e, InsertRank& ranks, SingleOutside& single, GameMask kept,
                      const std::vector<u64>& outside, GameMask x, i64& found, i64 enough) {
    constexpr std::size_t kBlock = 8;  // formations between two looks at `enough`
    const u16* cover = e.cover.data();
    const u64* out = outside.data();
    i64 seen = found;
    if constexpr (Extra == 1) {
        // One number b outside: the rank is base + step[q] + C(b, q + 1), q the members of
        // x | a below b; b's mask of lower numbers and row of the table are set up once.
        const std::size_t size = outside.size();
        if (single.rows.size() < size) {
            single.rows.resize(size);
            single.below.resize(size);
        }
        const u64** rows = single.rows.data();
        u64* below = single.below.data();
        for (std::size_t j = 0; j < size; ++j) {
            below[j] = out[j] - 1;
            rows[j] = &e.pascal.c[__builtin_ctzll(out[j])][1];
        }
        for (SubsetWalk a(kept, e.params.t - 1); a.valid(); a.next()) {
            // base and step of InsertRank for one number in one pass: with lo_j = C(e_j, j)
            // and hi_j = C(e_j, j + 1) over part's members e_1 < e_2 < ..., base is the sum
            // of the hi_j and step[q] that of lo_j - hi_j for j up to q (m <= 64 keeps
            // j + 1 within the table).
            const GameMask part = x | a.value();
            u64 base = 0;
            u64 step[65];
            step[0] = 0;
            u32 j = 1;
            for (GameMask rest = part; rest; rest &= rest - 1, ++j) {
                const auto& row = e.pascal.c[__builtin_ctzll(rest)];
                base += row[j + 1];
                step[j] = step[j - 1] + (row[j] - row[j + 1]);
            }
            for (std::size_t from = 0; from < size; from += kAnnealPiece) {
                const std::size_t to = std::min(size, from + kAnnealPiece);
                for (std::size_t block = from; block < to; block += kBlock) {
                    const std::size_t end = std::min(to, block + kBlock);
                    for (std::size_t j = block; j < end; ++j) {
                        const u32 q = static_cast<u32>(popcount(part & below[j]));
                        seen += cover[base + step[q] + rows[j][q]] == Wanted;
                    }
                    if (seen >= enough) {
                        found = enough;
                        e.count_work(end - from);
                        return true;
                    }
                }
                e.count_work(to - from);
            }
        }
        found = seen;
        return false;
    }
    for (SubsetWalk a(kept, e.params.t - 1); a.valid(); a.next()) {
        if constexpr (Extra < InsertRank::kPlainRank) ranks.set(e.pascal, x | a.value(), Extra);
        for (std::size_t from = 0; from < outside.size(); from += kAnnealPiece) {
            const std::size_t to = std::min(outside.size(), from + kAnnealPiece);
            for (std::size_t block = from; block < to; block += kBlock) {
                const std::size_t end = std::min(to, block + kBlock);
                for (std::size_t j = block; j < end; ++j) {
                    u64 rank;
                    if constexpr (Extra < InsertRank::kPlainRank)
                        rank = ranks.rank<Extra>(out[j]);
                    else
                        rank = rank_combination(e.pascal, x | a.value() | out[j]);
                    seen += cover[rank] == Wanted;
                }
                if (seen >= enough) {
                    found = enough;
                    e.count_work(end - from);
                    return true;
                }
            }
            e.count_work(to - from);
        }
    }
    found = seen;
    return false;
}

// The losses of moving number o out (formations only this game covers that the move
// uncovers), stopping at `enough`, and the gains of moving i in (uncovered formations it
// covers).
struct DeltaCounter {
    Engine& e;
    InsertRank ranks;
    u32 extra = 0;  // m - t
    SingleOutside single;
    // Moves that touch few formations are counted whole, in one pass.
    bool whole = false;
    InsertRank gain_ranks;
    // Whether a change counted whole is looked up and kept in the memo (see MemoWhenCold),
    // and the lookups and the changes found since the last look.
    bool remember = false;
    u64 lookups = 0;
    u64 found = 0;

    template <u16 Wanted>
    bool count(GameMask kept, const std::vector<u64>& outside, GameMask x, i64& found, i64 enough) {
        switch (extra) {
            case 0:
                return count_formations<0, Wanted>(e, ranks, single, kept, outside, x, found,
                                                   enough);
            case 1:
                return count_formations<1, Wanted>(e, ranks, single, kept, outside, x, found,
                                                   enough);
            case 2:
                return count_formations<2, Wanted>(e, ranks, single, kept, outside, x, found,
                                                   enough);
            case 3:
                return count_formations<3, Wanted>(e, ranks, single, kept, outside, x, found,
                                                   enough);
            default:
                return count_formations<InsertRank::kPlainRank, Wanted>(e, ranks, single, kept,
                                                                        outside, x, found, enough);
        }
    }
};

// The change of a move (slot, number out, number in) depends only on the counters, which
// change only when the wheel does; a move drawn again before that is looked up here.
// `value` is the exact change, or when not `exact` a lower bound of it.
// A change is at most the number of formations, below 2^31; the version is the count of
// changes of the wheel, of which the entries keep the low 32 bits: the table is cleared
// whenever the high bits move on, so an old entry never passes for a new one.
struct DeltaMemo {
    static constexpr u32 kBits = 10;  // 16 KB: stays in the first-level cache
    struct Entry {
        u64 key = kU64Max;
        u32 version = 0;
        std::int32_t value = 0;  // the change, or a lower bound of it while not exact
    };
    std::vector<Entry> entries = std::vector<Entry>(std::size_t{1} << kBits);
    std::vector<u8> exact = std::vector<u8>(std::size_t{1} << kBits);
    u64 era = 0;  // the version's high bits

    // The entry of a move: its own from the same version, or a fresh one.
    u32 at(u64 key, u64 version) {
        if ((version >> 32) != era) {
            era = version >> 32;
            std::fill(entries.begin(), entries.end(), Entry{});
        }
        const u32 at = static_cast<u32>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
        Entry& entry = entries[at];
        if (entry.key != key || entry.version != static_cast<u32>(version)) {
            entry = {key, static_cast<u32>(version), 0};
            exact[at] = 0;
        }
        return at;
    }
};

// Whether the changes counted whole are worth remembering. A remembered change serves only
// until the wheel changes, and only if the same move is drawn again before that. While the
// temperature is high many moves are taken, and on wheels of many games moves seldom come
// back, so the memo is written and hardly read (kept on through hot rounds of 14/6/4/4 it
// cost 2 % more instructions and 8 % more mispredicted branches); once the wheel changes
// seldom on a small wheel the same moves are drawn again and again, and reading their
// change back costs far less than counting it. Every window of attempts decides for the
// next one: it remembers when at most one attempt in ten changed the wheel, unless its last
// window that remembered found fewer than one change in eight that it looked up; then the
// memo rests for a while before it is tried again. The decisions, and so the run, are the
// same either way.
struct MemoWhenCold {
    static constexpr u64 kWindow = 1024;
    // Up to this many changes of the wheel in a window, the next window may remember.
    static constexpr u64 kFewChanges = kWindow / 10;
    // Windows the memo rests after a window that remembered found too few changes.
    static constexpr u32 kRest = 16;
    u64 look_at = 0;  // attempts (the engine's moves) at the next look
    u64 changes_then = 0;
    u32 resting = 0;

    // attempts: the engine's moves; changes: its moved + deleted.
    void look(u64 attempts, u64 changes, DeltaCounter& counter) {
        if (attempts < look_at) return;
        if (counter.remember && counter.found * 8 < counter.lookups) resting = kRest;
        const bool few_changes = changes - changes_then <= kFewChanges;
        counter.remember = few_changes && resting == 0;
        if (resting > 0) --resting;
        counter.lookups = 0;
        counter.found = 0;
        look_at = attempts + kWindow;
        changes_then = changes;
    }
};

// The numbers of recently drawn uncovered formations: the list is short in the annealing
// and the same formations come up again and again.
struct FormationMasks {
    static constexpr u32 kSize = 1024;
    std::array<u32, kSize> index;
    std::array<FormationMask, kSize> mask{};
    FormationMasks() { index.fill(kNotListed); }
    // Up to this many formations every one's numbers are listed once, in colex order, and
    // read from the list (8 MB at most).
    static constexpr u64 kListedMost = u64{1} << 20;
    std::vector<FormationMask> all;

    void list_all(u64 formations, u32 m) {
        all.resize(formations);
        FormationMask f = (u64{1} << m) - 1;
        for (u64 r = 0; r < formations; ++r, f = next_combination(f)) all[r] = f;
    }

    FormationMask get(const PascalTable& pascal, u32 f, u32 m) {
        if (!all.empty()) return all[f];
        const u32 at = f % kSize;
        if (index[at] != f) {
            index[at] = f;
            mask[at] = unrank_combination(pascal, f, m);
        }
        return mask[at];
    }
};

// The numbers of every uncovered formation, side by side with the engine's list, so that a
// drawn formation and the scan for a move's gains read them straight from an array. The
// list changes only with the wheel; on each change only the places whose formation differs
// are looked up again.
struct UncoveredMasks {
    std::vector<u32> index;  // the engine's list at the last refresh
    std::vector<FormationMask> mask;
    u64 version = kU64Max;
    // holding[n]: the masks holding number n, sorted out when first asked for in a version.
    std::vector<std::vector<FormationMask>> holding = std::vector<std::vector<FormationMask>>(64);
    u64 holding_version = kU64Max;

    const std::vector<FormationMask>& holding_number(GameMask number) {
        if (holding_version != version) {
            holding_version = version;
            for (auto& list : holding) list.clear();
            for (const FormationMask f : mask)
                for (FormationMask rest = f; rest; rest &= rest - 1)
                    holding[std::countr_zero(rest)].push_back(f);
        }
        return holding[std::countr_zero(number)];
    }

    void refresh(const Engine& e, FormationMasks& known, u64 now) {
        if (now == version) return;
        version = now;
        const std::vector<u32>& list = e.uncovered_list;
        index.resize(list.size(), kNotListed);
        mask.resize(list.size());
        for (std::size_t p = 0; p < list.size(); ++p) {
            if (index[p] == list[p]) continue;
            index[p] = list[p];
            mask[p] = known.get(e.pascal, list[p], e.params.m);
        }
    }
};

// The uncovered formations that moving o out of game and i in would cover: they hold i,
// not o, and exactly t - 1 numbers of the game (the other m - t lie outside it).
i64 gains_in_list(const Engine& e, UncoveredMasks& uncovered, GameMask game, GameMask o,
                  GameMask i) {
    const int shared = static_cast<int>(e.params.t) - 1;
    i64 gains = 0;
    for (const FormationMask formation : uncovered.holding_number(i))
        gains += ((formation & o) == 0) & (popcount(formation & game) == shared);
    return gains;
}

// The change of a move counted in one pass, losses and gains side by side, as the plain
// rule counts it.
template <u32 Extra>
i64 whole_delta(Engine& e, InsertRank& lose, InsertRank& gain, GameMask kept,
                const std::vector<u64>& outside, GameMask o, GameMask i) {
    const u16* cover = e.cover.data();
    // The work of the whole count, counted at once: it is a few dozen formations.
    e.count_work(2 * e.pascal(static_cast<u32>(popcount(kept)), e.params.t - 1) * outside.size());
    i64 delta = 0;
    for (SubsetWalk a(kept, e.params.t - 1); a.valid(); a.next()) {
        if constexpr (Extra == 0) {  // one formation a side: its rank is cheaper than a table
            delta += cover[rank_combination(e.pascal, o | a.value())] == 1;
            delta -= cover[rank_combination(e.pascal, i | a.value())] == 0;
            continue;
        }
        if constexpr (Extra < InsertRank::kPlainRank) {
            lose.set(e.pascal, o | a.value(), Extra);
            gain.set(e.pascal, i | a.value(), Extra);
        }
        for (const u64 b : outside) {
            if constexpr (Extra < InsertRank::kPlainRank) {
                delta += cover[lose.rank<Extra>(b)] == 1;
                delta -= cover[gain.rank<Extra>(b)] == 0;
            } else {
                delta += cover[rank_combination(e.pascal, o | a.value() | b)] == 1;
                delta -= cover[rank_combination(e.pascal, i | a.value() | b)] == 0;
            }
        }
    }
    return delta;
}

i64 count_whole_delta(Engine& e, DeltaCounter& counter, GameMask kept,
                      const std::vector<u64>& outside, GameMask o, GameMask i) {
    InsertRank& gain = counter.gain_ranks;
    switch (counter.extra) {
        case 0:
            return whole_delta<0>(e, counter.ranks, gain, kept, outside, o, i);
        case 1:
            return whole_delta<1>(e, counter.ranks, gain, kept, outside, o, i);
        case 2:
            return whole_delta<2>(e, counter.ranks, gain, kept, outside, o, i);
        case 3:
            return whole_delta<3>(e, counter.ranks, gain, kept, outside, o, i);
        default:
            return whole_delta<InsertRank::kPlainRank>(e, counter.ranks, gain, kept, outside, o, i);
    }
}

// Whether to move o out of the game in slot s and i in: accepted when the change Δ (losses
// minus gains) is at most 0, else when exp(-Δ / T) > u for a fresh draw u, which is made
// exactly when Δ > 0, as the plain rule makes it. spare: the numbers outside game and i.
bool decide_move(Engine& e, u32 s, GameMask o, GameMask i, GameMask game, GameMask spare,
                 double temperature, DeltaCounter& counter, DeltaMemo& memo,
                 UncoveredMasks& uncovered_masks, std::vector<u64>& outside) {
    const u64 key = (u64{s} << 12) | (u64(std::countr_zero(o)) << 6) | u64(std::countr_zero(i));
    if (counter.whole) {
        // While the wheel changes seldom a move's change is looked up, and kept once
        // counted; only exact changes enter the memo on this path.
        const u32 at = counter.remember ? memo.at(key, e.moved + e.deleted) : 0;
        const bool known = counter.remember && memo.exact[at];
        counter.lookups += counter.remember;
        counter.found += known;
        i64 delta = known ? memo.entries[at].value : 0;
        if (!known) {
            list_subsets(outside, spare, e.params.m - e.params.t);
            delta = count_whole_delta(e, counter, game & ~o, outside, o, i);
            // Δ <= 0 takes the move, which changes the wheel: nothing to keep.
            if (counter.remember && delta > 0) {
                memo.entries[at].value = static_cast<std::int32_t>(delta);
                memo.exact[at] = 1;
            }
        }
        if (delta <= 0) return true;
        const double u = e.rng.unit_real();
        return std::exp(-static_cast<double>(delta) / temperature) > u;
    }
    const u32 slot_in_memo = memo.at(key, e.moved + e.deleted);
    DeltaMemo::Entry& known = memo.entries[slot_in_memo];
    if (!memo.exact[slot_in_memo]) {
        // The draw the rule would make, read ahead on a copy of the generator.
        double u = 0.0;
        const bool early = temperature > 0.0 && temperature <= kEarlyMaxTemperature;
        if (early) {
            SplitMix64 ahead = e.rng;
            u = ahead.unit_real();
        }
        // With Δ >= lower > 0 the draw is certain, and exp(-Δ / T) <= exp(-lower / T).
        auto surely_rejected = [&](i64 lower) {
            return early && lower > 0 && u > 0.0 &&
                   !(std::exp(-static_cast<double>(lower) / temperature) > u);
        };
        if (surely_rejected(known.value)) {
            e.rng.unit_real();
            return false;
        }

        // The formations a move touches: t - 1 numbers of kept and m - t of spare.
        const GameMask kept = game & ~o;
        list_subsets(outside, spare, e.params.m - e.params.t);
        const u64 subsets_kept = e.pascal(static_cast<u32>(popcount(kept)), e.params.t - 1);
        const i64 pairs =
            outside.size() > static_cast<u64>(kI64Max) / std::max<u64>(subsets_kept, 1)
                ? kI64Max
                : static_cast<i64>(subsets_kept * outside.size());
        const i64 uncovered = static_cast<i64>(e.uncovered_list.size());
        // The gains are the uncovered formations holding i, not o, and t - 1 numbers of the
        // game; a short list is cheaper to scan than every formation of the move to rank.
        i64 gains = 0;
        const bool gains_known = uncovered <= pairs;
        if (gains_known) gains = gains_in_list(e, uncovered_masks, game, o, i);
        const i64 most_gains = gains_known ? gains : std::min(pairs, uncovered);
        i64 losses = 0;
        bool counted = false;
        if (early && u > 0.0) {
            // The least d with exp(-d / T) <= u is about -T ln u; once the losses exceed
            // every possible gain by that much, no count of gains saves the move.
            const double guess = std::ceil(temperature * minus_log_estimate(u));
            const i64 margin = guess < 1.0 ? 1 : guess > 1e15 ? i64{1} << 50 : i64(guess);
            if (counter.count<1>(kept, outside, o, losses, most_gains + margin)) {
                if (surely_rejected(losses - most_gains)) {
                    known.value =
                        static_cast<std::int32_t>(std::max<i64>(known.value, losses - most_gains));
                    e.rng.unit_real();
                    return false;
                }
                losses = 0;  // the guess fell just short: count them all
            } else {
                counted = true;
            }
        }
        if (!counted) counter.count<1>(kept, outside, o, losses, kI64Max);
        // Gains up to the losses: from there on Δ <= 0 and the move is taken without a
        // draw, which changes the wheel, so the exact figure is never needed again.
        if (losses <= gains) return true;
        if (!gains_known && counter.count<0>(kept, outside, i, gains, losses)) return true;
        known.value = static_cast<std::int32_t>(losses - gains);
        memo.exact[slot_in_memo] = 1;
    }
    const i64 delta = known.value;
    if (delta <= 0) return true;
    const double u = e.rng.unit_real();
    return std::exp(-static_cast<double>(delta) / temperature) > u;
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

    // Storage of the outside subsets of one attempt, reused by every attempt.
    std::vector<u64> outside;
    DeltaCounter counter{*this, {}, m - t, {}, false, {}, false, 0, 0};
    MemoWhenCold memo_when_cold;
    counter.whole = formations_a_side(params, pascal) <= kWholeCountMost;
    DeltaMemo memo;
    FormationMasks formations;
    if (counter.whole && cover.size() <= FormationMasks::kListedMost)
        formations.list_all(cover.size(), m);
    SteerColumns columns;
    u64 columns_version = kU64Max;
    UncoveredMasks uncovered_masks;
    bool complete = uncovered_list.empty();
    double temperature = tuning.t0;
    u64 target = count;

    watch = {&run, &tuning};
    try {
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
                const u64 version_before = moved + deleted;
                remove_game(victim);
                // The columns follow the wheel when they were up to date; else they are
                // built again when next needed.
                if (columns_version == version_before) {
                    columns.free_slot(victim, games[victim]);
                    columns_version = moved + deleted;
                }
                candidates.clear();
            }

            // A stage: the wheel size stays at target until the wheel is complete.
            target = count;
            u32 rounds = 0;
            complete = false;
            while (!complete) {
                if (rounds >= round_limit) return true;
                ++rounds;
                temperature = tuning.t0;
                u64 attempts = 0;
                for (;;) {
                    if (uncovered_list.empty()) {
                        complete = true;
                        break;
                    }
                    if (attempts >= tuning.budget) break;

                    // Counted whole, a move needs no list of the uncovered formations'
                    // numbers, whose refresh after every change walks the whole list: on
                    // wheels of a thousand games and more that walk outweighs the move.
                    FormationMask formation;
                    if (counter.whole) {
                        memo_when_cold.look(moves, moved + deleted, counter);
                        formation = formations.get(
                            pascal, uncovered_list[rng.below(uncovered_list.size())], m);
                    } else {
                        uncovered_masks.refresh(*this, formations, moved + deleted);
                        formation = uncovered_masks.mask[rng.below(uncovered_list.size())];
                    }

                    u32 s = 0;
                    if (steered && rng.chance_7_in_8()) {
                        if (columns_version != moved + deleted) {
                            columns.build(games, active, params.v, m);
                            columns_version = moved + deleted;
                        }
                        s = steered_slot(columns, formation, rng);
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

                    // The move touches formations only when the numbers outside the game
                    // and i can complete one (the t - 1 others always come from the game).
                    const GameMask spare = full_mask & ~(game | i);
                    bool accept = true;
                    if (static_cast<u32>(popcount(spare)) >= m - t) {
                        accept = decide_move(*this, s, o, i, game, spare, temperature, counter,
                                             memo, uncovered_masks, outside);
                    }
                    if (accept) {
                        const u64 version_before = moved + deleted;
                        move_number(s, o, i);
                        if (columns_version == version_before) {
                            columns.move_number(s, o, i);
                            columns_version = moved + deleted;
                        }
                    }

                    temperature *= tuning.cooling;
                    ++iterations;
                    if (iterations % kAnnealStride == 0) {
                        publish_status(run, Phase::Annealing, temperature, target, 0);
                        if (run.stop_requested.load(std::memory_order_relaxed)) return false;
                        if (time_limit_reached(start, tuning)) return false;
                    } else if (publish_due) {
                        publish_status(run, Phase::Annealing, temperature, target, 0);
                    }
                }
            }
        }
    } catch (const StageCut&) {
        // As at a stride: the status is published and the stage ends.
        publish_status(run, Phase::Annealing, temperature, target, 0);
        return false;
    }
}

}  // namespace korvex
