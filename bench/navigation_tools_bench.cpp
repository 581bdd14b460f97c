// The navigation tools' picks on a grid of unit cubes of 10,000 and 1,000,000 edges, in one
// context and as one component placed per cube, with the camera seeing the same few cubes at
// both sizes: a wheel step over a face (tools::WheelZoom, its pick included) and an Orbit
// press over a face (the pick that moves the pivot, then the release). The goal is a 1M
// figure within 2x of 10k.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/InstancePath.h"
#include "model/Selection.h"
#include "support/CubeGrid.h"
#include "tools/OrbitTool.h"
#include "tools/Tool.h"
#include "tools/ZoomTool.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace {

using benchsupport::CubeGridForm;

struct BoundGrid {
  benchsupport::CubeGrid grid;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  explicit BoundGrid(benchsupport::CubeGrid built)
      : grid(std::move(built)), root(*model::InstancePath::Root(grid.model)), selection(root) {}

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{grid.model, selection, root}}; }
};

// One bound grid per size and form, built once: building the large one takes seconds. Each
// benchmark starts from the grid camera.
BoundGrid& Grid(std::int64_t edges, CubeGridForm form) {
  static std::map<std::pair<std::int64_t, CubeGridForm>, std::unique_ptr<BoundGrid>> grids;
  auto& slot = grids[{edges, form}];
  if (!slot) {
    slot = std::make_unique<BoundGrid>(benchsupport::MakeCubeGrid(edges, form));
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
  }
  slot->view.Camera() = benchsupport::CubeGridCamera();
  return *slot;
}

// The pixel of the grid's face point, when a 6-pixel pick there finds something.
std::optional<cgmath::Point2<float>> FacePixel(BoundGrid& bound) {
  const std::optional<cgmath::Point2<float>> pixel = bound.view.ProjectToScreen(benchsupport::kCubeGridFacePoint);
  if (!pixel) return std::nullopt;
  viewport::PickHelper helper = bound.view.MakePickHelper(bound.root);
  const auto picked = helper.PickPoint(*pixel, 6.0f);
  if (!picked || *picked == 0) return std::nullopt;
  return pixel;
}

// Steps in and out in turn, so the camera keeps seeing the same cubes.
void WheelZoom(benchmark::State& state, CubeGridForm form) {
  BoundGrid& bound = Grid(state.range(0), form);
  const std::optional<cgmath::Point2<float>> pixel = FacePixel(bound);
  if (!pixel) {
    state.SkipWithError("nothing to pick at the face point");
    return;
  }
  const tools::ToolContext context = bound.Context();
  float delta = 1.0f;
  for (auto _ : state) {
    const tools::ToolAnswer zoomed = tools::WheelZoom(context, *pixel, delta);
    if (!zoomed || !zoomed->handled) {
      state.SkipWithError("the wheel step did not zoom");
      break;
    }
    delta = -delta;
  }
}

void OrbitPress(benchmark::State& state, CubeGridForm form) {
  BoundGrid& bound = Grid(state.range(0), form);
  const std::optional<cgmath::Point2<float>> pixel = FacePixel(bound);
  if (!pixel) {
    state.SkipWithError("nothing to pick at the face point");
    return;
  }
  const tools::ToolContext context = bound.Context();
  tools::OrbitTool orbit;
  for (auto _ : state) {
    const tools::ToolAnswer pressed = orbit.OnLeftButtonDown(context, 0, *pixel);
    const tools::ToolAnswer released = orbit.OnLeftButtonUp(context, 0, *pixel);
    if (!pressed || !pressed->handled || !released || !released->handled) {
      state.SkipWithError("the press was not handled");
      break;
    }
  }
  // The press moves the pivot to the picked face's depth.
  if (bound.view.Camera().GetTarget() == benchsupport::CubeGridCamera().GetTarget()) {
    state.SkipWithError("the press did not move the pivot");
  }
}

void BM_WheelZoomOneContext(benchmark::State& state) { WheelZoom(state, CubeGridForm::OneContext); }
void BM_WheelZoomComponentPerCube(benchmark::State& state) { WheelZoom(state, CubeGridForm::ComponentPerCube); }
void BM_OrbitPressOneContext(benchmark::State& state) { OrbitPress(state, CubeGridForm::OneContext); }
void BM_OrbitPressComponentPerCube(benchmark::State& state) { OrbitPress(state, CubeGridForm::ComponentPerCube); }

#define NAVIGATION_BENCH(name)                                                                             \
  BENCHMARK(name)->Arg(benchsupport::kCubeGridSmallEdges)->Arg(benchsupport::kCubeGridLargeEdges)->Unit( \
      benchmark::kMicrosecond)
NAVIGATION_BENCH(BM_WheelZoomOneContext);
NAVIGATION_BENCH(BM_WheelZoomComponentPerCube);
NAVIGATION_BENCH(BM_OrbitPressOneContext);
NAVIGATION_BENCH(BM_OrbitPressComponentPerCube);

}  // namespace
