// A drag step of the Fillet tool (OnPointerMove, then Draw) past the largest radius a cube
// edge allows, once the limit is known, as the window sends it: the top front edge of one
// cube in a grid of unit cubes with about 10,000 and 1,000,000 edges. Each step plans the
// refused radius and the clamped one; the goal is the large model within 2x of the small one.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "support/CubeGrid.h"
#include "tools/BevelTool.h"
#include "viewport/View.h"

namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

void BM_FilletDragPastTheLimit(benchmark::State& state) {
  benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(state.range(0), benchsupport::CubeGridForm::OneContext);
  model::Model& model = grid.model;
  const model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection(root);
  viewport::View view;
  view.Camera() = benchsupport::CubeGridCamera();
  view.SetSize({benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight},
               {benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight}, 1.0f);
  if (!view.BindModel(model)) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  const auto context = [&] { return tools::ToolContext{view, tools::EditBinding{model, selection, root}, {}}; };
  const auto screen = [&](const P3& p) { return view.ProjectToScreen(p).value_or(P2{}); };
  tools::BevelTool tool(model::BevelProfile::Fillet);
  const P2 edge = screen(benchsupport::kCubeGridEdgePoint);
  (void)tool.OnPointerMove(context(), 0, edge);
  (void)tool.OnLeftButtonDown(context(), 0, edge);
  (void)tool.OnLeftButtonUp(context(), 0, edge);
  if (tool.State() != tools::BevelState::SetDistance) {
    state.SkipWithError("the click did not choose the edge");
    return;
  }
  // In front of the edge and above it, farther from its line than the cube is wide.
  const P2 pointers[2] = {screen({2.5, 0.5, 2.5}), screen({2.5, 0.4, 2.6})};
  (void)tool.OnPointerMove(context(), 0, pointers[1]);
  if (tool.LimitNote().empty() || !tool.HasPlan()) {
    state.SkipWithError("the pointer did not pass the limit");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    auto moved = tool.OnPointerMove(context(), 0, pointers[i++ & 1]);
    if (!moved || tool.LimitNote().empty()) {
      state.SkipWithError(moved ? "the step was not clamped" : moved.error().message.c_str());
      break;
    }
    view.ResetOverlay();
    tool.Draw(context());
    benchmark::DoNotOptimize(view.OverlayItems().size());
  }
  state.counters["edges"] = static_cast<double>(root.Context().Edges().size());
}

BENCHMARK(BM_FilletDragPastTheLimit)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
