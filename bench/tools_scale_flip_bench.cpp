// The Scale and Flip tools' work on large models, through the calls the session makes:
//   a scale drag step (the pointer move, then Draw) on a corner grip while a group of 10,000
//   or 1,000,000 edges is selected: the goal is 1M within 2x of 10k;
//   a Flip hover step (the pointer move, then Draw), over the mirror planes and off them in
//   turn, over the same selected group: the same goal;
//   the commit of a typed copy count ("x10" or "x1000", then Enter) in the Scaled state of a
//   "Scale Copy" of 1,000 loose edges, which reverts the one copy made before (each timed
//   count starts from it, untimed), makes the new ones, amends the step, selects the copies,
//   and lets the view's query scene catch up as the session does after the event. The time per copy of x1000 is to stay within 2x of x10's,
//   at a factor of 1.0005 and at 1.02, whose copies lie far apart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "tools/FlipTool.h"
#include "tools/ScaleTool.h"
#include "tools/Tool.h"
#include "tools/ViewPixels.h"
#include "viewport/View.h"

namespace {

using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;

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
    (void)model.TakeChanges();
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, selection, root}}; }

  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    if (!next) throw std::runtime_error(next.error().message);
    view.InstallQueryScene(std::move(*next));
  }

  tools::ToolAnswer Event(const std::function<tools::ToolAnswer(const tools::ToolContext&)>& event) {
    tools::ToolAnswer answer = event(Context());
    CatchUp();
    return answer;
  }
  tools::ToolAnswer Key(tools::Tool& tool, tools::ToolKey key) {
    return Event([&](const tools::ToolContext& c) { return tool.OnKeyDown(c, key, false, 0); });
  }
  bool Type(tools::Tool& tool, std::string_view text) {
    for (const char ch : text) {
      if (!Event([&](const tools::ToolContext& c) { return tool.OnCharacter(c, static_cast<unsigned char>(ch)); })) {
        return false;
      }
    }
    return true;
  }
};

// `count` short loose edges, each tangent to the circle of radius 10 about the origin at
// z = 0: scaled about the circle's centre their copies lie on larger circles and cross nothing.
// The copies repeat a factor of 1.0005, so that a thousand of them stay within twice the size.
model::Model TangentEdges(std::int64_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  for (std::int64_t i = 0; i < count; ++i) {
    const double a = 2.0 * std::numbers::pi * double(i) / double(count);
    const P3 p{10.0 * std::cos(a), 10.0 * std::sin(a), 0.0};
    const cgmath::Vector3<double> t{-std::sin(a) * 0.01, std::cos(a) * 0.01, 0.0};
    b.AddEdge(root, b.AddVertex(root, p), b.AddVertex(root, p + t), std::nullopt, {});
  }
  return benchsupport::FinishModel(b);
}

Bound& SharedGroupedCubes(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> cache;
  auto& slot = cache[edges];
  if (!slot) slot = std::make_unique<Bound>(benchsupport::GroupedCubeGrid(edges));
  return *slot;
}

std::optional<Pixel> GripPixel(const tools::ScaleTool& tool, const viewport::View& view,
                               const tools::ScaleTool::Triple& grip) {
  for (std::size_t i = 0; i < tool.Grips().size(); ++i) {
    if (tool.Grips()[i] == grip) return tools::ProjectToViewPixels(view, tool.GripPosition(i));
  }
  return std::nullopt;
}

