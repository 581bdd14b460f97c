// Adding quad-grid meshes (the cost per face should stay flat: 316 x 316 within 1.5x of
// 100 x 100 per face) and dividing one edge per committed operation inside grids of 1,000 and
// 100,000 faces (the large within 3x of the small).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/src/state/ModelState.h"

namespace {

using Point = cgmath::Point3<double>;

struct Grid {
  std::vector<Point> points;
  std::vector<model::MeshPolygon> polygons;
};

/// `k` x `rows` unit quads in z = 0.
Grid QuadGrid(int k, int rows) {
  Grid grid;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= k; ++x) grid.points.push_back({double(x), double(y), 0});
  }
  const auto at = [&](int x, int y) { return static_cast<std::uint32_t>(y * (k + 1) + x); };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < k; ++x) {
      grid.polygons.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}, {}});
    }
  }
  return grid;
}

void BM_AddMeshGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const Grid grid = QuadGrid(side, side);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<model::Model> m = model::Model::CreateEmpty();
    std::optional<model::ModelOperation> operation;
    if (auto begun = m->BeginOperation("mesh")) operation.emplace(std::move(*begun));
    state.ResumeTiming();
    auto faces = m->RootContext().AddMesh(*operation, grid.points, grid.polygons, {});
    if (!faces) state.SkipWithError(faces.error().message.c_str());
    benchmark::DoNotOptimize(faces);
    auto committed = operation->Commit();
    benchmark::DoNotOptimize(committed);
    state.PauseTiming();
    faces = {};
    operation.reset();
    m.reset();  // tearing the model down is not part of adding the mesh
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * grid.polygons.size());
}
BENCHMARK(BM_AddMeshGrid)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_DivideEdgeInContext(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const int rows = faces >= 100'000 ? 250 : 25;
  const Grid grid = QuadGrid(faces / rows, rows);
  model::Model m = model::Model::CreateEmpty();
  {
    auto operation = m.BeginOperation("grid");
    if (!m.RootContext().AddMesh(*operation, grid.points, grid.polygons, {}) || !operation->Commit()) {
      state.SkipWithError("grid setup failed");
      return;
    }
  }
  model::Entities root = m.RootContext();
  std::vector<model::Edge> edges = root.Edges();
  std::size_t next = 0;
  {
    // The first edit builds the context's lookup indexes; a user meets that once per model.
    auto operation = m.BeginOperation("warm up");
    if (!root.DivideEdge(*operation, edges[next], 2) || !operation->Commit()) {
      state.SkipWithError("warm-up divide failed");
      return;
    }
  }
  if (!m.Undo()) {
    state.SkipWithError("undoing the warm-up divide failed");
    return;
  }
  const model::detail::ModelState& counts = *m.State();
  const std::uint64_t rebuildsBefore = counts.index_rebuild_count;
  const std::uint64_t scansBefore = counts.box_scan_count;
  const std::uint64_t derivedBefore = counts.derived_rebuild_count;
  for (auto _ : state) {
    bool done = false;
    {
      auto operation = m.BeginOperation("divide");
      auto pieces = root.DivideEdge(*operation, edges[next], 2);
      if (!pieces) state.SkipWithError(pieces.error().message.c_str());
      auto committed = operation->Commit();
      done = pieces && committed;
      benchmark::DoNotOptimize(committed);
    }
    // Undone outside the timing, so that every divide meets a context of the same size and
    // the same history instead of one grown by the divides before it.
    state.PauseTiming();
    if (!done || !m.Undo()) state.SkipWithError("undoing the divide failed");
    next = (next + 1) % edges.size();
    state.ResumeTiming();
  }
  // Per divide with its undo: whole rebuilds of a lookup index and box queries answered by
  // scanning a list, both 0 when a commit costs what it changed, and updates of the derived
  // bounds (one for the divide, one for the undo).
  const auto perDivide = [&](std::uint64_t after, std::uint64_t before) {
    return benchmark::Counter(static_cast<double>(after - before), benchmark::Counter::kAvgIterations);
  };
  state.counters["rebuilds"] = perDivide(counts.index_rebuild_count, rebuildsBefore);
  state.counters["scans"] = perDivide(counts.box_scan_count, scansBefore);
  state.counters["derived"] = perDivide(counts.derived_rebuild_count, derivedBefore);
}
BENCHMARK(BM_DivideEdgeInContext)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
