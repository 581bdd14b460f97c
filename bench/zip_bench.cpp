// Throughput of zip reading and writing and of SHA-256, each at two sizes.
#include <benchmark/benchmark.h>

#include "document/Sha256.h"
#include "document/Zip.h"

namespace {

constexpr zip::ReadLimits kLimits{4096, 256 * 1024 * 1024};

// The seed is fixed, so each call with the same size returns the same bytes and runs can be
// compared. Such bytes hardly compress.
std::vector<std::uint8_t> Noise(std::size_t size) {
  std::vector<std::uint8_t> b(size);
  std::uint32_t seed = 12345;
  for (auto& byte : b) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of this kind of generator repeat quickly: the lowest bit just alternates, as
    // multiplier and increment are both odd. The top byte varies far better.
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

// Sixteen files sharing `totalBytes`: what a material or a small plugin holds.
std::vector<zip::ZipEntry> Entries(std::size_t totalBytes) {
  std::vector<zip::ZipEntry> entries;
  for (int i = 0; i < 16; ++i) {
    // Both benchmark sizes divide evenly, giving 4 KiB files for 64 KiB and 1 MiB files for 16
    // MiB. A size that is not a multiple of 16 would lose its remainder, and the reported bytes
    // would be too high.
    entries.push_back({"files/" + std::to_string(i) + ".bin", Noise(totalBytes / 16)});
  }
  return entries;
}

void BM_WriteArchive(benchmark::State& state) {
  const auto entries = Entries(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto archive = zip::WriteArchive(entries);
    benchmark::DoNotOptimize(archive);
  }
  // Counts only the files' contents, not their names or the archive's own headers.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteArchive)->Arg(64 << 10)->Arg(16 << 20);

void BM_ReadStoredArchive(benchmark::State& state) {
  // Built before the loop, so writing the archive is not part of the measured time.
  const auto archive = zip::WriteArchive(Entries(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto entries = zip::ReadArchive(*archive, kLimits, false);
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadStoredArchive)->Arg(64 << 10)->Arg(16 << 20);

void BM_Sha256(benchmark::State& state) {
  const auto data = Noise(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto hex = util::Sha256Hex(data);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace
