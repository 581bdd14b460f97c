// The Eraser's per-frame and per-sample work on large models, through the tool's own calls:
//   a hover frame (the pointer move's pick, then Draw) over a group of 10,000 and 1,000,000
//   edges while the pointer moves along it, the goal being 1M within 2x of 10k; the first
//   frame over the group (which measures it) is timed on its own as EraserFirstHoverFrame;
//   ResolveHoverTarget with one dragged vertex in a context of 10,000 and 1,000,000 edges,
//   1M within 2x; the context's vertex index, built by the model on the first edge query
//   after loading and kept up by every edit after that, is built before timing;
//   a stroke sample (a pointer step of one pick while the button is held) over an open curve
//   of 1,000 and 100,000 edges, whose every edge the sample gathers: time per edge within 2x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "tools/EraserTool.h"
#include "tools/HoverTarget.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

struct Bound {
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  explicit Bound(model::Model built)
      : model(std::move(built)), root(*model::InstancePath::Root(model)), selection(root) {
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    view.SetSize(size, size, 1.0f);
    view.Camera() = benchsupport::CubeGridCamera();
    if (!view.BindModel(model)) throw std::runtime_error("cannot bind the model");
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, selection, root}}; }
};

model::Model Finish(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// The cube grid's cubes inside one group at the origin.
model::Model GroupedCubes(std::int64_t edges) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const std::int64_t cubes = edges / 12;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(cubes))));
  for (std::int64_t i = 0; i < cubes; ++i) {
    benchsupport::AddBox(b, own.Entities(), benchsupport::CubeGridCorner(i % side, i / side));
  }
  b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  return Finish(b);
}

// An open zigzag curve of `edges` unit steps along x from the cube grid camera's target row.
model::Model ZigzagCurve(std::int64_t edges) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> points;
  for (std::int64_t i = 0; i <= edges; ++i) {
    points.push_back(b.AddVertex(root, {double(i) * 0.5, 2.0 + (i % 2) * 0.5, 1.0}));
  }
  std::vector<model::Edge> chain;
  for (std::int64_t i = 0; i < edges; ++i) chain.push_back(b.AddEdge(root, points[i], points[i + 1], std::nullopt, {}));
  b.AddCurve(root, chain);
  return Finish(b);
}

template <typename Make>
Bound& Cached(std::map<std::int64_t, std::unique_ptr<Bound>>& cache, std::int64_t size, Make make) {
  auto& slot = cache[size];
  if (!slot) slot = std::make_unique<Bound>(make(size));
  slot->view.Camera() = benchsupport::CubeGridCamera();
  return *slot;
}

void EraserHoverFrame(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  Bound& bound = Cached(cache, state.range(0), GroupedCubes);
  const std::optional<cgmath::Point2<float>> edge = bound.view.ProjectToScreen(benchsupport::kCubeGridEdgePoint);
  if (!edge) {
    state.SkipWithError("the edge point does not project");
    return;
  }
  tools::EraserTool tool;
  const tools::ToolContext context = bound.Context();
  tool.Activate(context);
  const cgmath::Point2<float> pixels[2] = {*edge, {edge->x + 1.0f, edge->y}};
  // The frames that follow the first one over the group: the first is timed below.
  if (!tool.OnPointerMove(context, 0, pixels[1])) {
    state.SkipWithError("the first hover failed");
    return;
  }
  tool.Draw(context);
  int which = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    which ^= 1;
    bound.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || bound.view.OverlayItems().empty()) {
      state.SkipWithError("the hover found nothing to outline");
      break;
    }
    benchmark::DoNotOptimize(bound.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

// The pointer arriving over the group with nothing of it resolved yet, as after an edit.
void EraserFirstHoverFrame(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  Bound& bound = Cached(cache, state.range(0), GroupedCubes);
  const std::optional<cgmath::Point2<float>> edge = bound.view.ProjectToScreen(benchsupport::kCubeGridEdgePoint);
  if (!edge) {
    state.SkipWithError("the edge point does not project");
    return;
  }
  const tools::ToolContext context = bound.Context();
  for (auto _ : state) {
    tools::EraserTool tool;
    tool.Activate(context);
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, *edge);
    bound.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || bound.view.OverlayItems().empty()) {
      state.SkipWithError("the hover found nothing to outline");
      break;
    }
  }
}

void ResolveWithDraggedVertex(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  Bound& bound = Cached(cache, state.range(0), [](std::int64_t edges) {
    return benchsupport::MakeCubeGrid(edges, benchsupport::CubeGridForm::OneContext).model;
  });
  const std::vector<model::Vertex> vertices = bound.model.RootContext().Vertices();
  if (vertices.empty()) {
    state.SkipWithError("no vertex");
    return;
  }
  const std::optional<model::Entity> dragged = vertices.front();
  const std::vector<model::DrawingElement> none;
  benchmark::DoNotOptimize(vertices.front().Edges());  // the model's vertex index, once
  for (auto _ : state) {
    tools::HoverTarget target = tools::ResolveHoverTarget(none, bound.root, bound.view, dragged);
    if (target.stretchPoints.size() != 6) {
      state.SkipWithError("a cube corner has three edges");
      break;
    }
    benchmark::DoNotOptimize(target.stretchPoints.data());
  }
}

void StrokeSampleOverCurve(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  const std::int64_t edges = state.range(0);
  Bound& bound = Cached(cache, edges, ZigzagCurve);
  const std::optional<cgmath::Point2<float>> start = bound.view.ProjectToScreen({1.25, 2.25, 1.0});
  if (!start) {
    state.SkipWithError("the curve point does not project");
    return;
  }
  tools::EraserTool tool;
  const tools::ToolContext context = bound.Context();
  tool.Activate(context);
  if (!tool.OnLeftButtonDown(context, 0, *start) || tool.StrokeEdges().Items().size() != std::size_t(edges)) {
    state.SkipWithError("the press did not gather the curve");
    return;
  }
  const cgmath::Point2<float> pixels[2] = {{start->x + 2.0f, start->y}, *start};
  int which = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    which ^= 1;
    if (!moved) {
      state.SkipWithError("the sample failed");
      break;
    }
  }
  state.counters["edges"] = double(edges);
  state.counters["per_edge"] =
      benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  tool.Cancel(context, tools::CancelReason::Escape);
}

}  // namespace

BENCHMARK(EraserHoverFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EraserFirstHoverFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ResolveWithDraggedVertex)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StrokeSampleOverCurve)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
