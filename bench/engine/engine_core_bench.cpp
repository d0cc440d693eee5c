// The engine's hottest operations: rank and unrank, the formations of a game, adding and
// removing a game and moving one number, on the default 15/6/4/5 and on 60/6/4/6 (50
// million formations, 700 MB of counters), each engine holding a wheel of random games.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace korvex {
namespace {

// Set 0 is 15/6/4/5 and every other value 60/6/4/6; the registrations below pass only 0 and 1.
ParamsDto params_of(int which) {
    return which == 0 ? ParamsDto{15, 6, 4, 5} : ParamsDto{60, 6, 4, 6};
}
// Games put in the shared engine of each set: 40 for set 0, 2,300 for the other.
u32 wheel_size_of(int which) {
    return which == 0 ? 40 : 2'300;
}

// One engine per parameter set, built once and shared by the benchmarks that change it
// only through balanced operations.
Engine& engine_of(int which) {
    // Static, so each engine is built on the first request for its set and reused by every later
    // benchmark of the process, carrying over what the add-remove and move benchmarks change.
    static std::map<int, std::unique_ptr<Engine>> engines;
    auto& slot = engines[which];
    if (!slot) {
        slot = std::make_unique<Engine>(params_of(which), 59087);
        // A fixed seed fills the wheel with the same games on every run.
        SplitMix64 rng{1};
        const ParamsDto p = params_of(which);
        for (u32 i = 0; i < wheel_size_of(which); ++i) slot->add_game(random_game(rng, p.v, p.k));
    }
    return *slot;
}

void label(benchmark::State& state, int which) {
    const ParamsDto p = params_of(which);
    state.SetLabel(std::to_string(p.v) + "/" + std::to_string(p.k) + "/" + std::to_string(p.t) +
                   "/" + std::to_string(p.m));
}

void BM_Rank(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const ParamsDto p = params_of(which);
    PascalTable table;
    SplitMix64 rng{3};
    // The 4096 inputs are drawn before timing; as 4096 is a power of two, i & 4095 wraps the
    // index, so 4095 + 1 gives 0.
    std::vector<u64> masks(4096);
    for (u64& m : masks) m = random_game(rng, p.v, p.m);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rank_combination(table, masks[i]));
        i = (i + 1) & 4095;
    }
    label(state, which);
}

void BM_Unrank(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const ParamsDto p = params_of(which);
    PascalTable table;
    SplitMix64 rng{4};
    std::vector<u64> indexes(4096);
    // Each index is drawn with rng.below on table(v, m), so its range follows the parameter set.
    for (u64& x : indexes) x = rng.below(table(p.v, p.m));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unrank_combination(table, indexes[i], p.m));
        i = (i + 1) & 4095;
    }
    label(state, which);
}

void BM_CoveredFormationsList(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const Engine& e = engine_of(which);
    // Seed 5 here and in the ranked benchmark, so both see the same games; drawing each game lies
    // inside the timed loop.
    SplitMix64 rng{5};
    for (auto _ : state) {
        auto list = e.covered_formations(random_game(rng, e.params.v, e.params.k));
        benchmark::DoNotOptimize(list.data());
    }
    label(state, which);
}

void BM_CoveredFormationsRanked(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const Engine& e = engine_of(which);
    SplitMix64 rng{5};
    for (auto _ : state) {
        u64 sum = 0;
        e.for_each_covered_formation(
            random_game(rng, e.params.v, e.params.k),
            [&](FormationMask f) { sum += rank_combination(e.pascal, f); });
        benchmark::DoNotOptimize(sum);
    }
    label(state, which);
}

// One add and one remove of the same game (the wheel keeps its size).
void BM_AddRemoveGame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Engine& e = engine_of(which);
    SplitMix64 rng{6};
    for (auto _ : state) {
        // The remove targets the last free slot or, with none, the index one past the games
        // vector, which pairs it with the add only if add_game fills that place.
        const u32 slot =
            e.free_slots.empty() ? static_cast<u32>(e.games.size()) : e.free_slots.back();
        e.add_game(random_game(rng, e.params.v, e.params.k));
        e.remove_game(slot);
    }
    label(state, which);
}

void BM_MoveNumber(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Engine& e = engine_of(which);
    SplitMix64 rng{7};
    for (auto _ : state) {
        const u32 s = random_active_slot(rng, e.active);
        const GameMask g = e.games[s];
        // One number of the game goes out and one from full_mask outside it comes in, so the game
        // keeps its size while the shared wheel's contents drift between iterations.
        e.move_number(s, rng.pick_bit(g), rng.pick_bit(e.full_mask & ~g));
    }
    label(state, which);
}

BENCHMARK(BM_Rank)->Arg(0)->Arg(1);
BENCHMARK(BM_Unrank)->Arg(0)->Arg(1);
BENCHMARK(BM_CoveredFormationsList)->Arg(0)->Arg(1);
BENCHMARK(BM_CoveredFormationsRanked)->Arg(0)->Arg(1);
BENCHMARK(BM_AddRemoveGame)->Arg(0)->Arg(1);
BENCHMARK(BM_MoveNumber)->Arg(0)->Arg(1);

}  // namespace
}  // namespace korvex
