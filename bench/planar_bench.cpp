// Planar region discovery on edge grids, and face-cache rebuilds and box queries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/src/state/FaceCache.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/geometry/PlanarRegions.h"

namespace {

using model::EntityId;
using model::EntityKind;
using namespace model::detail;

// An n x n grid of unit cells written into `state`: (n + 1)² vertices, 2n(n + 1) edges.
std::vector<EntityId> WriteGrid(MutationWriter& writer, int n, std::vector<EntityId>* vertexIds = nullptr) {
  std::vector<EntityId> vertices;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{{double(x), double(y), 0}}));
    }
  }
  auto at = [&](int x, int y) { return vertices[static_cast<std::size_t>(y * (n + 1) + x)]; };
  std::vector<EntityId> edges;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (x + dx > n || y + dy > n) continue;
        EdgeData edge;
        edge.start = at(x, y);
        edge.end = at(x + dx, y + dy);
        edges.push_back(writer.CreateEntity(EntityKind::Edge, std::move(edge)));
      }
    }
  }
  if (vertexIds) *vertexIds = std::move(vertices);
  return edges;
}

// Region discovery over a grid of about `state.range(0)` edges.
void BM_DiscoverPlanarRegionsGrid(benchmark::State& bench) {
  const int n = static_cast<int>(std::sqrt(static_cast<double>(bench.range(0)) / 2.0));
  ModelState state;
  state.history->active.emplace();
  MutationWriter writer(state);
  const std::vector<EntityId> edges = WriteGrid(writer, n);
  const Plane plane = *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  std::size_t regions = 0;
  for (auto _ : bench) {
    const std::vector<PlanarRegion> found = DiscoverPlanarRegions(state, edges, plane);
    regions = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  bench.counters["edges"] = static_cast<double>(edges.size());
  bench.counters["regions"] = static_cast<double>(regions);
}
BENCHMARK(BM_DiscoverPlanarRegionsGrid)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Writes an n x n grid of quad faces into context 0 of a new model state.
void WriteFaceGrid(ModelState& state, MutationWriter& writer, int n) {
  std::vector<EntityId> vertices;
  const std::vector<EntityId> edges = WriteGrid(writer, n, &vertices);
  for (const EntityId v : vertices) writer.AddToContext(0, v);
  for (const EntityId e : edges) writer.AddToContext(0, e);
  // Edge k of the grid writer: per vertex (x, y) first the x edge, then the y edge.
  std::vector<std::int64_t> xEdge(static_cast<std::size_t>((n + 1) * (n + 1)), -1);
  std::vector<std::int64_t> yEdge(xEdge.size(), -1);
  std::size_t k = 0;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      const std::size_t v = static_cast<std::size_t>(y * (n + 1) + x);
      if (x < n) xEdge[v] = static_cast<std::int64_t>(k++);
      if (y < n) yEdge[v] = static_cast<std::int64_t>(k++);
    }
  }
  auto vertex = [&](int x, int y) { return static_cast<std::size_t>(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      FaceLoopSpec loop;
      loop.edges = {edges[xEdge[vertex(x, y)]], edges[yEdge[vertex(x + 1, y)]],
                    edges[xEdge[vertex(x, y + 1)]], edges[yEdge[vertex(x, y)]]};
      loop.reversed = {false, false, true, true};
      writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    }
  }
  (void)state;
}

// A full rebuild of the face cache of a context of n² faces. Second argument 1: the caches
// are cold when the rebuild starts, as after the edit and the redraws that come before the
// next rebuild; 0: the records are still warm from the rebuild before. The 10k model fits
// in the last-level cache and the larger ones do not, so 100k against 1M compares two models
// read from memory alike. The first build, which allocates the cache's storage, is untimed:
// later rebuilds reuse it.
void BM_FaceCacheRebuild(benchmark::State& bench) {
  const int n = static_cast<int>(std::sqrt(static_cast<double>(bench.range(0))));
  ModelState state;
  state.history->active.emplace();
  MutationWriter writer(state);
  WriteFaceGrid(state, writer, n);
  const bool cold = bench.range(1) != 0;
  // Written over to evict the model: larger than the last-level cache.
  static std::vector<char> buffer(64u << 20);
  benchmark::DoNotOptimize(GetFaceCache(state, 0).faces.data());
  for (auto _ : bench) {
    GetFaceCache(state, 0).valid = false;
    if (cold) {
      bench.PauseTiming();
      for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<char>(buffer[i] + 1);
      benchmark::DoNotOptimize(buffer.data());
      bench.ResumeTiming();
    }
    benchmark::DoNotOptimize(GetFaceCache(state, 0).faces.data());
  }
  bench.counters["faces"] = static_cast<double>(n) * n;
}
BENCHMARK(BM_FaceCacheRebuild)->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Box queries of about one cell on a cached context of n² faces.
void BM_FaceCacheBoxQuery(benchmark::State& bench) {
  const int n = static_cast<int>(std::sqrt(static_cast<double>(bench.range(0))));
  FaceCache cache;
  std::vector<cgmath::BBox3<double>> boxes;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      cache.faces.push_back(EntityId(static_cast<std::uint64_t>(y * n + x)));
      boxes.push_back({{double(x), double(y), 0}, {x + 1.0, y + 1.0, 0}});
    }
  }
  cache.boxTree.BuildInCurveOrder(std::move(boxes));
  cache.valid = true;
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> position(0, n);
  const cgmath::Affine3<double> identity{};
  std::size_t hits = 0;
  for (auto _ : bench) {
    const double x = position(random), y = position(random);
    const std::vector<EntityId> found = QueryFaces(cache, {{x, y, -1}, {x + 0.5, y + 0.5, 1}}, identity);
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  bench.counters["faces"] = static_cast<double>(n) * n;
  bench.counters["hits/query"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FaceCacheBoxQuery)->Arg(1'000)->Arg(1'000'000);

// The face cache's box-tree build alone, over the boxes of an n x n grid of unit faces listed
// row by row, with working storage reused between builds as the cache reuses it.
void BM_BoxTreeCurveBuild(benchmark::State& bench) {
  const int n = static_cast<int>(std::sqrt(static_cast<double>(bench.range(0))));
  std::vector<cgmath::BBox3<double>> boxes;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) boxes.push_back({{double(x), double(y), 0}, {x + 1.0, y + 1.0, 0}});
  }
  BoxTree tree;
  BoxTree::CurveScratch scratch;
  for (auto _ : bench) {
    tree.BuildInCurveOrder(std::move(boxes), scratch);
    benchmark::DoNotOptimize(tree.nodes.data());
    boxes = std::move(tree.boxes);
  }
  bench.counters["boxes"] = static_cast<double>(n) * n;
}
BENCHMARK(BM_BoxTreeCurveBuild)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Coverage of two regular polygons of n points each that cross at 2n points: every piece of
// the arrangement is a crossing's neighbour.
void BM_OverlapOfCrossingPolygons(benchmark::State& bench) {
  const int n = static_cast<int>(bench.range(0));
  auto polygon = [n](double radius, double phase) {
    PolygonSet set(1);
    for (int i = 0; i < n; ++i) {
      const double angle = phase + 2 * 3.141592653589793 * i / n;
      set[0].push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    return set;
  };
  const PolygonSet a = polygon(1.0, 0.0);
  const PolygonSet b = polygon(1.0, 3.141592653589793 / n);
  const Plane plane = *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  for (auto _ : bench) benchmark::DoNotOptimize(extrusion::Covered(a, b, plane));
}
BENCHMARK(BM_OverlapOfCrossingPolygons)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