void ScaleDragStep(benchmark::State& state) {
  Bound& bound = SharedGroupedCubes(state.range(0));
  if (!bound.selection.Apply(bound.model.RootContext().Elements(), model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the group");
    return;
  }
  tools::ScaleTool tool;
  const auto at = [&](Pixel p, auto slot) {
    return bound.Event([&](const tools::ToolContext& c) { return (tool.*slot)(c, 0, p); });
  };
  if (!at({1, 1}, &tools::ScaleTool::OnPointerMove)) {
    state.SkipWithError("no grips");
    return;
  }
  const std::optional<Pixel> corner = GripPixel(tool, bound.view, {1, 1, 1});
  if (!corner || !at(*corner, &tools::ScaleTool::OnPointerMove) || !at(*corner, &tools::ScaleTool::OnLeftButtonDown) ||
      !at(*corner, &tools::ScaleTool::OnLeftButtonUp) || tool.CurrentState() != tools::ScaleTool::State::Scaling) {
    state.SkipWithError("the scale did not start");
    return;
  }
  const Pixel pixels[2] = {{corner->x + 40, corner->y - 30}, {corner->x + 25, corner->y - 45}};
  const tools::ToolContext context = bound.Context();
  int which = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    which ^= 1;
    bound.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || bound.view.OverlayItems().empty()) {
      state.SkipWithError("the drag step drew nothing");
      break;
    }
    benchmark::DoNotOptimize(bound.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

void FlipHoverStep(benchmark::State& state) {
  Bound& bound = SharedGroupedCubes(state.range(0));
  if (!bound.selection.Apply(bound.model.RootContext().Elements(), model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the group");
    return;
  }
  tools::FlipTool tool;
  if (!bound.Event([&](const tools::ToolContext& c) { return tool.OnPointerMove(c, 0, {1, 1}); })) {
    state.SkipWithError("no planes");
    return;
  }
  // Over the planes at the box centre, and off them near the view's corner, where the tool
  // solves the input point for a face plane.
  const cgmath::BBox3<double>& box = tool.Targets().frameBox;
  const P3 centre = AsPoint((box.min.AsVector() + box.max.AsVector()) * 0.5);
  const std::optional<Pixel> onPlane = tools::ProjectToViewPixels(bound.view, centre);
  if (!onPlane) {
    state.SkipWithError("the box centre does not project");
    return;
  }
  // The first of the points beyond the planes' reach around the box that shows off them.
  const cgmath::Vector3<double> e = box.max - box.min;
  std::optional<Pixel> offPlanes;
  for (int corner = 0; corner < 8 && !offPlanes; ++corner) {
    const P3 beyond{centre.x + (corner & 1 ? 0.8 : -0.8) * e.x, centre.y + (corner & 2 ? 0.8 : -0.8) * e.y,
                    centre.z + (corner & 4 ? 0.8 : -0.8) * e.z};
    const std::optional<Pixel> p = tools::ProjectToViewPixels(bound.view, beyond);
    if (!p || !bound.Event([&](const tools::ToolContext& c) { return tool.OnPointerMove(c, 0, *p); })) continue;
    if (tool.ActivePlane() < 0 || tool.ActivePlane() > 2) offPlanes = p;
  }
  if (!offPlanes) {
    state.SkipWithError("every point around the box shows over a plane");
    return;
  }
  const Pixel pixels[2] = {*onPlane, *offPlanes};
  const tools::ToolContext context = bound.Context();
  int which = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    which ^= 1;
    bound.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || bound.view.OverlayItems().empty()) {
      state.SkipWithError("the hover step drew nothing");
      break;
    }
    benchmark::DoNotOptimize(bound.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

void CopyCountCommit(benchmark::State& state, const std::string& factor) {
  const std::int64_t copies = state.range(0);
  Bound bound(TangentEdges(1000));
  if (!bound.selection.Apply(bound.model.RootContext().Elements(), model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the edges");
    return;
  }
  tools::ScaleTool tool;
  const auto at = [&](Pixel p, auto slot) {
    return bound.Event([&](const tools::ToolContext& c) { return (tool.*slot)(c, 0, p); });
  };
  if (!at({1, 1}, &tools::ScaleTool::OnPointerMove) || !bound.Key(tool, tools::ToolKey::Alt) ||
      !bound.Key(tool, tools::ToolKey::Ctrl)) {
    state.SkipWithError("the toggles were refused");
    return;
  }
  const std::optional<Pixel> corner = GripPixel(tool, bound.view, {1, 1, 0});
  if (!corner || !at(*corner, &tools::ScaleTool::OnPointerMove) || !at(*corner, &tools::ScaleTool::OnLeftButtonDown) ||
      !at(*corner, &tools::ScaleTool::OnLeftButtonUp) || !bound.Type(tool, factor) ||
      !bound.Key(tool, tools::ToolKey::Enter) || tool.CurrentState() != tools::ScaleTool::State::Scaled) {
    state.SkipWithError("the first copy was not made");
    return;
  }
  const std::string text = "x" + std::to_string(copies);
  bool first = true;
  for (auto _ : state) {
    // Each timed count starts from the one copy the user made, as the first does.
    if (!first) {
      state.PauseTiming();
      const bool reset = bound.Type(tool, "x1") && bound.Key(tool, tools::ToolKey::Enter) &&
                         bound.selection.Elements().size() == 1000;
      state.ResumeTiming();
      if (!reset) {
        state.SkipWithError("the count could not go back to one copy");
        break;
      }
    }
    first = false;
    if (!bound.Type(tool, text)) {
      state.SkipWithError("the count was refused");
      break;
    }
    const tools::ToolAnswer committed = bound.Key(tool, tools::ToolKey::Enter);
    if (!committed || !committed->changeSet || bound.selection.Elements().size() != std::size_t(copies) * 1000) {
      state.SkipWithError(committed ? tool.Message().c_str() : committed.error().message.c_str());
      break;
    }
  }
  state.counters["per_copy"] =
      benchmark::Counter(double(copies), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ScaleCopyCountCommit(benchmark::State& state) { CopyCountCommit(state, "1.0005"); }

// The copies repeat a factor of 1.02: a thousand of them reach some 4e9 m from the centre, and
// every copy's edges lie far apart from the others'.
void ScaleCopyCountCommitFarApart(benchmark::State& state) { CopyCountCommit(state, "1.02"); }

}  // namespace

BENCHMARK(ScaleDragStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlipHoverStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleCopyCountCommit)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScaleCopyCountCommitFarApart)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
