// A run's results for a seed are part of its behaviour. This test runs a plain engine,
// written step by step without any of the fast engine's shortcuts (subset lists, plain
// ranks, eager snapshots, linear unrank scans, its own generator), next to run_engine and
// asks for the same publishes, in the same order, with the same counters, temperatures
// and wheels: every walk order, draw and tie-break of the fast engine must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "run_fixtures.h"
#include "wheel_fixtures.h"

namespace korvex {
namespace {

using fixtures::comparable;
using fixtures::run_traced;
using fixtures::RunOutcome;

// Marks a formation absent from the uncovered list (upos) and, in anneal, no victim chosen yet.
constexpr u32 kNone = 0xFFFFFFFF;

// Exact C(n, r): after step i the product is C(n, i + 1), so each division leaves no remainder;
// C(5, 2) goes 1·5/1 = 5, then 5·4/2 = 10. r > n gives 0.
u64 binom_slow(u32 n, u32 r) {
    if (r > n) return 0;
    u128 product = 1;
    for (u32 i = 0; i < r; ++i) product = product * (n - i) / (i + 1);
    return static_cast<u64>(product);
}

// Every C(n, r) for n and r up to 64, built once; the largest, C(64, 32), still fits in u64.
const std::vector<std::vector<u64>>& binomials() {
    static const std::vector<std::vector<u64>> table = [] {
        std::vector<std::vector<u64>> t(65, std::vector<u64>(65));
        for (u32 n = 0; n <= 64; ++n)
            for (u32 r = 0; r <= 64; ++r) t[n][r] = binom_slow(n, r);
        return t;
    }();
    return table;
}

u64 binom(u32 n, u32 r) {
    return binomials()[n][r];
}

// Colex rank: the j-th lowest member, at position c, adds C(c, j). {0, 2} gives C(0, 1) + C(2, 2)
// = 1, after {0, 1} at 0 and before {1, 2} at 2, the same order gosper walks in.
u64 rank_of(u64 set) {
    u64 rank = 0;
    u32 j = 1;
    for (; set != 0; set &= set - 1) rank += binom(static_cast<u32>(std::countr_zero(set)), j++);
    return rank;
}

// Inverse of rank_of, from the top member down: for each size s it scans upward for the largest c
// below the previous member with C(c, s) ≤ index, then subtracts it. Unranking 1 with r = 2 takes
// c = 2 (C(3, 2) = 3 > 1), leaving 0, then c = 0: the set {0, 2}.
u64 unrank_of(u64 index, u32 r) {
    u64 out = 0;
    u32 b = 64;
    for (u32 s = r; s >= 1; --s) {
        u32 c = s - 1;
        if (s < b) {
            c = b - 1;
            for (u32 i = s; i < b; ++i)
                if (binom(i, s) > index) {
                    c = i - 1;
                    break;
                }
        }
        if (c >= s) index -= binom(c, s);
        out |= u64{1} << c;
        b = c;
    }
    return out;
}

// Next larger value with the same number of set bits, so starting at (1 << m) − 1 visits every
// m-set in colex rank order, e.g. 0b0011, 0b0101, 0b0110, 0b1001. u128 lets the walk step past bit
// 63 when v = 64; c must not be 0, or the trailing-zero loop never ends.
u128 gosper(u128 c) {
    const u128 low = c & (~c + 1);
    const u128 ripple = c + low;
    u32 zeros = 0;
    while (!(c >> zeros & 1)) ++zeros;
    return ripple | (((c ^ ripple) >> 2) >> zeros);
}

// Every r-subset of mask, ordered by gosper's walk over mask's members from the lowest; fewer than
// r members give none, r = 0 gives the empty set once.
std::vector<u64> subsets(u64 mask, u32 r) {
    const u32 p = static_cast<u32>(std::popcount(mask));
    if (p < r) return {};
    if (r == 0) return {0};
    std::vector<u32> q;
    for (u32 e = 0; e < 64; ++e)
        if (mask >> e & 1) q.push_back(e);
    std::vector<u64> out;
    for (u128 c = (u128{1} << r) - 1; (c >> p) == 0; c = gosper(c)) {
        u64 s = 0;
        for (u32 i = 0; i < p; ++i)
            if (c >> i & 1) s |= u64{1} << q[i];
        out.push_back(s);
    }
    return out;
}

// Puts pattern bit j on the j-th lowest member of mask; pattern 0b101 on members 1, 3, 4 gives
// bits 1 and 4.
u64 deposit(u64 pattern, u64 mask) {
    u64 out = 0;
    for (u32 j = 0; j < 64 && mask != 0 && (pattern >> j) != 0; ++j) {
        const u64 member = mask & (~mask + 1);
        if (pattern >> j & 1) out |= member;
        mask &= ~member;
    }
    return out;
}

// The comparison needs these draws to line up one for one with run_engine's, so every call below
// is a draw the fast engine also takes.
struct Rng {
    u64 state;
    u64 next() {
        state += 0x9E3779B97F4A7C15ULL;
        u64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Multiply-high maps a 64-bit draw onto [0, n) without division; n = 0 gives 0.
    u64 below(u64 n) { return static_cast<u64>((u128{next()} * n) >> 64); }
    double unit() { return static_cast<double>(next() >> 11) * std::ldexp(1.0, -53); }
    // Clears the i lowest members and returns the next: mask 0b1011 with i = 2 returns 0b1000. An
    // empty mask gives 0.
    u64 pick(u64 mask) {
        u64 i = below(static_cast<u64>(std::popcount(mask)));
        while (i-- > 0) mask &= mask - 1;
        return mask & (~mask + 1);
    }
    // False only for draws up to 2^61 − 1, one eighth of the range.
    bool seven_in_eight() { return next() > 0x1FFFFFFFFFFFFFFFULL; }
};

// The plain engine; publishes go to trace, and stop_after decides whether a publish
// raises the stop flag.
struct Plain {
    ParamsDto p;
    std::vector<u64> games;
    std::vector<u8> active;
    std::vector<u32> free_slots;
    // cover counts the games covering each formation, indexed by rank; cover_xor is the XOR of
    // their slots, which is the sole coverer's slot when cover is 1.
    std::vector<u16> cover;
    // unique[s] counts formations only slot s covers; ulist and upos hold the uncovered formations
    // and each one's position, for removal by swapping in the last.
    std::vector<u32> cover_xor, unique, ulist, upos, candidates;
    std::vector<u64> best_wheel;
    u64 full, count = 0;
    Rng rng;
    u64 moves = 0, moved = 0, deleted = 0, max_total = 0, best = kU64Max, iterations = 0;
    // While set, bump and add push slots whose unique count reaches 0 onto candidates.
    bool cmode = false;

