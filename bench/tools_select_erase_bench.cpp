// The Eraser's per-frame and per-sample work on large models, through the tool's own calls:
//   a hover frame (the pointer move's pick, then Draw) over a group of 10,000 and 1,000,000
//   edges while the pointer moves along it, the goal being 1M within 2x of 10k; the first
//   frame over the group (which measures it) is timed on its own as EraserFirstHoverFrame, and
//   after an edit inside the group as EraserFirstHoverAfterEdit;
//   ResolveHoverTarget with one dragged vertex in a context of 10,000 and 1,000,000 edges,
//   1M within 2x; the context's vertex index, built by the model on the first edge query
//   after loading and kept up by every edit after that, is built before timing;
//   a stroke sample (a pointer step of one pick while the button is held) over an open curve
//   of 1,000 and 100,000 edges, whose every edge the sample gathers: time per edge within 2x.
//
// The Select tool's click in a grid of unit cubes of 10,000 and 1,000,000 edges in one
// context: each iteration is a press and a release through the tool on the bound model, as
// the session delivers them. A plain click alternates between a face and an edge, so every
// click changes the selection; a Shift-click on a face, with 1,000 other edges selected,
// alternately takes the face and its edges off and puts them back. The goal is a 1M figure
// within 2x of 10k.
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
#include "tools/SelectTool.h"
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
  return benchsupport::FinishModel(b);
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
  Bound& bound = Cached(cache, state.range(0), benchsupport::GroupedCubeGrid);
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

// A new Eraser's first hover at `pixel` and its draw; whether it outlined something.
bool FirstHoverOutlines(Bound& bound, const tools::ToolContext& context, cgmath::Point2<float> pixel) {
  tools::EraserTool tool;
  tool.Activate(context);
  const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixel);
  bound.view.ResetOverlay();
  tool.Draw(context);
  return moved && !bound.view.OverlayItems().empty();
}

// The pointer arriving over the group with nothing of it resolved yet, as after an edit.
void EraserFirstHoverFrame(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  Bound& bound = Cached(cache, state.range(0), benchsupport::GroupedCubeGrid);
  const std::optional<cgmath::Point2<float>> edge = bound.view.ProjectToScreen(benchsupport::kCubeGridEdgePoint);
  if (!edge) {
    state.SkipWithError("the edge point does not project");
    return;
  }
  const tools::ToolContext context = bound.Context();
  for (auto _ : state) {
    if (!FirstHoverOutlines(bound, context, *edge)) {
      state.SkipWithError("the hover found nothing to outline");
      break;
    }
  }
}

// The first hover over the group after an edit inside it (untimed): an edge of its last cube
// softened, then hardened again in the next iteration, each committed as the user does it,
// and the view's queries brought up to date (untimed too: the session's frame does it).
void EraserFirstHoverAfterEdit(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  Bound& bound = Cached(cache, state.range(0), benchsupport::GroupedCubeGrid);
  const std::optional<cgmath::Point2<float>> edge = bound.view.ProjectToScreen(benchsupport::kCubeGridEdgePoint);
  const model::Entities inside = bound.model.RootContext().Groups().front().Definition().Entities();
  const model::Edge edited = inside.Edges().back();
  if (!edge) {
    state.SkipWithError("the edge point does not project");
    return;
  }
  const tools::ToolContext context = bound.Context();
  bool soft = false;
  for (auto _ : state) {
    state.PauseTiming();
    soft = !soft;
    {
      auto op = bound.model.BeginOperation("Soften");
      if (!op || !edited.SetSoft(*op, soft) || !op->Commit()) {
        state.SkipWithError("the edit failed");
        break;
      }
    }
    // The frame after the edit brings the view's queries up to date, as the session does.
    const std::optional<model::ModelChangeSet> changes = bound.model.TakeChanges();
    auto queries = bound.view.PrepareQueryScene(bound.model, changes ? &*changes : nullptr);
    if (!queries) {
      state.SkipWithError("the query scene was not rebuilt");
      break;
    }
    bound.view.InstallQueryScene(std::move(*queries));
    state.ResumeTiming();
    if (!FirstHoverOutlines(bound, context, *edge)) {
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

BENCHMARK(EraserHoverFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EraserFirstHoverFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(EraserFirstHoverAfterEdit)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ResolveWithDraggedVertex)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StrokeSampleOverCurve)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
