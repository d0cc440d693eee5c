// The results table and the export texts on a large wheel: a page of rows, the preview
// that the export dialog rebuilds on every keystroke, and the whole text.
#include <benchmark/benchmark.h>

#include "engine/primitives.h"
#include "service/export_text.h"
#include "service/table_query.h"

namespace korvex {
namespace {

constexpr u32 kV = 60;
constexpr u32 kK = 6;

// Built once, on the first call, from seed 12345: 200,000 random games of 6 numbers from 60,
// shared by every benchmark below.
const std::vector<GameMask>& big_wheel() {
    static const std::vector<GameMask> wheel = [] {
        SplitMix64 rng{12345};
        std::vector<GameMask> games(200'000);
        for (auto& g : games) g = random_game(rng, kV, kK);
        return games;
    }();
    return wheel;
}

void BM_RowsPageUnfiltered(benchmark::State& state) {
    const PascalTable table;
    // The same cache object, starting empty, is passed to every call of the loop.
    std::optional<RowsCache> cache;
    const TableQuery query{u8{7}, false, {1, 2, 3, 4, 5, 6}};
    for (auto _ : state) {
        // A page of 200 rows from offset 100,000, in the middle of the wheel.
        auto page = rows_page(big_wheel(), table, kV, 100'000, 200, query, cache);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_RowsPageUnfiltered);

void BM_RowsPageFilteredCached(benchmark::State& state) {
    const PascalTable table;
    std::optional<RowsCache> cache;
    const TableQuery query{u8{7}, true, {}};
    // One untimed call with the same query and cache, offset 0 and limit 0, so whatever rows_page
    // keeps in the cache exists before the first timed call.
    rows_page(big_wheel(), table, kV, 0, 0, query, cache);
    for (auto _ : state) {
        auto page = rows_page(big_wheel(), table, kV, 1'000, 200, query, cache);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_RowsPageFilteredCached);

void BM_ExportPreview20Lines(benchmark::State& state) {
    const ParamsDto params{kV, kK, 4, 6};
    std::vector<u8> labels;
    // One label per number, 1 through 60.
    for (u8 x = 1; x <= kV; ++x) labels.push_back(x);
    for (auto _ : state) {
        auto text = preview_export(params, big_wheel(), ExportFormat::Dat, 20, labels);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ExportPreview20Lines);

void BM_ExportWholeText(benchmark::State& state) {
    const ParamsDto params{kV, kK, 4, 6};
    for (auto _ : state) {
        auto text = format_export(params, big_wheel(), ExportFormat::Dat, std::nullopt);
        benchmark::DoNotOptimize(text);
    }
    // Items are games, so the rate reads as games written per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(big_wheel().size()));
}
BENCHMARK(BM_ExportWholeText)->Unit(benchmark::kMillisecond);

void BM_FindOrdinalScan(benchmark::State& state) {
    const PascalTable table;
    for (auto _ : state) {
        auto row = row_of_ordinal(big_wheel(), table, kV, 0);
        benchmark::DoNotOptimize(row);
    }
    // Each call is counted as all 200,000 games, so the rate reads as games per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(big_wheel().size()));
}
BENCHMARK(BM_FindOrdinalScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex
