/*
 * Times verify_package on a package of range(0) MiB, signed by a test key with a release comment
 * for 1.4.0 and, when range(1) is nonzero, in prehashed form; the bytes processed turn the time
 * into a throughput.
 */
#include <benchmark/benchmark.h>

#include "test_signer.h"
#include "update/minisign.h"

namespace korvex::update {
namespace {

void BM_VerifyPackage(benchmark::State& state) {
    const bool prehashed = state.range(1) != 0;
    // range(0) << 20 counts MiB: 32 gives 33,554,432 bytes, then filled with a fixed pattern.
    std::string package(static_cast<std::size_t>(state.range(0)) << 20, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 131 >> 3);
    testing::TestKey key;
    std::string signature = key.sign(package, testing::release_comment("1.4.0"), prehashed);
    std::string public_key = key.public_key();
    std::span bytes(reinterpret_cast<const unsigned char*>(package.data()), package.size());
    for (auto _ : state)
        verify_package(bytes, signature, public_key, {"1.4.0", "linux", "x86_64", "korvex"});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.size()));
}
// 32 MiB, prehashed: the only form a release may carry.
BENCHMARK(BM_VerifyPackage)->Args({32, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex::update
