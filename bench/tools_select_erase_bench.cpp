// The Select tool's click in a grid of unit cubes of 10,000 and 1,000,000 edges in one
// context: each iteration is a press and a release through the tool on the bound model, as
// the session delivers them. A plain click alternates between a face and an edge, so every
// click changes the selection; a Shift-click on a face, with 1,000 other edges selected,
// alternately takes the face and its edges off and puts them back. The goal is a 1M figure
// within 2x of 10k.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/InstancePath.h"
#include "model/Selection.h"
#include "support/CubeGrid.h"
#include "tools/SelectTool.h"
#include "viewport/View.h"

namespace {

constexpr std::size_t kHeldEdges = 1'000;

struct BoundGrid {
  benchsupport::CubeGrid grid;
  viewport::View view;
  model::InstancePath root;
};

// One bound grid per size, built once: building the large one takes seconds.
BoundGrid& Grid(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<BoundGrid>> grids;
  auto& slot = grids[edges];
  if (!slot) {
    benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(edges, benchsupport::CubeGridForm::OneContext);
    auto root = model::InstancePath::Root(grid.model);
    if (!root) throw std::runtime_error("no root path");
    slot = std::make_unique<BoundGrid>(BoundGrid{std::move(grid), {}, *root});
    slot->view.Camera() = benchsupport::CubeGridCamera();
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
  }
  return *slot;
}

/// Presses and releases at `points` in turn, one click an iteration; `held` is selected first.
void TimeClicks(benchmark::State& state, const std::vector<cgmath::Point3<double>>& targets, tools::Modifiers modifiers,
                std::size_t held) {
  BoundGrid& bound = Grid(state.range(0));
  model::Selection selection(bound.root);
  const std::vector<model::Edge> edges = bound.grid.model.RootContext().Edges();
  std::vector<model::DrawingElement> kept;
  // The last edges of the grid lie far from the camera's cubes.
  for (std::size_t i = 0; i < held && i < edges.size(); ++i) kept.push_back(edges[edges.size() - 1 - i]);
  if (!selection.Apply(kept, model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the held edges");
    return;
  }
  std::vector<cgmath::Point2<float>> points;
  for (const auto& target : targets) {
    const auto point = bound.view.ProjectToScreen(target);
    if (!point) {
      state.SkipWithError("a click point does not project");
      return;
    }
    points.push_back(*point);
  }
  tools::SelectTool tool;
  const tools::ToolContext context{bound.view, tools::EditBinding{bound.grid.model, selection, bound.root}};
  std::size_t next = 0;
  for (auto _ : state) {
    const cgmath::Point2<float> point = points[next];
    next = (next + 1) % points.size();
    (void)tool.OnLeftButtonDown(context, modifiers, point);
    const tools::ToolAnswer answer = tool.OnLeftButtonUp(context, modifiers, point);
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(selection.Revision());
  }
}

void BM_SelectClick(benchmark::State& state) {
  TimeClicks(state, {benchsupport::kCubeGridFacePoint, benchsupport::kCubeGridEdgePoint}, 0, 0);
}

void BM_SelectShiftClickWithHeldEdges(benchmark::State& state) {
  TimeClicks(state, {benchsupport::kCubeGridFacePoint}, tools::kShift, kHeldEdges);
}

BENCHMARK(BM_SelectClick)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectShiftClickWithHeldEdges)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