    // Shared by every Plain that plain_run makes, so a restarted engine publishes into the same
    // trace and sees the same stop flag.
    RunStatus* status;
    std::vector<RunStatus>* trace;
    const std::function<bool(const RunStatus&)>* stop_after;
    bool* stop;

    Plain(const ParamsDto& params, u64 seed, RunStatus& st, std::vector<RunStatus>& tr,
          const std::function<bool(const RunStatus&)>& sa, bool& sp)
        : p(params),
          full(full_mask(params.v)),
          rng{seed ^ 0x9E3779B97F4A7C15ULL},
          status(&st),
          trace(&tr),
          stop_after(&sa),
          stop(&sp) {
        // Every formation starts uncovered, listed in rank order with matching positions.
        const u64 n = binom(p.v, p.m);
        cover.assign(n, 0);
        cover_xor.assign(n, 0);
        for (u32 f = 0; f < n; ++f) {
            ulist.push_back(f);
            upos.push_back(f);
        }
    }

    // Formations meeting g in at least t numbers: j from g and m − j from outside, for j from t to
    // min(k, m); for 15/6/4/5, 135 + 6 = 141.
    std::vector<u64> covered(u64 g) const {
        std::vector<u64> out;
        for (u32 j = p.t; j <= std::min(p.k, p.m); ++j)
            for (u64 a : subsets(g, j))
                for (u64 b : subsets(full & ~g, p.m - j)) out.push_back(a | b);
        return out;
    }
    // First cover: s gains a unique formation and f leaves the uncovered list. Second cover: the
    // former sole coverer, read from cover_xor, loses one and in cmode becomes a candidate at 0.
    void bump(u32 f, u32 s) {
        if (cover[f] == 0) {
            unique[s] += 1;
            const u32 pos = upos[f];
            const u32 last = ulist.back();
            ulist.pop_back();
            if (last != f) {
                ulist[pos] = last;
                upos[last] = pos;
            }
            upos[f] = kNone;
        } else if (cover[f] == 1) {
            const u32 o = cover_xor[f];
            unique[o] -= 1;
            if (unique[o] == 0 && cmode) candidates.push_back(o);
        }
        cover[f] += 1;
        cover_xor[f] ^= s;
    }
    // Undoes bump: at one coverer left, cover_xor names it and it gains a unique formation; at 0,
    // s loses one and f goes to the end of the uncovered list, so the list's order follows the
    // order of changes.
    void drop(u32 f, u32 s) {
        cover[f] -= 1;
        cover_xor[f] ^= s;
        if (cover[f] == 1) unique[cover_xor[f]] += 1;
        if (cover[f] == 0) {
            unique[s] -= 1;
            if (upos[f] == kNone) {
                upos[f] = static_cast<u32>(ulist.size());
                ulist.push_back(f);
            }
        }
    }
    // The most recently freed slot is reused first; in cmode a game with no unique formation is a
    // candidate at once.
    void add(u64 g) {
        u32 s;
        if (!free_slots.empty()) {
            s = free_slots.back();
            free_slots.pop_back();
            games[s] = g;
            active[s] = 1;
            unique[s] = 0;
        } else {
            s = static_cast<u32>(games.size());
            games.push_back(g);
            active.push_back(1);
            unique.push_back(0);
        }
        for (u64 f : covered(g)) bump(static_cast<u32>(rank_of(f)), s);
        count += 1;
        max_total = std::max(max_total, count);
        if (unique[s] == 0 && cmode) candidates.push_back(s);
    }
    void remove(u32 s) {
        for (u64 f : covered(games[s])) drop(static_cast<u32>(rank_of(f)), s);
        active[s] = 0;
        free_slots.push_back(s);
        count -= 1;
        deleted += 1;
    }
    // Touches only formations whose coverage by slot s changes: in or out with t − 1 other game
    // numbers and m − t numbers outside both the game and in. With in the new game meets them in
    // exactly t numbers, with out the old one did; one holding both stays at t and is skipped.
    // Gains go before losses, which decides the uncovered list's order.
    void move(u32 s, u64 out, u64 in) {
        const u64 g = games[s];
        const auto A = subsets(g & ~out, p.t - 1);
        const auto B = subsets(full & ~(g | in), p.m - p.t);
        for (u64 a : A)
            for (u64 b : B) bump(static_cast<u32>(rank_of(in | a | b)), s);
        for (u64 a : A)
            for (u64 b : B) drop(static_cast<u32>(rank_of(out | a | b)), s);
        games[s] = (g & ~out) | in;
        moved += 1;
    }
    // The game holding the lowest differing number comes first, e.g. {0, 1, 4} before {0, 2, 3}.
    std::vector<u64> snapshot() const {
        std::vector<u64> w;
        for (u32 s = 0; s < games.size(); ++s)
            if (active[s]) w.push_back(games[s]);
        std::sort(w.begin(), w.end(), [](u64 a, u64 b) {
            // ascending lexicographic order of the number lists
            const u64 d = a ^ b;
            const u64 first = d & (~d + 1);
            return (a & first) != 0;
        });
        return w;
    }
    void record_if_smaller() {
        if (ulist.empty() && count < best) {
            best = count;
            best_wheel = snapshot();
        }
    }
    // best appears only once a complete wheel exists; the wheel is copied only when its size
    // changes, as each new best is smaller. stop_after may then raise the flag the caller checks
    // next.
    void publish(Phase phase, double temperature, u64 target, u64 way) {
        RunStatus& st = *status;
        st.phase = phase;
        st.total = count;
        st.max_total = max_total;
        st.moves = moves;
        st.moved = moved;
        st.deleted = deleted;
        st.uncovered = ulist.size();
        st.temperature = temperature;
        st.target = target;
        st.way = way;
        if (best != kU64Max) {
            st.best = best;
            if (st.best_wheel.size() != best_wheel.size()) st.best_wheel = best_wheel;
        }
        trace->push_back(st);
        if ((*stop_after)(st)) *stop = true;
    }
    // Draws over all slots, freed ones included, until an active one comes up, so free slots
    // change how many draws are spent; at least one game must be active.
    u32 random_slot() {
        for (;;) {
            const u64 s = rng.below(games.size());
            if (active[s]) return static_cast<u32>(s);
        }
    }

