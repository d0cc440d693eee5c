// Reading wheel files: the grammar over a file held in memory, by number of games.
#include <benchmark/benchmark.h>

#include "engine/primitives.h"
#include "service/matriz_file.h"

namespace korvex {
namespace {

// `count` distinct 6-number games as an exported TXT file would hold them.
std::string wheel_file(u64 count) {
    const PascalTable pascal;
    std::string text = "; C(40,6,3,6)\n";
    for (u64 i = 0; i < count; ++i) {
        GameMask g = unrank_combination(pascal, i, 6);
        for (bool first = true; g; g &= g - 1, first = false) {
            const int n = std::countr_zero(g) + 1;
            if (!first) text += ' ';
            text += static_cast<char>('0' + n / 10);
            text += static_cast<char>('0' + n % 10);
        }
        text += '\n';
    }
    return text;
}

void BM_ParseMatriz(benchmark::State& state) {
    const std::string bytes = wheel_file(static_cast<u64>(state.range(0)));
    for (auto _ : state) {
        MatrizRead read = parse_matriz_bytes(bytes);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseMatriz)->Arg(1'000)->Arg(65'535)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One line of 64 MiB of short text tokens before any game: judged as it streams by, it costs
// no memory beyond the file's bytes.
void BM_ParseMatrizOneLongLine(benchmark::State& state) {
    std::string bytes;
    bytes.reserve(std::size_t{64} << 20);
    while (bytes.size() + 3 <= (std::size_t{64} << 20)) bytes += "ab ";
    bytes += "\n01 02 03\n";
    for (auto _ : state) {
        MatrizRead read = parse_matriz_bytes(bytes);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseMatrizOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex
