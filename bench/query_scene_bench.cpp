// Full query scene builds of the cube grid at 10,000 and 1,000,000 edges, all in one context
// and as one component placed per cube: the build a document's binding makes, old scene
// destroyed as the binding replaces it. Goal: time per edge at 1M within 2x of 10k, each form.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "support/CubeGrid.h"
#include "viewport/QueryScene.h"

namespace {

using benchsupport::CubeGridForm;

void BM_FullBuild(benchmark::State& state, CubeGridForm form) {
  const benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(state.range(0), form);
  std::uint64_t edges = 0;
  std::unique_ptr<viewport::detail::QueryScene> bound;
  for (auto _ : state) {
    auto scene = viewport::detail::BuildQueryScene(grid.model, nullptr, nullptr);
    if (!scene) throw std::runtime_error(scene.error().message);
    edges = (*scene)->edgeCount;
    bound = std::move(*scene);
  }
  state.counters["edges"] = double(edges);
  state.counters["per_edge"] =
      benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_FullBuild, one_context, CubeGridForm::OneContext)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullBuild, component_per_cube, CubeGridForm::ComponentPerCube)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMillisecond);

}  // namespace