    // False when the stop flag ended the walk.
    bool construct() {
        // For each still uncovered formation in rank order, adds a game of t of its numbers,
        // chosen by unranking s1 mod C(m, t), and k − t others, by unranking s2 mod C(v − t, k −
        // t). s1 grows by a draw of 0 to 2 before use, s2 by one drawn after.
        const u64 cmt = binom(p.m, p.t);
        const u64 crest = binom(p.v - p.t, p.k - p.t);
        u64 s1 = 0, s2 = 0, i = 0;
        for (u128 c = (u128{1} << p.m) - 1; (c >> p.v) == 0; c = gosper(c)) {
            // An earlier game may already cover it; the walk is in rank order, so i is c's rank.
            if (cover[i] == 0) {
                const u64 f = static_cast<u64>(c);
                s1 += rng.below(3);
                const u64 part = deposit(unrank_of(s1 % cmt, p.t), f);
                u64 game = part;
                if (p.k > p.t) game |= deposit(unrank_of(s2 % crest, p.k - p.t), full & ~part);
                const u64 d = rng.below(3);
                add(game);
                s2 += d;
            }
            i += 1;
            iterations += 1;
            // iterations runs on across stages, so this stride and those of reduce and anneal
            // count from where the last stage stopped.
            if (iterations % 4096 == 0) {
                publish(Phase::Construindo, 0.0, 0, i);
                if (*stop) return false;
            }
        }
        record_if_smaller();
        publish(Phase::Construindo, 0.0, 0, i);
        return true;
    }

