// The Rotate tool's work on large models, through the calls the session makes:
//   a drag step in the Angle step (the pointer move, then Draw) while a group of 10,000 or
//   1,000,000 edges is selected: the goal is 1M within 2x of 10k;
//   the commit of a typed copy array ("x10" or "x1000", then Enter) in the Adjust step of a
//   "Rotate Copy" of 1,000 loose edges, which reverts the copies made before, makes the new
//   ones in one call, amends the step, selects the copies, and lets the view's query scene
//   catch up as the session does after the event. The time per copy of x1000 is to stay
//   within 2x of x10's.
// The Move tool's, the same way:
//   grip hover: a pointer move and Draw in the Reference state with nothing selected, over a
//   group of 10,000 or 1,000,000 edges whose box shows the grips: 1M within 2x of 10k;
//   a move drag step (the pointer move, then Draw) in the Destination state with that group
//   selected: 1M within 2x of 10k;
//   the same drag step with 10,000 or 1,000,000 loose edges selected: the time per preview
//   point of 1M within 2x of 10k's;
//   one frame (Draw) of the preview of a typed "x1000" in the Copies state of a "Move Copy"
//   of 1,000 loose edges: the points drawn stay within the copy guard's preview budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "tools/CopyArray.h"
#include "tools/MoveTool.h"
#include "tools/RotateTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using P3 = cgmath::Point3<double>;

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

  /// What the session does after an event: the query scene takes the model's changes.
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
};

// `count` short loose edges one after another along the red axis from x = 1: turned about
// the blue axis through the origin, their copies lie on other rays and cross nothing.
model::Model RadialEdges(std::int64_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = 1.0 + 0.01 * double(i);
    b.AddEdge(root, b.AddVertex(root, {x, 0, 0}), b.AddVertex(root, {x + 0.005, 0, 0}), std::nullopt, {});
  }
  return benchsupport::FinishModel(b);
}

bool Type(Bound& bound, tools::RotateTool& tool, std::string_view text) {
  for (const char c : text) {
    if (!bound.Event([&](const tools::ToolContext& context) {
          return tool.OnCharacter(context, static_cast<unsigned char>(c));
        })) {
      return false;
    }
  }
  return true;
}

tools::ToolAnswer Enter(Bound& bound, tools::RotateTool& tool) {
  return bound.Event(
      [&](const tools::ToolContext& context) { return tool.OnKeyDown(context, tools::ToolKey::Enter, false, 0); });
}

/// One bound model per size and builder, built once.
Bound& Cached(std::int64_t size, model::Model (*build)(std::int64_t)) {
  static std::map<std::pair<model::Model (*)(std::int64_t), std::int64_t>, std::unique_ptr<Bound>> cache;
  auto& slot = cache[{build, size}];
  if (!slot) slot = std::make_unique<Bound>(build(size));
  return *slot;
}

void RotateDragStep(benchmark::State& state) {
  Bound& bound = Cached(state.range(0), benchsupport::GroupedCubeGrid);
  if (!bound.selection.Apply(bound.model.RootContext().Elements(), model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the group");
    return;
  }
  tools::RotateTool tool;
  const auto click = [&](const P3& p) {
    const std::optional<cgmath::Point2<float>> at = bound.view.ProjectToScreen(p);
    if (!at) return false;
    return bound.Event([&](const tools::ToolContext& c) { return tool.OnPointerMove(c, 0, *at); }) &&
           bound.Event([&](const tools::ToolContext& c) { return tool.OnLeftButtonDown(c, 0, *at); }) &&
           bound.Event([&](const tools::ToolContext& c) { return tool.OnLeftButtonUp(c, 0, *at); });
  };
  if (!click(benchsupport::kCubeGridFacePoint) ||
      !click(benchsupport::kCubeGridFacePoint + cgmath::Vector3<double>{0.4, 0, 0}) ||
      tool.CurrentStep() != tools::RotateTool::Step::Angle) {
    state.SkipWithError("the rotation did not reach its angle step");
    return;
  }
  const P3 c = *tool.Center();
  const cgmath::Point2<float> pixels[2] = {*bound.view.ProjectToScreen(c + cgmath::Vector3<double>{0.2, 0.3, 0}),
                                           *bound.view.ProjectToScreen(c + cgmath::Vector3<double>{-0.3, 0.25, 0})};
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

void RotateCopyArrayCommit(benchmark::State& state) {
  const std::int64_t copies = state.range(0);
  Bound bound(RadialEdges(1000));
  if (!bound.selection.Apply(bound.model.RootContext().Elements(), model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the edges");
    return;
  }
  tools::RotateTool tool;
  const auto begun = tool.BeginGripRotation(bound.Context(), {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0});
  if (!begun || !*begun) {
    state.SkipWithError("the rotation did not start");
    return;
  }
  if (!bound.Event([&](const tools::ToolContext& c) { return tool.OnKeyDown(c, tools::ToolKey::Ctrl, false, 0); }) ||
      !Type(bound, tool, "0.3") || !Enter(bound, tool) || !tool.IsFinished()) {
    state.SkipWithError("the first copy was not made");
    return;
  }
  const std::string text = "x" + std::to_string(copies);
  for (auto _ : state) {
    if (!Type(bound, tool, text)) {
      state.SkipWithError("the array text was refused");
      break;
    }
    const tools::ToolAnswer committed = Enter(bound, tool);
    if (!committed || !committed->changeSet || bound.selection.Elements().size() != std::size_t(copies) * 1000) {
      state.SkipWithError(committed ? tool.Message().c_str() : committed.error().message.c_str());
      break;
    }
  }
  state.counters["per_copy"] =
      benchmark::Counter(double(copies), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The Move tool ---------------------------------------------------------------------------

// `count` loose edges side by side along the green axis, on the cube grid camera's ground.
model::Model LooseEdges(std::int64_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(count))));
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = 0.01 * double(i % side);
    const double y = 0.01 * double(i / side);
    b.AddEdge(root, b.AddVertex(root, {x, y, 0}), b.AddVertex(root, {x + 0.005, y, 0}), std::nullopt, {});
  }
  return benchsupport::FinishModel(b);
}

bool MoveClick(Bound& bound, tools::MoveTool& tool, const P3& p) {
  const std::optional<cgmath::Point2<float>> at = bound.view.ProjectToScreen(p);
  if (!at) return false;
  return bound.Event([&](const tools::ToolContext& c) { return tool.OnPointerMove(c, 0, *at); }) &&
         bound.Event([&](const tools::ToolContext& c) { return tool.OnLeftButtonDown(c, 0, *at); }) &&
         bound.Event([&](const tools::ToolContext& c) { return tool.OnLeftButtonUp(c, 0, *at); });
}

void MoveGripHover(benchmark::State& state) {
  Bound& bound = Cached(state.range(0), benchsupport::GroupedCubeGrid);
  bound.selection.Clear();
  tools::MoveTool tool;
  const P3 face = benchsupport::kCubeGridFacePoint;
  const cgmath::Point2<float> pixels[2] = {*bound.view.ProjectToScreen(face + cgmath::Vector3<double>{0.1, 0.1, 0}),
                                           *bound.view.ProjectToScreen(face + cgmath::Vector3<double>{-0.1, 0.2, 0})};
  const tools::ToolContext context = bound.Context();
  int which = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    which ^= 1;
    bound.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || !tool.Grips()) {
      state.SkipWithError("no grips over the group");
      break;
    }
    benchmark::DoNotOptimize(bound.view.OverlayItems().data());
  }
  tool.Deactivate(context);
}

