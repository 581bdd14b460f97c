// Shapes from console scripts over large models: 1,000 rectangles or circles drawn among the
// edges of a root of 10,000 and of 1,000,000 edges (goal: the large within 1.5x per shape), and
// mergeCoplanarFaces over 10,000 and 100,000 coplanar triangles (goal: within 2x per erased
// edge).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/MeshInput.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"
#include "support/BuiltEdges.h"
#include "support/ScriptHost.h"

namespace {

using bench_support::RunConsole;
using bench_support::ScriptHost;

model::ModelBuilder NewBuilder() {
  return model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
}

// One shape in each of the cells of row 5, in the free corner of the cell, all in one operation.
constexpr const char* kRectanglesText =
    "{ const m = plenora.activeModel; const e = m.entities; m.operation('Shapes', () => {"
    " for (let i = 0; i < 1000; ++i) e.addRectangle([i + 0.6, 5.6, 0], 0.2, 0.2); }); }";
constexpr const char* kCirclesText =
    "{ const m = plenora.activeModel; const e = m.entities; m.operation('Shapes', () => {"
    " for (let i = 0; i < 1000; ++i) e.addCircle([i + 0.75, 5.75, 0], 0.1); }); }";

/// Builds the root's spatial and edge indexes, which the model makes on first use.
void BuildIndexes(model::Model& model) {
  cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(cgmath::Point3<double>{0, 5, 0});
  box.Extend(cgmath::Point3<double>{1, 6, 0});
  const std::vector<model::Edge> edges = model.RootContext().EdgesInBox(box);
  if (edges.empty()) std::abort();
  benchmark::DoNotOptimize(edges.front().Start().Edges());
}

void DrawShapes(benchmark::State& state, const char* text) {
  const auto edges = static_cast<std::uint64_t>(state.range(0));
  ScriptHost host(bench_support::BuiltEdges(edges));
  BuildIndexes(host.Model());
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    const std::string error = RunConsole(*runtime, host, text);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    // Undone, so that every run draws into the same model. The undo drops the context's
    // indexes, which the session's previous edit would have left built.
    if (const std::string undone = RunConsole(*runtime, host, "plenora.activeModel.undo()"); !undone.empty()) {
      state.SkipWithError(undone.c_str());
    }
    BuildIndexes(host.Model());
    state.ResumeTiming();
  }
  state.counters["per_shape"] =
      benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptRectanglesAmongEdges(benchmark::State& state) { DrawShapes(state, kRectanglesText); }
void BM_ScriptCirclesAmongEdges(benchmark::State& state) { DrawShapes(state, kCirclesText); }

/// A grid of `columns` × `rows` unit squares, each as two triangles, coplanar and unpainted.
model::Model TriangleGrid(int columns, int rows) {
  model::Model model = std::move(*NewBuilder().Finish());
  std::vector<cgmath::Point3<double>> points;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) points.push_back({double(x), double(y), 0});
  }
  const auto at = [&](int x, int y) { return static_cast<std::uint32_t>(y * (columns + 1) + x); };
  std::vector<model::MeshPolygon> polygons;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      polygons.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}, std::nullopt});
      polygons.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}, std::nullopt});
    }
  }
  auto operation = model.BeginOperation("Mesh");
  if (!operation) std::abort();
  if (!model.RootContext().AddMesh(*operation, points, polygons, model::MeshOptions{})) std::abort();
  if (!operation->Commit()) std::abort();
  return model;
}

void BM_ScriptMergeCoplanarTriangles(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  const int columns = triangles == 10'000 ? 100 : 250;
  const int rows = triangles / 2 / columns;
  auto runtime = scripting::Runtime::Create();
  double erased = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<ScriptHost>(TriangleGrid(columns, rows));
    state.ResumeTiming();
    const std::string error =
        RunConsole(*runtime, *host,
                   "plenora.activeModel.operation('Merge', () => plenora.activeModel.entities.mergeCoplanarFaces())");
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    erased = std::strtod(runtime->ConsoleText().c_str(), nullptr);
    if (host->Model().RootContext().Faces().size() != 1) state.SkipWithError("the grid did not become one face");
    host.reset();
    state.ResumeTiming();
  }
  state.counters["erased"] = erased;
  state.counters["per_erased_edge"] =
      benchmark::Counter(erased, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ScriptRectanglesAmongEdges)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScriptCirclesAmongEdges)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScriptMergeCoplanarTriangles)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