    bool reduce(const RunTuning& tuning) {
        // Deletes games with no unique formation, last pushed first, then tries random moves that
        // keep coverage, which can make more games deletable. It ends when tries pass
        // reduce_factor × count × k, no game is left, or 4 × count + 16 drawn games in a row yield
        // no move.
        cmode = true;
        for (u32 s = 0; s < games.size(); ++s)
            if (active[s] && unique[s] == 0) candidates.push_back(s);
        u64 tries = 0, idle = 0;
        for (;;) {
            while (!candidates.empty()) {
                const u32 s = candidates.back();
                candidates.pop_back();
                // The slot may have gone inactive or gained a unique formation since it was
                // pushed.
                if (!active[s] || unique[s] != 0) continue;
                remove(s);
                tries = idle = 0;
            }
            record_if_smaller();
            if (u128{tries} > u128{tuning.reduce_factor} * count * p.k || count == 0 ||
                idle > 4 * count + 16) {
                cmode = false;
                candidates.clear();
                publish(Phase::Reduzindo, 0.0, 0, 0);
                return true;
            }
            // Its numbers c are tried in random order. h keeps the outside numbers lying in every
            // formation that only this game covers and that holds c, t − 1 other game numbers and
            // m − t outside ones; bringing in any of them lifts each such formation back to t
            // shared numbers.
            const u32 s = random_slot();
            const u64 g = games[s];
            const u64 outside = full & ~g;
            for (u64 untried = g;;) {
                if (untried == 0) {
                    idle += 1;
                    break;
                }
                const u64 c = rng.pick(untried);
                moves += 1;
                u64 h = outside;
                const auto A = subsets(g & ~c, p.t - 1);
                const auto B = subsets(outside, p.m - p.t);
                for (u64 a : A) {
                    for (u64 b : B) {
                        const u64 v = c | a | b;
                        if (cover[rank_of(v)] == 1) h &= v;
                        if (h == 0) break;
                    }
                    if (h == 0) break;
                }
                untried &= ~c;
                if (h != 0) {
                    move(s, c, rng.pick(h));
                    idle = 0;
                    break;
                }
            }
            tries += 1;
            iterations += 1;
            if (iterations % 256 == 0) {
                publish(Phase::Reduzindo, 0.0, 0, 0);
                if (*stop) return false;
            }
        }
    }

