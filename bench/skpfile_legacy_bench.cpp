// Parsing legacy ".skp" files (class archives) of a grid of quads at 10,000 and 1,000,000
// faces: the cost per face may grow at most 1.5x between the sizes.
#include <benchmark/benchmark.h>

#include <map>

#include "skpfile/Parse.h"
#include "support/LegacyGridFile.h"

namespace {

using namespace skptest;

const Bytes& GridFile(std::uint64_t faces) {
  static std::map<std::uint64_t, Bytes> cache;
  auto it = cache.find(faces);
  if (it == cache.end()) it = cache.emplace(faces, LegacyGridFile(faces, 20)).first;
  return it->second;
}

void BM_ParseLegacySkpFile(benchmark::State& state) {
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const Bytes& file = GridFile(faces);
  for (auto _ : state) {
    auto model = skpfile::parse(file);
    if (!model || model->root.faces.size() != faces || !model->root.faces.begin()->second.front_material) {
      state.SkipWithError("the parse did not read every face");
      break;
    }
    benchmark::DoNotOptimize(model);
  }
  state.counters["ns_per_face"] = benchmark::Counter(
      static_cast<double>(state.iterations() * faces) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ParseLegacySkpFile)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
