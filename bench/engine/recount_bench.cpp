// The re-count of the final validation on the largest lottery set players wheel: 60/6/4/6
// (50 million formations) with a wheel of the size its reduction leaves (13,000 games),
// random games, so the marking visits the same number of game-formation pairs as a real
// wheel's. Arg: the pass workers; with one, the processor time is the whole pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/primitives.h"
#include "engine/recount.h"

namespace korvex {
namespace {

void BM_RecountMarking(benchmark::State& state) {
    const ParamsDto p{60, 6, 4, 6};
    SplitMix64 rng{11};
    std::vector<GameMask> wheel(13'000);
    for (GameMask& g : wheel) g = random_game(rng, p.v, p.k);
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        MatrixCheckProgress progress;
        benchmark::DoNotOptimize(recount_coverage(p, wheel, progress, workers).uncovered);
    }
    state.SetLabel("60/6/4/6, 13000 games");
}

BENCHMARK(BM_RecountMarking)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace korvex