    bool anneal(const RunTuning& tuning) {
        // Whenever the wheel is complete it records it and deletes the game with fewest unique
        // formations, lowest slot on ties, then tries up to limit rounds, each from t0 with at
        // most budget attempts, to reach the new count. True when a target goes unmet or fewer
        // than 2 games remain; false on a stop.
        const u32 limit = 3;  // the runs compared here have no time limit
        record_if_smaller();
        bool complete = ulist.empty();
        for (;;) {
            if (complete) {
                record_if_smaller();
                if (count < 2) return true;
                u32 victim = kNone;
                for (u32 s = 0; s < games.size(); ++s)
                    if (active[s] && (victim == kNone || unique[s] < unique[victim])) victim = s;
                remove(victim);
                candidates.clear();
            }
            const u64 target = count;
            u32 rounds = 0;
            complete = false;
            while (!complete) {
                if (rounds >= limit) return true;
                rounds += 1;
                double temp = tuning.t0;
                u64 attempts = 0;
                for (;;) {
                    if (ulist.empty()) {
                        complete = true;
                        break;
                    }
                    if (attempts >= tuning.budget) break;
                    // A uniform position in the uncovered list, so the list's order decides which
                    // formation comes out.
                    const u32 f = ulist[rng.below(ulist.size())];
                    const u64 form = unrank_of(f, p.m);
                    u32 s = 0;
                    // With m > t, seven attempts in eight steer to the game sharing most numbers
                    // with the formation, keeping the j-th tie with chance 1/j; with m = t this
                    // draw is never taken.
                    if (p.m > p.t && rng.seven_in_eight()) {
                        int largest = 0;
                        u64 ties = 0;
                        for (u32 slot = 0; slot < games.size(); ++slot) {
                            if (!active[slot]) continue;
                            const int overlap = std::popcount(games[slot] & form);
                            if (overlap > largest) {
                                largest = overlap;
                                ties = 1;
                                s = slot;
                            } else if (overlap == largest) {
                                ties += 1;
                                if (rng.below(ties) == 0) s = slot;
                            }
                        }
                    } else {
                        s = random_slot();
                    }
                    attempts += 1;
                    moves += 1;
                    const u64 g = games[s];
                    const u64 out = g & ~form;
                    const u64 in = form & ~g;
                    // The attempt still counts, but the continue skips cooling and the stride
                    // count.
                    if (out == 0 || in == 0) continue;
                    const u64 o = rng.pick(out);
                    const u64 i = rng.pick(in);
                    const auto A = subsets(g & ~o, p.t - 1);
                    const auto B = subsets(full & ~(g | i), p.m - p.t);
                    bool accept = true;
                    // delta is formations the swap would uncover minus those it would newly cover,
                    // over the sets move touches. A swap that does not worsen, or touches none, is
                    // taken without a draw; a worse one passes when e^(−delta/temp) beats a unit
                    // draw: delta 2 at temp 0.5 gives e^−4 ≈ 0.018.
                    if (!A.empty() && !B.empty()) {
                        long long delta = 0;
                        for (u64 a : A)
                            for (u64 b : B)
                                delta += (cover[rank_of(o | a | b)] == 1 ? 1 : 0) -
                                         (cover[rank_of(i | a | b)] == 0 ? 1 : 0);
                        if (delta > 0) accept = std::exp(-double(delta) / temp) > rng.unit();
                    }
                    if (accept) move(s, o, i);
                    temp *= tuning.cooling;
                    iterations += 1;
                    if (iterations % 2048 == 0) {
                        publish(Phase::Annealing, temp, target, 0);
                        if (*stop) return false;
                    }
                }
            }
        }
    }

