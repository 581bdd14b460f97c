// Meshes from scripts: quads added through a MeshBuilder by a console script, and the addMesh
// call of a built builder against the same model::Entities::AddMesh call from C++.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/MeshInput.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"
#include "support/ScriptHost.h"

namespace {

using bench_support::ScriptHost;

model::Model EmptyModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  return std::move(*builder.Finish());
}

// Smallest square side whose grid has room for all the quads. 10,000 gives exactly 100; 100,000
// gives 317, whose 100,489 cells are not all used: the last occupied row, 315, holds 145 quads.
int Side(int quads) { return static_cast<int>(std::ceil(std::sqrt(double(quads)))); }

/// Console text that fills `mesh` with `quads` unit quads on a square grid, sharing corners.
std::string BuildMeshText(int quads) {
  const std::string side = std::to_string(Side(quads));
  // `var` makes `mesh` a global that a later console run in the same runtime can still read, and
  // lets the text run again there without a redeclaration error. Each quad passes its four corners
  // as coordinates, so shared corners are repeated in the calls.
  return "var mesh = new plenora.MeshBuilder();\n"
         "for (let i = 0; i < " +
         std::to_string(quads) + "; ++i) {\n  const x = i % " + side + ", y = Math.floor(i / " + side +
         ");\n  mesh.addPolygon([[x, y, 0], [x + 1, y, 0], [x + 1, y + 1, 0], [x, y + 1, 0]]);\n}\n";
}

// Needs the global `mesh` left by BuildMeshText in the same runtime. The closing 0 makes the text
// end in a plain number instead of the result of the operation.
constexpr const char* kAddMeshText =
    "plenora.activeModel.operation('Mesh', () => plenora.activeModel.entities.addMesh(mesh)); 0";

// Reports seconds per quad: three iterations of 100,000 quads in 0.6 s give 0.6 / 300,000, or 2
// microseconds.
void PerQuad(benchmark::State& state, int quads) {
  state.counters["per_quad"] =
      benchmark::Counter(double(quads), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole script: building the mesh quad by quad, then adding it.
void BM_ScriptMeshQuads(benchmark::State& state) {
  const int quads = static_cast<int>(state.range(0));
  auto runtime = scripting::Runtime::Create();
  // Joining both texts into one console run puts the building and the adding in the same timed
  // span.
  const std::string text = BuildMeshText(quads) + kAddMeshText;
  for (auto _ : state) {
    state.PauseTiming();
    // A new empty model for each iteration keeps a mesh from landing on the faces of the one
    // before. The runtime is kept, and the script replaces its `mesh` each time.
    auto host = std::make_unique<ScriptHost>(EmptyModel());
    state.ResumeTiming();
    const std::string error = bench_support::RunConsole(*runtime, *host, text);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  PerQuad(state, quads);
}

// Only entities.addMesh of a builder the console made beforehand.
void BM_ScriptAddBuiltMesh(benchmark::State& state) {
  const int quads = static_cast<int>(state.range(0));
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<ScriptHost>(EmptyModel());
    // Filling the builder is done while the timer is paused. It must go through the same runtime
    // as the timed run below, which finds `mesh` there as a global.
    if (const std::string error = bench_support::RunConsole(*runtime, *host, BuildMeshText(quads) + "0");
        !error.empty()) {
      state.SkipWithError(error.c_str());
    }
    state.ResumeTiming();
    const std::string error = bench_support::RunConsole(*runtime, *host, kAddMeshText);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  PerQuad(state, quads);
}

// The same points and polygons handed to model::Entities::AddMesh in one operation.
void BM_NativeAddMesh(benchmark::State& state) {
  // Points and polygons are prepared once, before the loop, and each iteration passes them to a
  // new model, so the time covers the operation and not the making of its input.
  const int quads = static_cast<int>(state.range(0));
  const int side = Side(quads);
  std::vector<cgmath::Point3<double>> points;
  std::vector<model::MeshPolygon> polygons;
  // One slot for each grid corner, row by row; -1 marks a corner that has no point yet.
  std::vector<std::int64_t> index((side + 1) * (side + 1), -1);
  // Gives a corner its point index on first use and the same index afterwards, so neighbours share
  // points and corners of unused cells add none. The first quad gets 0, 1, 2, 3; the second reuses
  // 1 and 2 and becomes 1, 4, 5, 2.
  const auto corner = [&](int x, int y) {
    std::int64_t& slot = index[y * (side + 1) + x];
    if (slot < 0) {
      slot = static_cast<std::int64_t>(points.size());
      points.push_back({double(x), double(y), 0});
    }
    return static_cast<std::uint32_t>(slot);
  };
  for (int i = 0; i < quads; ++i) {
    const int x = i % side, y = i / side;
    polygons.push_back({{corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1)}, std::nullopt});
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<model::Model>(EmptyModel());
    state.ResumeTiming();
    {
      // The operation and the faces come from the model, so this block ends their lives before
      // `model.reset()` below. It also keeps the commit in the timed span.
      auto operation = model->BeginOperation("Mesh");
      auto faces = model->RootContext().AddMesh(*operation, points, polygons, model::MeshOptions{});
      if (!faces) state.SkipWithError(faces.error().message.c_str());
      benchmark::DoNotOptimize(faces);
      (void)operation->Commit();
    }
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  PerQuad(state, quads);
}

BENCHMARK(BM_ScriptMeshQuads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptAddBuiltMesh)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Same size and iteration count as BM_ScriptAddBuiltMesh, so the difference per quad between the
// two is the cost of going through the script.
BENCHMARK(BM_NativeAddMesh)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
