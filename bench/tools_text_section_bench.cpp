// The Text and Section Plane tools on large models.
//
// Both cases run on the cube grid of 10,000 and 1,000,000 edges in one context, seen by the same
// camera at both sizes.
//
// One typed character: a screen text placed on the ground between the cubes is open for typing;
// each iteration is one key the session delivers (TextTool::OnCharacter, which reverts the
// label's step, adds the label with the longer text and amends the step), followed by the
// session's catch-up of the query scene from the model's changes. Every 32 characters the text
// is taken back by Backspaces, untimed. Goal: 1M within 2x of 10k.
//
// A Section Plane hover frame: the pointer over the top face of the cube of cell (1, 1); each
// iteration is the move the session delivers (SectionPlaneTool::OnPointerMove, which solves the
// point and the face's plane) and the frame's preview (the overlay reset and
// SectionPlaneTool::Draw, the outline sized to the model's bounds). Goal: 1M within 2x of 10k.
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
#include "tools/SectionPlaneTool.h"
#include "tools/TextTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using benchsupport::BoundCubeGrid;
using benchsupport::Click;
using benchsupport::SharedBoundCubeGrid;

using P3 = cgmath::Point3<double>;

void BM_TextTypedCharacter(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::TextTool tool;
  const cgmath::Point2<float> ground = g.ScreenOf({1.5, 1.5, 0.0});
  if (auto moved = tool.OnPointerMove(context, 0, ground); !moved) {
    state.SkipWithError(moved.error().message.c_str());
    return;
  }
  (void)tool.OnLeftButtonDown(context, 0, ground);
  const tools::ToolAnswer placed = tool.OnLeftButtonUp(context, 0, ground);
  if (!placed || !placed->changeSet || !tool.Label() || !g.CatchUp()) {
    state.SkipWithError("no screen text was placed");
    return;
  }
  int typed = 0;
  for (auto _ : state) {
    const tools::ToolAnswer answer = tool.OnCharacter(context, 'a');
    const bool caughtUp = g.CatchUp();
    if (!answer || !answer->changeSet || !caughtUp) {
      state.SkipWithError(!answer ? answer.error().message.c_str() : "the label was not re-created");
      break;
    }
    if (++typed == 32) {
      state.PauseTiming();
      for (; typed > 0; --typed) {
        (void)tool.OnKeyDown(context, tools::ToolKey::Backspace, false, 0);
        (void)g.CatchUp();
      }
      state.ResumeTiming();
    }
  }
  if (!tool.IsTypingValue()) state.SkipWithError("the label closed while typing");
  (void)tool.OnKeyDown(context, tools::ToolKey::Enter, false, 0);
}

void BM_SectionPlaneHover(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::SectionPlaneTool tool;
  g.view.ClearInferenceLock();
  const cgmath::Point2<float> top = g.ScreenOf({2.5, 2.5, 1.0});
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, top);
    if (!moved || !tool.HoverPlane()) {
      state.SkipWithError(moved ? "no plane under the pointer" : moved.error().message.c_str());
      break;
    }
    g.view.ResetOverlay();
    tool.Draw(context);
    benchmark::DoNotOptimize(g.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

#define ANNOTATION_BENCH(name)                 \
  BENCHMARK(name)                              \
      ->Arg(benchsupport::kCubeGridSmallEdges) \
      ->Arg(benchsupport::kCubeGridLargeEdges) \
      ->Unit(benchmark::kMicrosecond)
ANNOTATION_BENCH(BM_TextTypedCharacter);
ANNOTATION_BENCH(BM_SectionPlaneHover);

}  // namespace