    void finish(Phase final_phase) {
        // Publishes the recorded best wheel, else the current games sorted. Current games with
        // formations still uncovered, or no games, are judged false without a recount; every other
        // wheel is recounted. stop_after is not asked here.
        const bool from_active = best_wheel.empty();
        const std::vector<u64> w = from_active ? snapshot() : best_wheel;
        bool verdict = false;
        if (!(from_active && (!ulist.empty() || w.empty()))) verdict = every_formation_covered(w);
        RunStatus& st = *status;
        st.phase = final_phase;
        st.total = st.best = w.size();
        st.max_total = max_total;
        st.moves = moves;
        st.moved = moved;
        st.deleted = deleted;
        st.target = 0;
        st.uncovered = verdict ? 0 : ulist.size();
        st.validated = verdict;
        st.best_wheel = w;
        trace->push_back(st);
    }

    // Checks every formation against the wheel directly, ignoring the cover counts.
    bool every_formation_covered(const std::vector<u64>& w) const {
        for (u128 c = (u128{1} << p.m) - 1; (c >> p.v) == 0; c = gosper(c)) {
            bool hit = false;
            for (u64 g : w) hit = hit || static_cast<u32>(std::popcount(g & u64(c))) >= p.t;
            if (!hit) return false;
        }
        return true;
    }

