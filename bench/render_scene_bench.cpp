// Render scene builds of the model being edited: cold builds at 10,000 and 100,000 faces (the
// goal: time per face at 100k within 2x of 10k), and the rebuild after moving one group of
// the 100k model, which lends every mesh from the previous scene. And the scene an opened
// file of separate boxes gets before its first frame: 60,000 and 600,000 faces in one context.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/ModelBuilder.h"
#include "scene/RenderSceneBuilder.h"
#include "support/BoxField.h"
#include "support/GroupedGrids.h"

namespace {

using benchsupport::GroupedGrids;

void BM_ColdBuild(benchmark::State& state) {
  const model::Model model = GroupedGrids(state.range(0));
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
    if (!scene) throw std::runtime_error(scene.error().message);
    triangles = scene->uniqueTriangleCount;
    benchmark::DoNotOptimize(scene->meshes.size());
  }
  state.counters["faces"] = double(triangles) / 2;
  state.counters["per_face"] = benchmark::Counter(double(triangles) / 2,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColdBuild)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ColdBuildOfOpenedBoxes(benchmark::State& state) {
  const model::Model model = benchsupport::BoxField(state.range(0));
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
    if (!scene) throw std::runtime_error(scene.error().message);
    triangles = scene->uniqueTriangleCount;
    benchmark::DoNotOptimize(scene->meshes.size());
  }
  state.counters["faces"] = double(triangles) / 2;
  state.counters["per_face"] = benchmark::Counter(double(triangles) / 2,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColdBuildOfOpenedBoxes)->Arg(60'000)->Arg(600'000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RebuildAfterMovingOneGroup(benchmark::State& state) {
  model::Model model = GroupedGrids(state.range(0));
  auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
  if (!scene) throw std::runtime_error(scene.error().message);
  const model::Group moved = model.RootContext().Groups().front();
  for (auto _ : state) {
    state.PauseTiming();
    auto op = model.BeginOperation("Move");
    if (!op || !moved.Transform(*op, cgmath::Affine3<double>::Translation({0.5, 0.0, 0.0}))) throw std::runtime_error("move");
    auto changes = op->Commit();
    if (!changes) throw std::runtime_error(changes.error().message);
    state.ResumeTiming();
    auto next = scene::BuildRenderScene(model, &*scene, &*changes, nullptr);
    if (!next) throw std::runtime_error(next.error().message);
    scene = std::move(next);
  }
}
BENCHMARK(BM_RebuildAfterMovingOneGroup)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
