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
#include "support/CubeGrid.h"
#include "tools/DimensionTool.h"
#include "tools/MeasureTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using P3 = cgmath::Point3<double>;

struct AnnotationGrid {
  benchsupport::CubeGrid grid;
  viewport::View view;
  model::InstancePath root;
  model::Selection selection;

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{grid.model, selection, root}}; }

  cgmath::Point2<float> ScreenOf(const P3& p) const {
    const std::optional<cgmath::Point2<float>> screen = view.ProjectToScreen(p);
    if (!screen) throw std::runtime_error("the point does not project");
    return *screen;
  }
};

// One bound grid per size, built once: building the large one takes seconds.
AnnotationGrid& Grid(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<AnnotationGrid>> grids;
  auto& slot = grids[edges];
  if (!slot) {
    benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(edges, benchsupport::CubeGridForm::OneContext);
    auto root = model::InstancePath::Root(grid.model);
    if (!root) throw std::runtime_error("the grid has no root path");
    model::Selection selection(*root);
    slot = std::make_unique<AnnotationGrid>(AnnotationGrid{std::move(grid), {}, *root, std::move(selection)});
    slot->view.Camera() = benchsupport::CubeGridCamera();
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
    (void)slot->grid.model.TakeChanges();
  }
  return *slot;
}

/// A move, a press and a release at `at`: the tool's click. The release's answer.
tools::ToolAnswer Click(tools::Tool& tool, const tools::ToolContext& context, cgmath::Point2<float> at) {
  if (auto moved = tool.OnPointerMove(context, 0, at); !moved) return moved;
  if (auto pressed = tool.OnLeftButtonDown(context, 0, at); !pressed) return pressed;
  return tool.OnLeftButtonUp(context, 0, at);
}

/// The move and the frame's preview, timed together.
void MoveAndDraw(benchmark::State& state, AnnotationGrid& g, tools::Tool& tool, cgmath::Point2<float> cursor) {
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
  AnnotationGrid& g = Grid(state.range(0));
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
  AnnotationGrid& g = Grid(state.range(0));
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
