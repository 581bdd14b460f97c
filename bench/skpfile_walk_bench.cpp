// The walk over the model data of a grid of quads in the model's own entities, at 10,000 and
// 1,000,000 faces: the cost per face may grow at most 1.5x between them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "skpfile/ModelData.h"
#include "support/SkpGrid.h"

namespace {

using namespace skptest;

const Bytes& ModelData(std::uint64_t faces) {
  static std::map<std::uint64_t, Bytes> cache;
  auto it = cache.find(faces);
  if (it == cache.end()) {
    std::uint64_t side = 1;
    while (side * side < faces) ++side;
    it = cache.emplace(faces, GridModelData(side)).first;
  }
  return it->second;
}

void BM_WalkModelData(benchmark::State& state) {
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const Bytes& md = ModelData(faces);
  for (auto _ : state) {
    auto parsed = skpfile::read_model_data(md);
    if (!parsed || parsed->root.geometry.faces.size() != faces) {
      state.SkipWithError("the walk did not read every face");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * faces));
  // Time per face in nanoseconds: a rate of faces per nanosecond, inverted.
  state.counters["ns_per_face"] = benchmark::Counter(
      static_cast<double>(state.iterations() * faces) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_WalkModelData)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
