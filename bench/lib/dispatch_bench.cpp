// What one request costs the dispatcher itself, without the work of its command: the
// polls the page sends every 100-150 ms and the largest argument records.
#include <benchmark/benchmark.h>

#include "lib/dispatcher.h"
#include "service/app_state.h"

namespace korvex {
namespace {

using nlohmann::json;

void BM_FindCommand(benchmark::State& state) {
    const std::string_view names[] = {
        "stop",     "hits_progress", "clear_needs_confirm", "default_export_name",
        "Snapshot", "nada_disso"};
    for (auto _ : state)
        for (std::string_view name : names) benchmark::DoNotOptimize(find_command(name));
    state.SetItemsProcessed(state.iterations() * std::size(names));
}
BENCHMARK(BM_FindCommand);

// Decoding only: the saved tabs of a start-up with ten tabs, and a page of rows.
void BM_DecodeArguments(benchmark::State& state) {
    json abas = json::array();
    for (int i = 0; i < 10; ++i)
        abas.push_back({{"p", {{"v", 15}, {"k", 6}, {"t", 4}, {"m", 5}}},
                        {"o", {true, 30, true, 59087 + i}},
                        {"nome", "Meu Jogo"}});
    const json saved = {{"abas", abas}};
    const json rows = {{"aba", 1},
                       {"offset", 200},
                       {"limit", 200},
                       {"query", {{"dezena", 7}, {"only_highlighted", true}, {"draw", {1, 2, 3}}}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_command_args("abrir_abas", saved));
        benchmark::DoNotOptimize(check_command_args("rows", rows));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DecodeArguments);

// A whole synchronous request that does almost nothing: hits_progress of a running report.
void BM_DispatchProgressPoll(benchmark::State& state) {
    AppState st;
    HitsJob job;
    job.total = 3003;
    st.hits[1] = job;
    CommandContext ctx{.st = &st};
    const json payload = {{"aba", 1}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        dispatch_command(ctx, "hits_progress", payload,
                         [&](CommandAnswer answer) { bytes += answer.text.size(); });
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchProgressPoll);

}  // namespace
}  // namespace korvex
