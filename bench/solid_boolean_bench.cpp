// The union of two overlapping UV spheres (radius 1, centres 0.7 apart) at two mesh sizes:
// four times the faces should take at most eight times as long. At 10,240 and 40,960 faces a
// sphere, four times the faces should take at most five times as long.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <vector>

#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/SolidBooleans.h"
#include "model/support/SolidMeshes.h"

namespace {

using model::solid_testing::Mesh;
using model::solid_testing::SphereMesh;

[[noreturn]] void Fail(const char* what, const model::ModelError& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.message.c_str());
  std::abort();
}

model::Group AddSphereGroup(model::Model& model, model::ModelOperation& operation,
                            const Mesh& mesh) {
  auto group = model.RootContext().AddGroup(operation);
  if (!group) Fail("group", group.error());
  std::vector<model::MeshPolygon> polygons;
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  auto faces = group->Definition().Entities().AddMesh(operation, mesh.points, polygons, model::MeshOptions{});
  if (!faces) Fail("mesh", faces.error());
  return *group;
}

// Two spheres of `segments` around and `rings` from pole to pole, united once per round.
void UniteSpheres(benchmark::State& state, int segments, int rings) {
  model::Model model = model::Model::CreateEmpty();
  auto setup = model.BeginOperation("spheres");
  if (!setup) Fail("setup", setup.error());
  const model::DrawingElement solids[] = {AddSphereGroup(model, *setup, SphereMesh({0, 0, 0}, 1.0, segments, rings)),
                                          AddSphereGroup(model, *setup, SphereMesh({0.7, 0, 0}, 1.0, segments, rings))};
  if (auto committed = setup->Commit(); !committed) Fail("commit", committed.error());
  for (auto _ : state) {
    auto operation = model.BeginOperation("union");
    if (!operation) Fail("operation", operation.error());
    auto group = model::SolidUnion(model.RootContext(), *operation, solids);
    if (!group) Fail("union", group.error());
    benchmark::DoNotOptimize(group->Id());
    state.PauseTiming();
    operation->Abort();  // back to the two spheres for the next round
    state.ResumeTiming();
  }
  state.counters["faces per sphere"] = static_cast<double>(segments) * rings;
}

/// range(0) segments around and as many rings: about range(0)² faces per sphere.
void BM_UnionOfSpheres(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UniteSpheres(state, n, n);
}
BENCHMARK(BM_UnionOfSpheres)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

/// range(0) segments around and range(1) rings.
void BM_UnionOfLargeSpheres(benchmark::State& state) {
  UniteSpheres(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_UnionOfLargeSpheres)->Args({128, 80})->Args({256, 160})->Unit(benchmark::kMillisecond);

}  // namespace
