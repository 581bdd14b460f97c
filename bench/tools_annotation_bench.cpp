// The annotation tools on large models.
//
// The cases run on the cube grid of 10,000 and 1,000,000 edges in one context, seen by the
// same camera at both sizes.
//
// A Measure pointer move: the tool holds a start clicked on the top corner (2, 2, 1) of cell
// (1, 1), where a guide point would go; each iteration is the move the session delivers
// (MeasureTool::OnPointerMove, whose PickFrom solves the cursor over the corner (4, 2, 1)) and
// the frame's preview (the overlay reset and MeasureTool::Draw). Goal: 1M within 2x of 10k.
//
// A Dimension pointer move: the tool measures from (2, 2, 1) to (4, 2, 1) and is choosing the
// offset; each iteration is the move over the top of cell (1, 1) at (3, 1.5, 1)
// (DimensionTool::OnPointerMove: the pick, then the offset on the plane facing the viewer) and
// the frame's preview, the dimension label laid out and drawn (DimensionTool::Draw).
// Goal: 1M within 2x of 10k.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "support/BoundCubeGrid.h"
#include "support/CubeGrid.h"
#include "tools/DimensionTool.h"
#include "tools/MeasureTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using benchsupport::BoundCubeGrid;
using benchsupport::Click;
using benchsupport::SharedBoundCubeGrid;

using P3 = cgmath::Point3<double>;

/// The move and the frame's preview, timed together.
void MoveAndDraw(benchmark::State& state, BoundCubeGrid& g, tools::Tool& tool, cgmath::Point2<float> cursor) {
  const tools::ToolContext context = g.Context();
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, cursor);
    if (!moved || !moved->handled) {
      state.SkipWithError(moved ? "the move was not handled" : moved.error().message.c_str());
      break;
    }
    g.view.ResetOverlay();
    tool.Draw(context);
    benchmark::DoNotOptimize(g.view.OverlayItems().data());
  }
}

void BM_MeasurePointerMove(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::MeasureTool tool;
  g.view.ClearInferenceLock();
  if (auto started = Click(tool, context, g.ScreenOf({2.0, 2.0, 1.0}));
      !started || tool.StatusText() != "Click to place a guide point, or type an offset.") {
    state.SkipWithError("the start point was not placed on the corner");
    return;
  }
  MoveAndDraw(state, g, tool, g.ScreenOf({4.0, 2.0, 1.0}));
  tool.Deactivate(context);
}

void BM_DimensionPointerMove(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::DimensionTool tool;
  g.view.ClearInferenceLock();
  const bool started = Click(tool, context, g.ScreenOf({2.0, 2.0, 1.0})).has_value() &&
                       Click(tool, context, g.ScreenOf({4.0, 2.0, 1.0})).has_value();
  if (!started || !tool.InOffsetPhase()) {
    state.SkipWithError("the measured points were not placed");
    return;
  }
  MoveAndDraw(state, g, tool, g.ScreenOf({3.0, 1.5, 1.0}));
  tool.Deactivate(context);
}

#define ANNOTATION_BENCH(name)                 \
  BENCHMARK(name)                              \
      ->Arg(benchsupport::kCubeGridSmallEdges) \
      ->Arg(benchsupport::kCubeGridLargeEdges) \
      ->Unit(benchmark::kMicrosecond)
ANNOTATION_BENCH(BM_MeasurePointerMove);
ANNOTATION_BENCH(BM_DimensionPointerMove);

}  // namespace
