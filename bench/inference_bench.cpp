// The inference passes on a grid of unit cubes of 10,000 and 1,000,000 edges in one context,
// with one long edge laid diagonally across the whole grid, seen by the same camera at both
// sizes: the point, edge and guide pass with the cursor on a cube corner beside the long
// edge, and the exact classification of a point where the long edge crosses a cube edge.
// Each iteration validates the view's scene and runs the pass, as a pointer move does. The
// goal is a 1M figure within 2x of 10k: the long edge's box covers the model, so a crossing
// search that asked the whole edge index with it would grow with the model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/PointCandidates.h"
#include "viewport/PointClassification.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace {

// The long edge runs along y = x + kOffset on the cubes' tops, passing kOffset beside the
// top corner (2, 2, 1) of the cube of cell (1, 1) and crossing its top edge x = 2 there.
constexpr double kOffset = 0.05;
constexpr cgmath::Point3<double> kCorner{2.0, 2.0, 1.0};
constexpr cgmath::Point3<double> kCrossing{2.0, 2.0 + kOffset, 1.0};

struct BoundGrid {
  model::Model model;
  viewport::View view;
  model::InstancePath root;
};

// The bench grid's cubes, laid out as the cube grid lays them, and the long edge.
model::Model GridWithLongEdge(std::int64_t edges) {
  const std::int64_t cubes = edges / 12;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(cubes))));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  for (std::int64_t i = 0; i < cubes; ++i) {
    benchsupport::AddBox(b, b.RootContext(), benchsupport::CubeGridCorner(i % side, i / side));
  }
  const double far = 2.0 * double(side);
  b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {0.0, kOffset, 1.0}),
            b.AddVertex(b.RootContext(), {far, far + kOffset, 1.0}), std::nullopt, {});
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// One bound grid per size, built once: building the large one takes seconds.
BoundGrid& Grid(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<BoundGrid>> grids;
  auto& slot = grids[edges];
  if (!slot) {
    model::Model model = GridWithLongEdge(edges);
    auto root = model::InstancePath::Root(model);
    if (!root) throw std::runtime_error("the grid has no root path");
    slot = std::make_unique<BoundGrid>(BoundGrid{std::move(model), {}, std::move(*root)});
    slot->view.Camera() = benchsupport::CubeGridCamera();
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->model)) throw std::runtime_error("cannot bind the grid");
  }
  return *slot;
}

void BM_CollectPointCandidatesBesideLongEdge(benchmark::State& state) {
  BoundGrid& grid = Grid(state.range(0));
  const std::optional<cgmath::Point2<float>> cursor = grid.view.ProjectToScreen(kCorner);
  if (!cursor) {
    state.SkipWithError("the corner does not project");
    return;
  }
  const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Identity();
  const viewport::detail::CandidateFilter noFilter;
  std::optional<viewport::detail::Candidate> best;
  for (auto _ : state) {
    const auto scene = viewport::detail::ValidateQuery(grid.view, grid.root);
    if (!scene) {
      state.SkipWithError(scene.error().message.c_str());
      break;
    }
    viewport::detail::CollectPointCandidates(best, grid.view, **scene, grid.root, *cursor, axes, std::nullopt,
                                             noFilter);
    if (!best || best->kind != viewport::InferenceKind::Endpoint) {
      state.SkipWithError("the pass did not find the corner");
      break;
    }
    benchmark::DoNotOptimize(best);
  }
}

void BM_ClassifyPointOnLongEdge(benchmark::State& state) {
  BoundGrid& grid = Grid(state.range(0));
  const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Identity();
  std::optional<viewport::detail::Candidate> result;
  for (auto _ : state) {
    const auto scene = viewport::detail::ValidateQuery(grid.view, grid.root);
    if (!scene) {
      state.SkipWithError(scene.error().message.c_str());
      break;
    }
    viewport::detail::ClassifyPoint(result, grid.view, **scene, grid.root, axes, kCrossing);
    if (!result || result->kind != viewport::InferenceKind::Intersection) {
      state.SkipWithError("the classification did not find the crossing");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

#define INFERENCE_BENCH(name)                  \
  BENCHMARK(name)                              \
      ->Arg(benchsupport::kCubeGridSmallEdges) \
      ->Arg(benchsupport::kCubeGridLargeEdges) \
      ->Unit(benchmark::kMicrosecond)
INFERENCE_BENCH(BM_CollectPointCandidatesBesideLongEdge);
INFERENCE_BENCH(BM_ClassifyPointOnLongEdge);

}  // namespace
