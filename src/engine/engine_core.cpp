#include <algorithm>

#include "engine/detail/huge_pages.h"
#include "engine/detail/lookahead_ring.h"
#include "engine/detail/outside_rows.h"
#include "engine/detail/shared_changes.h"
#include "engine/detail/time_limit.h"
#include "engine/engine.h"

namespace korvex {

Engine::Engine(const ParamsDto& p, u64 seed, const std::atomic<bool>* stop) : params(p) {
    if (p.v > 64 || p.m > 64) internal_error("motor com parametros fora da faixa");
    const u64 n = pascal(p.v, p.m);
    // Formation indexes stay below 2^31: a move's stream of formations tags its losses
    // with the top bit (and kNotListed stays out of reach).
    if (n > kFormationLimit) internal_error("motor com formacoes demais");
    start = Clock::now();
    last_publish = start;
    full_mask = korvex::full_mask(p.v);
    rng.state = seed ^ 0x9E3779B97F4A7C15ULL;
    // Filled piece by piece: with 120,000,000 formations the lists take 1.7 GB, whose first
    // writes can take many seconds on a busy machine, and a stop meanwhile ends the filling.
    // A piece is under 1 MB of lists, a few milliseconds of first writes at the slowest.
    cover.reserve(n);
    cover_xor.reserve(n);
    uncovered_list.reserve(n);
    uncovered_pos.reserve(n);
    advise_huge_pages(cover);
    advise_huge_pages(cover_xor);
    advise_huge_pages(uncovered_list);
    advise_huge_pages(uncovered_pos);
    constexpr u64 kPiece = u64{1} << 16;
    for (u64 from = 0; from < n; from += kPiece) {
        if (from > 0 && stop && stop->load(std::memory_order_relaxed)) {
            mark_cut(n);  // no game, every formation uncovered; the lists are never read
            return;
        }
        const u64 to = std::min(n, from + kPiece);
        cover.resize(to, 0);
        cover_xor.resize(to, 0);
        uncovered_list.resize(to);
        uncovered_pos.resize(to);
        for (u64 f = from; f < to; ++f) {
            uncovered_list[f] = static_cast<u32>(f);
            uncovered_pos[f] = static_cast<u32>(f);
        }
    }
}

void Engine::look_at_watch() {
    next_look = work + look_stride;
    if (!watch.run) return;
    if (!publish_due && duration_between(last_publish, Clock::now()) >= publish_every)
        publish_due = true;
    if (watch.run->stop_requested.load(std::memory_order_relaxed) ||
        (watch.tuning && time_limit_reached(start, *watch.tuning)))
        throw StageCut{};
}

std::vector<FormationMask> Engine::covered_formations(GameMask game) const {
    std::vector<FormationMask> out;
    for_each_covered_formation(game, [&](FormationMask f) { out.push_back(f); });
    return out;
}

namespace {

inline void flip_alone(Engine& e, u32 f) {
    if (e.alone_kept) e.alone_bits[f >> 6] ^= u64{1} << (f & 63);
}

// The bodies of bump_cover and drop_cover, inlined into the loops of the changes. Listed
// is the engine's list_uncovered.
template <bool Listed = true>
[[gnu::always_inline]] inline void bump(Engine& e, u32 f, u32 s) {
    auto& cover = e.cover;
    auto& cover_xor = e.cover_xor;
    auto& unique = e.unique;
    auto& uncovered_list = e.uncovered_list;
    auto& uncovered_pos = e.uncovered_pos;
    const u16 before = cover[f];
    if (before == 0 && !Listed) {
        unique[s] += 1;
        e.unlisted_uncovered -= 1;
        flip_alone(e, f);
    } else if (before == 0) {
        unique[s] += 1;
        flip_alone(e, f);
        const u32 p = uncovered_pos[f];
        const u32 last = uncovered_list.back();
        uncovered_list.pop_back();
        if (last != f) {
            uncovered_list[p] = last;
            uncovered_pos[last] = p;
        }
        uncovered_pos[f] = kNotListed;
    } else if (before == 1) {
        const u32 o = cover_xor[f];
        if (--unique[o] == 0 && e.candidate_mode) e.candidates.push_back(o);
        flip_alone(e, f);
    }
    cover[f] = before + 1;
    cover_xor[f] ^= s;
}

[[gnu::always_inline]] inline void drop(Engine& e, u32 f, u32 s) {
    auto& cover = e.cover;
    auto& cover_xor = e.cover_xor;
    auto& unique = e.unique;
    auto& uncovered_list = e.uncovered_list;
    auto& uncovered_pos = e.uncovered_pos;
    const u16 after = cover[f] - 1;
    cover[f] = after;
    cover_xor[f] ^= s;
    if (after == 1) {
        unique[cover_xor[f]] += 1;
        flip_alone(e, f);
    } else if (after == 0) {
        unique[s] -= 1;
        flip_alone(e, f);
        if (uncovered_pos[f] == kNotListed) {
            uncovered_pos[f] = static_cast<u32>(uncovered_list.size());
            uncovered_list.push_back(f);
        }
    }
}

}  // namespace

void Engine::bump_cover(u32 f, u32 s) {
    bump(*this, f, s);
}

void Engine::drop_cover(u32 f, u32 s) {
    drop(*this, f, s);
}

namespace {

inline constexpr u32 kLoss = 0x80000000;  // tags a loss in a move's stream of formations
static_assert(kFormationLimit <= kLoss, "a tagged loss must not look like a formation index");

// Lists says whether an update may touch the uncovered list (a formation's first or
// last coverer); when not, its position is not fetched.
template <class Apply, bool Lists>
struct Lookahead {
    const Engine& engine;
    LookaheadRing<u32, Apply> ring;

    void push(u32 entry) {
        const u32 f = entry & ~kLoss;
        __builtin_prefetch(&engine.cover[f], 1);
        __builtin_prefetch(&engine.cover_xor[f], 1);
        if constexpr (Lists) __builtin_prefetch(&engine.uncovered_pos[f], 1);
        ring.push(entry);
    }
    void drain() { ring.drain(); }
};

// walk(sink) hands every formation index to sink in order; apply updates its counters.
template <bool Lists = true, class Walk, class Apply>
void update_in_order(const Engine& engine, Walk&& walk, Apply&& apply) {
    if (engine.cover.size() < kPrefetchFrom) {
        walk(apply);
        return;
    }
    Lookahead<Apply, Lists> ahead{engine, {apply}};
    walk([&](u32 entry) { ahead.push(entry); });
    ahead.drain();
}

// The formations a move touches, gains (in | a | b) first, then losses (out | a | b, tagged),
// each for every (t - 1)-subset a of the kept numbers and, inside, every (m - t)-subset b of
// the numbers outside: for m - t up to kRowExtra ranked by the row sums of each part.
template <u32 Extra, class Sink>
void walk_move(Engine& e, GameMask kept, GameMask outside, GameMask in, GameMask out, Sink&& sink) {
    const u32 a_size = e.params.t - 1;
    OutsideRows rows;  // with m = t, b is empty and the outside numbers are never read
    if constexpr (Extra > 0) rows.set_outside(outside);
    const u64 per_row = Extra > 0 ? e.pascal(rows.count, std::min(Extra, rows.count)) : 1;
    for (const auto& [part, tag] : {std::pair{in, u32{0}}, std::pair{out, kLoss}}) {
        auto tagged = [&, tag = tag](u64 rank) { sink(static_cast<u32>(rank) | tag); };
        for (SubsetWalk a(kept, a_size); a.valid(); a.next()) {
            if constexpr (Extra == 0) {  // one formation: ranked at once, without the tables
                e.count_work(1);
                tagged(rank_combination(e.pascal, part | a.value()));
            } else if constexpr (Extra <= kRowExtra) {
                rows.set_part<Extra>(e.pascal, part | a.value());
                e.count_work(per_row);  // the row's work, counted before it
                for_each_row_rank<Extra>(rows, rows.count, rows.base, tagged);
            } else {
                for (SubsetWalk b(outside, e.params.m - e.params.t); b.valid(); b.next()) {
                    e.count_work(1);
                    tagged(rank_combination(e.pascal, part | a.value() | b.value()));
                }
            }
        }
    }
}

}  // namespace

void Engine::add_game(GameMask game) {
    u32 s;
    if (!free_slots.empty()) {
        s = free_slots.back();
        free_slots.pop_back();
        games[s] = game;
        active[s] = 1;
        unique[s] = 0;
    } else {
        s = static_cast<u32>(games.size());
        games.push_back(game);
        active.push_back(1);
        unique.push_back(0);
    }
    const u64 uncovered_before = uncovered_now();
    auto walk = [&](auto&& sink) {
        walk_covered_ranks(params, pascal, full_mask, game, [&](u64 rank) {
            count_work(1);
            sink(static_cast<u32>(rank));
        });
    };
    const CrewCall call = !list_uncovered && !candidate_mode
                              ? crew_call(*this, game_formations(*this), ChangeKind::Add)
                              : CrewCall{};
    try {
        if (call.shared)
            crew_add(*this, s, game);
        else if (list_uncovered)
            update_in_order(*this, walk, [&](u32 f) { bump(*this, f, s); });
        else
            update_in_order<false>(*this, walk, [&](u32 f) { bump<false>(*this, f, s); });
    } catch (const StageCut&) {
        active[s] = 0;  // the game never joined the wheel
        free_slots.push_back(s);
        mark_cut(uncovered_before);
        throw;
    }
    crew_timed(*this, call);
    count += 1;
    max_total = std::max(max_total, count);
    if (unique[s] == 0 && candidate_mode) candidates.push_back(s);
}

void Engine::remove_game(u32 s) {
    const u64 uncovered_before = uncovered_now();
    auto walk = [&](auto&& sink) {
        walk_covered_ranks(params, pascal, full_mask, games[s], [&](u64 rank) {
            count_work(1);
            sink(static_cast<u32>(rank));
        });
    };
    auto apply = [&](u32 f) __attribute__((always_inline)) {
        drop(*this, f, s);
    };
    // A game that covers nothing alone leaves every formation covered by another: the
    // uncovered list is not touched (every removal of the reduction).
    const CrewCall call =
        unique[s] == 0 ? crew_call(*this, game_formations(*this), ChangeKind::Remove) : CrewCall{};
    try {
        if (call.shared)
            crew_remove(*this, s);
        else if (unique[s] == 0)
            update_in_order<false>(*this, walk, apply);
        else
            update_in_order(*this, walk, apply);
    } catch (const StageCut&) {
        mark_cut(uncovered_before);  // the game stays in the wheel
        throw;
    }
    crew_timed(*this, call);
    active[s] = 0;
    free_slots.push_back(s);
    count -= 1;
    deleted += 1;
}

void Engine::move_number(u32 s, GameMask out, GameMask in, bool uncovers_none) {
    const GameMask game = games[s];
    const GameMask kept = game & ~out;
    const GameMask outside = full_mask & ~(game | in);
    const u32 b_size = params.m - params.t;
    const u64 uncovered_before = uncovered_now();
    auto walk = [&](auto&& sink) {
        // With fewer than m - t numbers outside, no formation's coverage changes, and the
        // (t - 1)-subsets of the game alone could number C(62, 31).
        if (static_cast<u32>(std::popcount(outside)) < b_size) return;
        with_row_extra(b_size,
                       [&](auto extra) { walk_move<extra>(*this, kept, outside, in, out, sink); });
    };
    auto apply = [&](u32 entry) __attribute__((always_inline)) {
        if (entry & kLoss)
            drop(*this, entry & ~kLoss, s);
        else
            bump(*this, entry, s);
    };
    // All gains first, then all losses, each in the order of the walks.
    CrewCall call;
    try {
        // On a complete wheel, a move that leaves every formation covered never touches
        // the uncovered list (every move of the reduction on a complete wheel).
        const bool complete = uncovers_none && list_uncovered && uncovered_list.empty();
        call = complete ? crew_call(*this, move_formations(*this), ChangeKind::Move) : CrewCall{};
        if (call.shared)
            crew_move(*this, s, out, in);
        else if (complete)
            update_in_order<false>(*this, walk, apply);
        else
            update_in_order(*this, walk, apply);
    } catch (const StageCut&) {
        mark_cut(uncovered_before);  // the game keeps its old numbers
        throw;
    }
    crew_timed(*this, call);
    games[s] = kept | in;
    moved += 1;
}

void Engine::unlist_uncovered() {
    if (!list_uncovered) return;
    unlisted_uncovered = uncovered_list.size();
    list_uncovered = false;
}

void Engine::keep_alone_bits() {
    alone_bits.assign((cover.size() + 63) / 64, 0);
    for (u64 f = 0; f < cover.size(); ++f)
        if (cover[f] == 1) alone_bits[f >> 6] |= u64{1} << (f & 63);
    alone_kept = true;
}

void Engine::drop_alone_bits() {
    alone_kept = false;
    alone_bits.clear();
    alone_bits.shrink_to_fit();
}

void Engine::relist_uncovered() {
    if (list_uncovered) return;
    uncovered_list.clear();
    for (u32 f = 0; f < cover.size(); ++f) {
        if (cover[f] != 0) {
            uncovered_pos[f] = kNotListed;
            continue;
        }
        uncovered_pos[f] = static_cast<u32>(uncovered_list.size());
        uncovered_list.push_back(f);
    }
    list_uncovered = true;
}

void Engine::publish_status(SharedRun& run, Phase phase, double temperature, u64 target, u64 way) {
    std::lock_guard lock(run.mutex);
    RunStatus& status = run.status;
    status.phase = phase;
    status.total = count;
    status.max_total = max_total;
    status.moves = moves;
    status.moved = moved;
    status.deleted = deleted;
    status.uncovered = uncovered_count();
    status.temperature = temperature;
    status.target = target;
    status.way = way;
    last_publish = Clock::now();
    publish_due = false;
    status.elapsed = duration_between(start, last_publish);
    if (best != kU64Max) {
        status.best = best;
        if (status.best_wheel.size() != best_wheel.size()) status.best_wheel = best_wheel;
    }
    if (run.on_publish) run.on_publish(status);
}

std::vector<GameMask> Engine::snapshot_sorted() const {
    std::vector<GameMask> wheel;
    wheel.reserve(count);
    for (std::size_t s = 0; s < games.size(); ++s)
        if (active[s]) wheel.push_back(games[s]);
    sort_canonical(wheel);
    return wheel;
}

void sort_canonical(std::vector<GameMask>& wheel) {
    for (GameMask& g : wheel) g = reverse_bits(g);
    std::sort(wheel.begin(), wheel.end(), std::greater<>());
    for (GameMask& g : wheel) g = reverse_bits(g);
}

}  // namespace korvex