    void load(const std::vector<u64>& wheel) {
        for (u64 g : wheel) add(g);
        // The load's rebuild lists the uncovered formations in ascending order.
        std::sort(ulist.begin(), ulist.end());
        for (u32 pos = 0; pos < ulist.size(); ++pos) upos[ulist[pos]] = pos;
        record_if_smaller();
    }
};

// The plain engine's whole run, path by path.
RunOutcome plain_run(const RunRequest& request,
                     const std::function<bool(const RunStatus&)>& stop_after) {
    RunOutcome outcome;
    bool stop = false;
    const RunTuning& tuning = request.tuning;
    const ParamsDto& params = request.params;
    auto make = [&](u64 seed) {
        return Plain(params, seed, outcome.final, outcome.trace, stop_after, stop);
    };
    Plain e = make(tuning.seed);
    // An empty given wheel counts as none, so a new wheel is built.
    const bool given = request.wheel.has_value() && !request.wheel->empty();
    bool r = false;
    // Reduce runs on the loaded wheel, then annealing when asked and reduce was not stopped.
    if (given && request.rule_on_wheel) {
        e.load(*request.wheel);
        r = e.reduce(tuning);
        if (request.anneal && r) r = e.anneal(tuning);
    } else if (given) {
        e.load(*request.wheel);
        if (!request.anneal) {
            e.finish(Phase::Concluido);
            return outcome;
        }
        r = e.anneal(tuning);
    } else {
        if (!e.construct()) {
            e.finish(Phase::Interrompido);
            return outcome;
        }
        r = e.reduce(tuning);
        if (request.anneal && r) {
            // A fresh engine with a changed seed keeps the best wheel and counters but starts from
            // best − 1 random games; iterations is not carried, so its strides count from 0.
            if (e.best >= 3) {
                Plain e2 = make(tuning.seed ^ 0xA5A55A5A);
                e2.best_wheel = e.best_wheel;
                e2.best = e.best;
                e2.moves = e.moves;
                e2.moved = e.moved;
                e2.deleted = e.deleted;
                e2.max_total = e.max_total;
                for (u64 n = 0; n + 1 < e.best; ++n) {
                    u64 game = 0;
                    // A repeated number draws again until k distinct ones are set.
                    while (static_cast<u32>(std::popcount(game)) < params.k)
                        game |= u64{1} << e2.rng.below(params.v);
                    e2.add(game);
                }
                e2.max_total = e.max_total;
                e = std::move(e2);
            }
            r = e.anneal(tuning);
        }
    }
    // Interrupted only when the last stage returned false and a stop was raised.
    e.finish(r || !stop ? Phase::Concluido : Phase::Interrompido);
    return outcome;
}

// The plain engine's outcome, after comparing it with run_engine's.
RunOutcome expect_same_as_plain(const RunRequest& request,
                                const std::function<bool(const RunStatus&)>& stop_after) {
    // The plain run goes first; its stop_after decisions are mirrored on run_engine's publishes
    // through the shared stop flag.
    const RunOutcome want = plain_run(request, stop_after);
    // Publishes by the clock, which a slow machine may add between strides, are left out.
    RunRequest strides_only = request;
    strides_only.publish_every = {kU64Max, 0};
    const RunOutcome got = run_traced(strides_only, [&](SharedRun& shared, const RunStatus& s) {
        // Final publishes are skipped, as the plain engine's finish never asks stop_after.
        if (s.phase != Phase::Concluido && s.phase != Phase::Interrompido && stop_after(s))
            shared.stop_requested = true;
    });
    EXPECT_EQ(got.trace.size(), want.trace.size());
    for (std::size_t i = 0; i < std::min(got.trace.size(), want.trace.size()); ++i) {
        EXPECT_EQ(comparable(got.trace[i]), comparable(want.trace[i])) << "publish " << i;
        // Later publishes would differ too after a mismatch, so the comparison stops at the first.
        if (comparable(got.trace[i]) != comparable(want.trace[i])) break;
    }
    return want;
}

const std::function<bool(const RunStatus&)> kNeverStop = [](const RunStatus&) { return false; };

std::string label(const ParamsDto& p, u64 seed) {
    return std::to_string(p.v) + "/" + std::to_string(p.k) + "/" + std::to_string(p.t) + "/" +
           std::to_string(p.m) + " seed " + std::to_string(seed);
}

// New wheels, built, reduced and annealed (with the restart when the best has 3 games or
// more). The sets reach every width of the formations' outside part (m - t from 0 to 4),
// both in the annealing's early rejection and in its moves counted whole (at most 32
// formations a side: 12/5/3/3, 8/3/1/2, 64/3/2/2, 7/3/2/2, 7/3/1/3, 8/3/1/4, 8/2/1/5), k = t,
// t = 1, v = 64 and more formations than one construction stride. One test per set, so that
// they run side by side.
struct NewWheelCase {
    ParamsDto p;
    u64 seed;
};

class RunMatchesPlainEngineNew : public testing::TestWithParam<NewWheelCase> {};

TEST_P(RunMatchesPlainEngineNew, NewWheels) {
    const auto [p, seed] = GetParam();
    SCOPED_TRACE(label(p, seed));
    // Each set runs both without and with annealing.
    for (bool anneal : {false, true}) {
        RunRequest request = fixtures::request_for(p, seed, anneal, 1500);
        request.pass_workers = 1;
        expect_same_as_plain(request, kNeverStop);
    }
}

// A seed with high bits set shows that the restart changes only the low 32 bits.
constexpr u64 kHigh = 0xFFFFFFFF00000001;
INSTANTIATE_TEST_SUITE_P(
    Sets, RunMatchesPlainEngineNew,
    testing::Values(NewWheelCase{{15, 6, 4, 5}, 59087}, NewWheelCase{{15, 6, 4, 5}, kHigh},
                    NewWheelCase{{12, 5, 3, 3}, kHigh}, NewWheelCase{{14, 5, 2, 5}, 59087},
                    NewWheelCase{{16, 6, 3, 5}, kHigh}, NewWheelCase{{12, 4, 1, 5}, 59087},
                    NewWheelCase{{10, 3, 3, 4}, kHigh}, NewWheelCase{{14, 6, 2, 6}, 59087},
                    NewWheelCase{{8, 3, 1, 2}, 59087}, NewWheelCase{{64, 3, 2, 2}, kHigh},
                    NewWheelCase{{16, 6, 4, 6}, 59087}, NewWheelCase{{7, 3, 2, 2}, kHigh},
                    NewWheelCase{{7, 3, 1, 3}, 59087}, NewWheelCase{{8, 3, 1, 4}, kHigh},
                    NewWheelCase{{8, 2, 1, 5}, 59087}),
    [](const testing::TestParamInfo<NewWheelCase>& info) {
        const ParamsDto& p = info.param.p;
        return "v" + std::to_string(p.v) + "k" + std::to_string(p.k) + "t" + std::to_string(p.t) +
               "m" + std::to_string(p.m) + (info.param.seed == kHigh ? "_high_seed" : "");
    });

// Rounds cooled as the program cools them, from t0 down by e^-10 over the budget: the wheel
// then changes seldom late in every round, and the moves counted whole reuse the changes
// they remembered. The sets count their moves whole (at most 32 formations a side) with
// m - t from 0 to 3 and steered and unsteered games.
TEST(RunMatchesPlainEngine, CooledRoundsOfMovesCountedWhole) {
    const ParamsDto sets[] = {{7, 3, 2, 2}, {10, 5, 3, 3}, {12, 6, 4, 4}, {8, 3, 1, 2},
                              {12, 5, 3, 3}, {7, 3, 1, 3}, {8, 3, 1, 4}};
    for (const ParamsDto& p : sets) {
        SCOPED_TRACE(label(p, 31));
        RunRequest request = fixtures::request_for(p, 31, true, 6000);
        // Per attempt, so a round's budget takes t0 down to t0 × e^−10 ≈ t0 × 4.5e−5.
        request.tuning.cooling = std::exp(-10.0 / 6000.0);
        request.pass_workers = 1;
        expect_same_as_plain(request, kNeverStop);
    }
}

// Given wheels: the rule on them (with and without annealing) and the annealing alone.
TEST(RunMatchesPlainEngine, GivenWheels) {
    const ParamsDto p{12, 5, 3, 4};
    for (std::size_t n : {std::size_t{1}, std::size_t{12}, std::size_t{60}}) {
        SCOPED_TRACE(n);
        // Path 0 anneals the loaded wheel, 1 only loads and judges it, 2 applies the rule without
        // annealing, 3 the rule then annealing.
        for (int path = 0; path < 4; ++path) {
            RunRequest request = fixtures::request_for(p, 77, path != 1, 1500);
            request.wheel = fixtures::random_wheel(p, n, 3 + n);
            request.rule_on_wheel = path >= 2;
            request.anneal = path != 1 && path != 2;
            request.pass_workers = 1;
            expect_same_as_plain(request, kNeverStop);
        }
    }
}

// A stop seen at a stride of each stage ends the run at that stride.
TEST(RunMatchesPlainEngine, Stops) {
    const ParamsDto p{16, 6, 4, 6};
    // The stop is raised at the first stride publish of that stage.
    for (Phase phase : {Phase::Construindo, Phase::Reduzindo, Phase::Annealing}) {
        SCOPED_TRACE(phase_text(phase));
        RunRequest request = fixtures::request_for(p, 5, true, 5000);
        request.pass_workers = 1;
        const RunOutcome run =
            expect_same_as_plain(request, [phase](const RunStatus& s) { return s.phase == phase; });
        EXPECT_EQ(run.final.phase, Phase::Interrompido);
    }
}

}  // namespace
}  // namespace korvex
