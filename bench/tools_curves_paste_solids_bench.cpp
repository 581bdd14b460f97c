// The curve tools on large models and long strokes.
//
// An Arc bulge pointer move runs on the cube grid of 10,000 and 1,000,000 edges in one
// context, seen by the same camera at both sizes: the tool holds a start on the top corner
// (2, 2, 1) of cell (1, 1) and an end on the next corner (3, 2, 1) of that cube's top; each
// iteration is the move the session delivers (ArcTool::OnPointerMove at (2.5, 2.4, 1) over the
// top face: the pick from the start, the pick again on the drawing plane and the tangent snap
// against the four top edges at the chord's ends) and the frame's preview (the overlay reset
// and ArcTool::Draw). Goal: 1M within 2x of 10k.
//
// Stroke simplification: a freehand stroke of 10,000 or 100,000 samples (a wandering path
// with the small jitter of a hand) reduced to half its segments, as the Freehand tool's Ctrl
// "-" reduces it (tools::SimplifyStroke, the call its commit makes). Goal: the time per
// sample (items_per_second inverted) of 100,000 within 2x of 10,000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "support/BoundCubeGrid.h"
#include "support/CubeGrid.h"
#include "tools/ArcTool.h"
#include "tools/FreehandTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using benchsupport::BoundCubeGrid;
using benchsupport::Click;
using benchsupport::SharedBoundCubeGrid;

using P3 = cgmath::Point3<double>;

void BM_ArcBulgePointerMove(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::ArcTool tool;
  g.view.ClearInferenceLock();
  if (!Click(tool, context, g.ScreenOf({2.0, 2.0, 1.0})) || !Click(tool, context, g.ScreenOf({3.0, 2.0, 1.0})) ||
      !tool.HasEnd()) {
    state.SkipWithError("the chord was not placed");
    return;
  }
  if (tool.TangentCandidates().size() != 4) {
    state.SkipWithError("the chord's ends do not offer the top edges");
    return;
  }
  const cgmath::Point2<float> cursor = g.ScreenOf({2.5, 2.4, 1.0});
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, cursor);
    if (!moved || !moved->inputPoint) {
      state.SkipWithError(moved ? "no point under the cursor" : moved.error().message.c_str());
      break;
    }
    g.view.ResetOverlay();
    tool.Draw(context);
    benchmark::DoNotOptimize(g.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

BENCHMARK(BM_ArcBulgePointerMove)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);

/// A hand's stroke: a heading that turns slowly and at random, steps of about 3 mm with
/// jitter, and a crossing kept every 1,000 samples.
struct Stroke {
  std::vector<P3> samples;
  std::vector<std::uint64_t> kept;
};

Stroke MakeStroke(std::int64_t count) {
  std::mt19937 random(1607);
  std::normal_distribution<double> turn(0.0, 0.08), jitter(0.0, 0.0004);
  Stroke stroke;
  stroke.samples.reserve(static_cast<std::size_t>(count));
  P3 p{0, 0, 0};
  double heading = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    heading += turn(random);
    p = p + cgmath::Vector3<double>{0.003 * std::cos(heading) + jitter(random),
                                    0.003 * std::sin(heading) + jitter(random), 0.0};
    stroke.samples.push_back(p);
    if (i % 1000 == 500) stroke.kept.push_back(static_cast<std::uint64_t>(i));
  }
  return stroke;
}

void BM_StrokeSimplifyToHalf(benchmark::State& state) {
  const Stroke stroke = MakeStroke(state.range(0));
  const auto segments = static_cast<std::uint64_t>(state.range(0) / 2);
  for (auto _ : state) {
    const std::vector<P3> points = tools::SimplifyStroke(stroke.samples, stroke.kept, segments);
    if (points.size() != segments + 1) {
      state.SkipWithError("the stroke was not reduced to half");
      break;
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_StrokeSimplifyToHalf)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
