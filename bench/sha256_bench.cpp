// SHA-256 throughput over one large buffer in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/Sha256.h"

namespace {

void BM_Sha256(benchmark::State& bench) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bench.range(0)));
  // Byte i is the low eight bits of i * 131 + 7: the first three are 7, 138 and 13 (269 - 256),
  // and the pattern repeats every 256 bytes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (auto _ : bench) benchmark::DoNotOptimize(util::Sha256Hex(data));
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * bench.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

}  // namespace
