// The guarantee report on a large wheel, by pass-worker count: formations per second
// (the marking pass and the scan together). Run with --benchmark_repetitions and read
// the medians.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "engine/primitives.h"
#include "service/hits_report.h"

namespace korvex {
namespace {

const ParamsDto kParams{60, 6, 4, 6};
constexpr std::size_t kGames = 3'000;

const std::vector<GameMask>& wheel() {
    static const std::vector<GameMask> games = [] {
        SplitMix64 rng{59087};
        std::vector<GameMask> out;
        for (std::size_t i = 0; i < kGames; ++i)
            out.push_back(random_game(rng, kParams.v, kParams.k));
        return out;
    }();
    return games;
}

void BM_HitsReport(benchmark::State& state) {
    const unsigned workers = static_cast<unsigned>(state.range(0));
    const auto& games = wheel();
    u64 formations = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::atomic<u64> done{0};
        auto result = hits_job(games, kParams, cancel, done, workers);
        if (!result) state.SkipWithError("cancelado");
        formations += result->formations;
        benchmark::DoNotOptimize(result->dist.data());
    }
    state.counters["formations_per_s"] =
        benchmark::Counter(static_cast<double>(formations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HitsReport)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex
