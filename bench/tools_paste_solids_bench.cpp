// The Paste tool and the solid tools on large content, through the calls the session makes:
// - a placement frame (the pointer move that picks the moving point, then the preview drawn
//   displaced under it) for snapshots of 10,000 and 1,000,000 edges, per preview point;
// - the click that pastes 1,000 and 100,000 free edges and selects them, per element;
// - a hover frame after the first (pointer move with its pick and diagnosis, then the blue
//   outline) over one solid group of 10,000 and 1,000,000 edges.
// The goals: the large figure within 2x of the small one, per point, element or frame.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/EntitySnapshot.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "support/BoxField.h"
#include "support/CubeGrid.h"
#include "tools/PlacementTool.h"
#include "tools/SolidTool.h"
#include "viewport/View.h"

namespace {

using P3 = cgmath::Point3<double>;

/// A model bound to a view seen by the grid camera, with its selection at the root.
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

  void Sync(const model::ModelChangeSet& changes) {
    auto next = view.PrepareQueryScene(model, &changes);
    if (!next) throw std::runtime_error("cannot update the query scene");
    view.InstallQueryScene(std::move(*next));
  }

  cgmath::Point2<float> Pixel(const P3& p) const {
    const std::optional<cgmath::Point2<float>> pixel = view.ProjectToScreen(p);
    if (!pixel) throw std::runtime_error("the point does not project");
    return *pixel;
  }
};

/// `count` free edges of unit length in rows of a thousand along x, one unit apart.
model::Model FreeEdges(std::int64_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const std::int64_t perRow = 1000;
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = double(i % perRow) * 2.0;
    const double y = double(i / perRow) * 2.0;
    b.AddEdge(root, b.AddVertex(root, {x, y, 0}), b.AddVertex(root, {x + 1.0, y, 0}), std::nullopt, {});
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// The root elements of `model`, captured.
model::EntitySnapshot CaptureAll(const model::Model& model) {
  std::vector<model::DrawingElement> elements;
  for (model::DrawingElement element : model.RootContext().Elements()) elements.push_back(element);
  auto snapshot = model::EntitySnapshot::Capture(model.RootContext(), elements);
  if (!snapshot) throw std::runtime_error(snapshot.error().message);
  return std::move(*snapshot);
}

/// The destination every placement bench pastes into: the small cube grid the camera sees.
Bound& Destination() {
  static Bound bound(
      benchsupport::MakeCubeGrid(benchsupport::kCubeGridSmallEdges, benchsupport::CubeGridForm::OneContext).model);
  return bound;
}

// A placement frame: the pointer moves between two grid corners and the preview is drawn.
void PlacementFrame(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<model::EntitySnapshot>> snapshots;
  auto& snapshot = snapshots[state.range(0)];
  if (!snapshot) {
    snapshot = std::make_unique<model::EntitySnapshot>(
        CaptureAll(benchsupport::MakeCubeGrid(state.range(0), benchsupport::CubeGridForm::OneContext).model));
  }
  Bound& bound = Destination();
  const tools::ToolContext context = bound.Context();
  tools::PlacementTool tool;
  const cgmath::Point2<float> pixels[2] = {
      bound.Pixel(benchsupport::CubeGridCorner(1, 1) + cgmath::Vector3<double>{0, 0, 1}),
      bound.Pixel(benchsupport::CubeGridCorner(2, 1) + cgmath::Vector3<double>{0, 0, 1})};
  tool.Begin(context, *snapshot, cgmath::Affine3<double>::Identity(), pixels[0], {});
  if (!tool.HasContent()) {
    state.SkipWithError("the tool took no content");
    return;
  }
  int which = 1;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    if (!moved || !moved->handled) {
      state.SkipWithError("the pointer move was not handled");
      break;
    }
    bound.view.ResetOverlay();
    tool.Draw(context);
    benchmark::DoNotOptimize(bound.view.OverlayItems().size());
    which = 1 - which;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tool.PreviewPoints().size()));
  state.counters["preview_points"] = static_cast<double>(tool.PreviewPoints().size());
}

// The click that pastes into an empty model: press and release on the ground; the undo back
// and the next Begin happen with the timer stopped.
void PasteClick(benchmark::State& state) {
  const model::EntitySnapshot snapshot = CaptureAll(FreeEdges(state.range(0)));
  static Bound empty(model::Model::CreateEmpty());
  Bound& bound = empty;
  const tools::ToolContext context = bound.Context();
  tools::PlacementTool tool;
  const cgmath::Point2<float> pixel =
      bound.Pixel(benchsupport::CubeGridCorner(1, 1) + cgmath::Vector3<double>{0, 0, 1});
  std::size_t selected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tool.Begin(context, snapshot, cgmath::Affine3<double>::Identity(), pixel, {});
    state.ResumeTiming();
    const tools::ToolAnswer down = tool.OnLeftButtonDown(context, 0, pixel);
    const tools::ToolAnswer up = tool.OnLeftButtonUp(context, 0, pixel);
    state.PauseTiming();
    if (!down || !up || !up->changeSet) {
      state.SkipWithError("the click pasted nothing");
      break;
    }
    selected = bound.selection.Elements().size();
    bound.selection.Clear();
    auto undone = bound.model.Undo();
    if (!undone) {
      state.SkipWithError("cannot undo the paste");
      break;
    }
    bound.Sync(*undone);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["selected"] = static_cast<double>(selected);
}

/// One group whose definition holds the cube grid of `edges` edges: a solid of separate shells.
std::unique_ptr<Bound> SolidGrid(std::int64_t edges) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const std::int64_t cubes = edges / 12;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(cubes))));
  for (std::int64_t i = 0; i < cubes; ++i) {
    benchsupport::AddBox(b, own.Entities(), benchsupport::CubeGridCorner(i % side, i / side));
  }
  b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::make_unique<Bound>(std::move(*built));
}

// Hover frames after the first: the pointer moves between two points of the same solid and
// the outline is drawn each frame.
void SolidHoverFrame(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Bound>> grids;
  auto& slot = grids[state.range(0)];
  if (!slot) slot = SolidGrid(state.range(0));
  Bound& bound = *slot;
  const tools::ToolContext context = bound.Context();
  tools::SolidTool tool(tools::SolidOperation::Union);
  tool.Activate(context);
  const cgmath::Point2<float> pixels[2] = {
      bound.Pixel(benchsupport::kCubeGridFacePoint),
      bound.Pixel(benchsupport::kCubeGridFacePoint + cgmath::Vector3<double>{2, 0, 0})};
  // The first frame diagnoses the solid and resolves its outline.
  if (!tool.OnPointerMove(context, 0, pixels[0]) || !tool.Hovered() || tool.IsHoverRejected()) {
    state.SkipWithError("the solid is not hovered as a solid");
    return;
  }
  tool.Draw(context);
  int which = 1;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, pixels[which]);
    if (!moved || !tool.Hovered()) {
      state.SkipWithError("the hover was lost");
      break;
    }
    bound.view.ResetOverlay();
    tool.Draw(context);
    benchmark::DoNotOptimize(bound.view.OverlayItems().size());
    which = 1 - which;
  }
  state.counters["diagnoses"] = static_cast<double>(tool.Diagnoses());
}

BENCHMARK(PlacementFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(PasteClick)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SolidHoverFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