/// A Move tool waiting for the destination of a move of `selection` from the face point.
bool StartMove(benchmark::State& state, Bound& bound, tools::MoveTool& tool,
               const std::vector<model::DrawingElement>& selection) {
  if (!bound.selection.Apply(selection, model::SelectionMode::Replace)) {
    state.SkipWithError("cannot select the targets");
    return false;
  }
  if (!MoveClick(bound, tool, benchsupport::kCubeGridFacePoint) ||
      tool.CurrentState() != tools::MoveTool::State::Destination) {
    state.SkipWithError("the move did not reach its destination step");
    return false;
  }
  return true;
}

void DragSteps(benchmark::State& state, Bound& bound, tools::MoveTool& tool) {
  const P3 r = tool.ReferencePoint()->Position();
  const cgmath::Point2<float> pixels[2] = {*bound.view.ProjectToScreen(r + cgmath::Vector3<double>{0.3, 0.2, 0}),
                                           *bound.view.ProjectToScreen(r + cgmath::Vector3<double>{-0.2, 0.35, 0})};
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

void MoveDragStepGroup(benchmark::State& state) {
  Bound& bound = Cached(state.range(0), benchsupport::GroupedCubeGrid);
  tools::MoveTool tool;
  if (!StartMove(state, bound, tool, bound.model.RootContext().Elements())) return;
  DragSteps(state, bound, tool);
}

void MoveDragStepLooseEdges(benchmark::State& state) {
  Bound& bound = Cached(state.range(0), LooseEdges);
  tools::MoveTool tool;
  if (!StartMove(state, bound, tool, bound.model.RootContext().Elements())) return;
  const double points = double(tool.Targets().PreviewPointCount(false));
  DragSteps(state, bound, tool);
  state.counters["per_point"] =
      benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::uint64_t OverlayPoints(const viewport::View& view) {
  std::uint64_t count = 0;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) count += primitive->points.size();
    if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) count += points->points.size();
  }
  return count;
}

void MoveCopyArrayPreviewFrame(benchmark::State& state) {
  Bound bound(RadialEdges(1000));
  tools::MoveTool tool;
  if (!bound.Event([&](const tools::ToolContext& c) { return tool.OnKeyDown(c, tools::ToolKey::Ctrl, false, 0); }) ||
      !StartMove(state, bound, tool, bound.model.RootContext().Elements())) {
    return;
  }
  if (!MoveClick(bound, tool, benchsupport::kCubeGridFacePoint + cgmath::Vector3<double>{0, 0.5, 0}) ||
      tool.CurrentState() != tools::MoveTool::State::Copies) {
    state.SkipWithError("the first copy was not made");
    return;
  }
  for (const char c : std::string_view("x1000")) {
    if (!bound.Event([&](const tools::ToolContext& context) { return tool.OnCharacter(context, std::uint32_t(c)); })) {
      state.SkipWithError("the array text was refused");
      return;
    }
  }
  const tools::ToolContext context = bound.Context();
  std::uint64_t drawn = 0;
  for (auto _ : state) {
    bound.view.ResetOverlay();
    tool.Draw(context);
    drawn = OverlayPoints(bound.view);
    benchmark::DoNotOptimize(bound.view.OverlayItems().data());
  }
  if (drawn == 0 || drawn > tools::kCopyPreviewPointBudget) state.SkipWithError("the preview left the budget");
  state.counters["points"] = double(drawn);
  state.counters["budget"] = double(tools::kCopyPreviewPointBudget);
}

}  // namespace

BENCHMARK(RotateDragStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RotateCopyArrayCommit)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveGripHover)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoveDragStepGroup)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoveDragStepLooseEdges)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveCopyArrayPreviewFrame)->Unit(benchmark::kMillisecond);
