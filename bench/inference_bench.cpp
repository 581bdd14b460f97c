// The inference passes on a grid of unit cubes of 10,000 and 1,000,000 edges in one context,
// with one long edge laid diagonally across the whole grid, seen by the same camera at both
// sizes: the point, edge and guide pass with the cursor on a cube corner beside the long
// edge, and the exact classification of a point where the long edge crosses a cube edge.
// Each iteration validates the view's scene and runs the pass, as a pointer move does. The
// goal is a 1M figure within 2x of 10k: the long edge's box covers the model, so a crossing
// search that asked the whole edge index with it would grow with the model.
//
// A whole pointer move of a line tool (the input point's PickFrom from a cube corner, the
// cursor over the next cube's corner along the red axis), unlocked and with the red axis
// locked, on the cube grid in one context and with a component per cube, 10,000 and
// 1,000,000 edges under the same camera: 1M within 2x of 10k. And a hover (Pick) over a stack
// of 100 and of 1,000 floors seen from above, every floor on the pick ray: the cost per floor
// within 2x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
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

// One bound cube grid per size and form.
struct BoundCubeGrid {
  benchsupport::CubeGrid grid;
  viewport::View view;
  model::InstancePath root;
};

BoundCubeGrid& CubeGrid(std::int64_t edges, benchsupport::CubeGridForm form) {
  static std::map<std::pair<std::int64_t, benchsupport::CubeGridForm>, std::unique_ptr<BoundCubeGrid>> grids;
  auto& slot = grids[{edges, form}];
  if (!slot) {
    benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(edges, form);
    auto root = model::InstancePath::Root(grid.model);
    if (!root) throw std::runtime_error("the grid has no root path");
    slot = std::make_unique<BoundCubeGrid>(BoundCubeGrid{std::move(grid), {}, std::move(*root)});
    slot->view.Camera() = benchsupport::CubeGridCamera();
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
  }
  return *slot;
}

// The line starts at the top corner (2, 2, 1) of cell (1, 1); the cursor is over the top corner
// (4, 2, 1) of cell (2, 1), on the red axis through the start.
void PickFromAlongRedAxis(benchmark::State& state, benchsupport::CubeGridForm form, bool locked) {
  BoundCubeGrid& grid = CubeGrid(state.range(0), form);
  const std::optional<cgmath::Point2<float>> cursor = grid.view.ProjectToScreen({4.0, 2.0, 1.0});
  if (!cursor) {
    state.SkipWithError("the corner does not project");
    return;
  }
  grid.view.ClearInferenceLock();
  if (locked) grid.view.SetInferenceLock(viewport::InferenceLock::RedAxis);
  const viewport::InputPoint start(cgmath::Point3<double>{2.0, 2.0, 1.0});
  viewport::InputPoint point;
  for (auto _ : state) {
    const auto picked = point.PickFrom(grid.view, grid.root, *cursor, start);
    if (!picked) {
      state.SkipWithError(picked.error().message.c_str());
      break;
    }
    if (!point.HasInference(viewport::InferenceKind::RedAxis)) {
      state.SkipWithError("the point is not on the red axis");
      break;
    }
    benchmark::DoNotOptimize(point);
  }
  grid.view.ClearInferenceLock();
}

void BM_PickFromHover_OneContext(benchmark::State& state) {
  PickFromAlongRedAxis(state, benchsupport::CubeGridForm::OneContext, false);
}
void BM_PickFromHover_OneContext_RedLocked(benchmark::State& state) {
  PickFromAlongRedAxis(state, benchsupport::CubeGridForm::OneContext, true);
}
void BM_PickFromHover_ComponentPerCube(benchmark::State& state) {
  PickFromAlongRedAxis(state, benchsupport::CubeGridForm::ComponentPerCube, false);
}
void BM_PickFromHover_ComponentPerCube_RedLocked(benchmark::State& state) {
  PickFromAlongRedAxis(state, benchsupport::CubeGridForm::ComponentPerCube, true);
}

// Square floors one unit apart, seen from above by a camera as far above the top floor at
// both sizes, the cursor over the middle.
struct BoundStack {
  model::Model model;
  viewport::View view;
  model::InstancePath root;
};

BoundStack& Floors(std::int64_t floors) {
  static std::map<std::int64_t, std::unique_ptr<BoundStack>> stacks;
  auto& slot = stacks[floors];
  if (!slot) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    for (std::int64_t z = 0; z < floors; ++z) {
      model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(-5, -5, 5, 5, double(z)));
    }
    auto built = b.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    auto root = model::InstancePath::Root(*built);
    if (!root) throw std::runtime_error("the stack has no root path");
    slot = std::make_unique<BoundStack>(BoundStack{std::move(*built), {}, std::move(*root)});
    const double top = double(floors - 1);
    slot->view.Camera() = model::Camera({0.1, 0.2, top + 20.0}, {0.1, 0.2, top}, {0, 1, 0}, true, 60.0);
    slot->view.SetSize({800, 600}, {800, 600}, 1.0f);
    if (!slot->view.BindModel(slot->model)) throw std::runtime_error("cannot bind the stack");
  }
  return *slot;
}

void BM_PickHoverOverAStack(benchmark::State& state) {
  BoundStack& stack = Floors(state.range(0));
  const double top = double(state.range(0) - 1);
  viewport::InputPoint point;
  for (auto _ : state) {
    const auto picked = point.Pick(stack.view, stack.root, {400, 300});
    if (!picked) {
      state.SkipWithError(picked.error().message.c_str());
      break;
    }
    if (!point.HasInference(viewport::InferenceKind::OnFace) || std::abs(point.Position().z - top) > 1e-6) {
      state.SkipWithError("the top floor was not found");
      break;
    }
    benchmark::DoNotOptimize(point);
  }
  state.counters["per floor"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PickHoverOverAStack)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

#define INFERENCE_BENCH(name)                  \
  BENCHMARK(name)                              \
      ->Arg(benchsupport::kCubeGridSmallEdges) \
      ->Arg(benchsupport::kCubeGridLargeEdges) \
      ->Unit(benchmark::kMicrosecond)
INFERENCE_BENCH(BM_CollectPointCandidatesBesideLongEdge);
INFERENCE_BENCH(BM_ClassifyPointOnLongEdge);
INFERENCE_BENCH(BM_PickFromHover_OneContext);
INFERENCE_BENCH(BM_PickFromHover_OneContext_RedLocked);
INFERENCE_BENCH(BM_PickFromHover_ComponentPerCube);
INFERENCE_BENCH(BM_PickFromHover_ComponentPerCube_RedLocked);

}  // namespace
