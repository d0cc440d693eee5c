// The snapshot the page polls every 100 ms while a tab runs: building it from the record
// (preview included) and writing its JSON text.
#include <benchmark/benchmark.h>

#include "service/tab_snapshot.h"

namespace korvex {
namespace {

TabService finished_tab(const ParamsDto& params) {
    TabService tab = new_tab_service(params, Options{});
    tab.wheel = std::vector<GameMask>(5000, 0b111111);
    tab.status.phase = Phase::Concluido;
    tab.status.validated = true;
    tab.status.best = 5000;
    tab.run_kind = RunMode::Full;
    return tab;
}

void BM_BuildSnapshot(benchmark::State& state) {
    const TabService tab = finished_tab(ParamsDto{60, 6, 4, 5});
    for (auto _ : state) benchmark::DoNotOptimize(build_snapshot(tab));
}
BENCHMARK(BM_BuildSnapshot);

void BM_SerializeSnapshot(benchmark::State& state) {
    const TabSnapshot snap = build_snapshot(finished_tab(ParamsDto{60, 6, 4, 5}));
    for (auto _ : state) benchmark::DoNotOptimize(serialize_snapshot(snap));
}
BENCHMARK(BM_SerializeSnapshot);

void BM_FinishedEventPayload(benchmark::State& state) {
    const TabSnapshot snap = build_snapshot(finished_tab(ParamsDto{60, 6, 4, 5}));
    for (auto _ : state) benchmark::DoNotOptimize(finished_event_payload(1, snap));
}
BENCHMARK(BM_FinishedEventPayload);

}  // namespace
}  // namespace korvex
