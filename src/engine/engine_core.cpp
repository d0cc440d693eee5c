#include <algorithm>

#include "engine/engine.h"

namespace korvex {

Engine::Engine(const ParamsDto& p, u64 seed) : params(p) {
    if (p.v > 64 || p.m > 64) internal_error("motor com parametros fora da faixa");
    const u64 n = pascal(p.v, p.m);
    if (n >= kNotListed) internal_error("motor com formacoes demais");
    cover.assign(n, 0);
    cover_xor.assign(n, 0);
    uncovered_list.resize(n);
    uncovered_pos.resize(n);
    for (u32 f = 0; f < n; ++f) {
        uncovered_list[f] = f;
        uncovered_pos[f] = f;
    }
    start = Clock::now();
    full_mask = korvex::full_mask(p.v);
    rng.state = seed ^ 0x9E3779B97F4A7C15ULL;
}

std::vector<FormationMask> Engine::covered_formations(GameMask game) const {
    std::vector<FormationMask> out;
    for_each_covered_formation(game, [&](FormationMask f) { out.push_back(f); });
    return out;
}

void Engine::bump_cover(u32 f, u32 s) {
    const u16 before = cover[f];
    if (before == 0) {
        unique[s] += 1;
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
        if (--unique[o] == 0 && candidate_mode) candidates.push_back(o);
    }
    cover[f] = before + 1;
    cover_xor[f] ^= s;
}

void Engine::drop_cover(u32 f, u32 s) {
    const u16 after = cover[f] - 1;
    cover[f] = after;
    cover_xor[f] ^= s;
    if (after == 1) {
        unique[cover_xor[f]] += 1;
    } else if (after == 0) {
        unique[s] -= 1;
        if (uncovered_pos[f] == kNotListed) {
            uncovered_pos[f] = static_cast<u32>(uncovered_list.size());
            uncovered_list.push_back(f);
        }
    }
}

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
    for_each_covered_formation(game, [&](FormationMask f) {
        bump_cover(static_cast<u32>(rank_combination(pascal, f)), s);
    });
    count += 1;
    max_total = std::max(max_total, count);
    if (unique[s] == 0 && candidate_mode) candidates.push_back(s);
}

void Engine::remove_game(u32 s) {
    for_each_covered_formation(games[s], [&](FormationMask f) {
        drop_cover(static_cast<u32>(rank_combination(pascal, f)), s);
    });
    active[s] = 0;
    free_slots.push_back(s);
    count -= 1;
    deleted += 1;
}

void Engine::move_number(u32 s, GameMask out, GameMask in) {
    const GameMask game = games[s];
    const GameMask kept = game & ~out;
    const GameMask outside = full_mask & ~(game | in);
    const u32 a_size = params.t - 1;
    const u32 b_size = params.m - params.t;
    for (SubsetWalk a(kept, a_size); a.valid(); a.next())
        for (SubsetWalk b(outside, b_size); b.valid(); b.next())
            bump_cover(static_cast<u32>(rank_combination(pascal, in | a.value() | b.value())), s);
    for (SubsetWalk a(kept, a_size); a.valid(); a.next())
        for (SubsetWalk b(outside, b_size); b.valid(); b.next())
            drop_cover(static_cast<u32>(rank_combination(pascal, out | a.value() | b.value())), s);
    games[s] = kept | in;
    moved += 1;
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
    status.uncovered = uncovered_list.size();
    status.temperature = temperature;
    status.target = target;
    status.way = way;
    status.elapsed = duration_between(start, Clock::now());
    if (best != kU64Max) {
        status.best = best;
        if (status.best_wheel.size() != best_wheel.size()) status.best_wheel = best_wheel;
    }
}

std::vector<GameMask> Engine::snapshot_sorted() const {
    std::vector<GameMask> wheel;
    wheel.reserve(count);
    for (std::size_t s = 0; s < games.size(); ++s)
        if (active[s]) wheel.push_back(games[s]);
    sort_canonical(wheel);
    return wheel;
}

namespace {

u64 reverse_bits(u64 x) {
    x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
    x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return __builtin_bswap64(x);
}

}  // namespace

void sort_canonical(std::vector<GameMask>& wheel) {
    for (GameMask& g : wheel) g = reverse_bits(g);
    std::sort(wheel.begin(), wheel.end(), std::greater<>());
    for (GameMask& g : wheel) g = reverse_bits(g);
}

}  // namespace korvex
