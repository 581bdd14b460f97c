// The walk over the model data of a grid of quads in the model's own entities, at 10,000 and
// 1,000,000 faces: the cost per face may grow at most 1.5x between them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "skpfile/ModelData.h"
#include "skpfile/support/RecordWriter.h"

namespace {

using namespace skptest;

// s × s quads sharing vertices and edges: (s + 1)² vertices, 2s(s + 1) edges, s² faces.
Bytes GridModelData(std::uint64_t side) {
  Bytes entities;
  const std::uint64_t row = side + 1;
  const auto vertex = [&](std::uint64_t x, std::uint64_t y) { return 1 + y * row + x; };
  const std::uint64_t firstEdge = 1 + row * row;
  const auto horizontal = [&](std::uint64_t x, std::uint64_t y) { return firstEdge + y * side + x; };
  const auto vertical = [&](std::uint64_t x, std::uint64_t y) {
    return firstEdge + row * side + y * row + x;
  };
  for (std::uint64_t y = 0; y <= side; ++y) {
    for (std::uint64_t x = 0; x <= side; ++x) {
      Append(entities, Vertex(vertex(x, y), {double(x), double(y), 0}));
      if (x < side) Append(entities, Edge({.id = horizontal(x, y), .start = vertex(x, y), .end = vertex(x + 1, y)}));
      if (y < side) Append(entities, Edge({.id = vertical(x, y), .start = vertex(x, y), .end = vertex(x, y + 1)}));
    }
  }
  const std::uint64_t firstFace = firstEdge + 2 * side * row;
  for (std::uint64_t y = 0; y < side; ++y) {
    for (std::uint64_t x = 0; x < side; ++x) {
      Append(entities, Face({.id = firstFace + y * side + x,
                             .loops = {{{horizontal(x, y), false}, {vertical(x + 1, y), false},
                                        {horizontal(x, y + 1), true}, {vertical(x, y), true}}},
                             .front = 4,
                             .layer = 7}));
    }
  }
  return Cat({Layers({{7, "Walls", 0}}), MaterialId(4, "Brick"), Record("F601", entities)});
}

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
