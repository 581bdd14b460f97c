// A drag step of the Extrude tool (OnPointerMove, then Draw) pulling the middle square of a
// grid of unit squares with about 10,000 and 1,000,000 edges, as the window sends it:
// - one face, planned against the preparation made at the press; the goal is the large
//   model within 2x of the small one;
// - two selected faces, planned from scratch on every move; the goal is within 3x;
// - for comparison, the input point the drag step solves at the same pointers, alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"
#include "tools/ExtrudeTool.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// The grid of side × side squares has 2 · side · (side + 1) edges.
int SideFor(std::int64_t edges) { return edges >= 1'000'000 ? 707 : 70; }

struct Scene {
  explicit Scene(int side) : model(model::Model::CreateEmpty()) {
    auto operation = model.BeginOperation("grid");
    {
      model::detail::MutationWriter writer(*model.State());
      for (model::EntityId id : benchsupport::WriteUnitGrid(writer, 0, side, side)) {
        faces.emplace_back(model.State(), id);
      }
      writer.Commit();
    }
    (void)operation->Commit();
    root = std::make_unique<model::InstancePath>(*model::InstancePath::Root(model));
    selection = std::make_unique<model::Selection>(*root);
    centre = {side / 2 + 0.5, side / 2 + 0.5, 0.0};
    view.Camera() = model::Camera({centre.x + 3, centre.y - 6, 5}, centre, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    bound = view.BindModel(model).has_value();
    middle = static_cast<std::size_t>(side / 2) * static_cast<std::size_t>(side) + static_cast<std::size_t>(side / 2);
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, *selection, *root}, {}}; }
  P2 Screen(const P3& p) const { return view.ProjectToScreen(p).value_or(P2{}); }

  model::Model model;
  std::vector<model::Face> faces;
  std::unique_ptr<model::InstancePath> root;
  std::unique_ptr<model::Selection> selection;
  viewport::View view;
  P3 centre;
  std::size_t middle = 0;
  bool bound = false;
};

void DragStep(benchmark::State& state, bool twoFaces) {
  Scene scene(SideFor(state.range(0)));
  if (!scene.bound) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  if (twoFaces) {
    (void)scene.selection->Add(scene.faces[scene.middle]);
    (void)scene.selection->Add(scene.faces[scene.middle + 1]);
  }
  tools::ExtrudeTool tool;
  const P2 press = scene.Screen(scene.centre);
  (void)tool.OnPointerMove(scene.Context(), 0, press);
  auto pressed = tool.OnLeftButtonDown(scene.Context(), 0, press);
  if (!pressed || !pressed->handled || tool.State() != tools::ExtrudeState::Extruding) {
    state.SkipWithError("the press did not start an extrusion");
    return;
  }
  const P2 pointers[2] = {scene.Screen({scene.centre.x, scene.centre.y, 0.4}),
                          scene.Screen({scene.centre.x, scene.centre.y, 0.6})};
  int i = 0;
  for (auto _ : state) {
    auto moved = tool.OnPointerMove(scene.Context(), 0, pointers[i++ & 1]);
    if (!moved || !tool.CurrentPreview()) {
      state.SkipWithError(moved ? tool.Message().c_str() : moved.error().message.c_str());
      break;
    }
    scene.view.ResetOverlay();
    tool.Draw(scene.Context());
    benchmark::DoNotOptimize(scene.view.OverlayItems().size());
  }
  state.counters["edges"] = static_cast<double>(scene.root->Context().Edges().size());
}

void BM_InputPointAlone(benchmark::State& state) {
  Scene scene(SideFor(state.range(0)));
  if (!scene.bound) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  const P2 pointers[2] = {scene.Screen({scene.centre.x, scene.centre.y, 0.4}),
                          scene.Screen({scene.centre.x, scene.centre.y, 0.6})};
  int i = 0;
  viewport::InputPoint point;
  for (auto _ : state) {
    auto picked = point.Pick(scene.view, *scene.root, pointers[i++ & 1]);
    if (!picked) {
      state.SkipWithError(picked.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(point.Position());
  }
}

void BM_DragOneFace(benchmark::State& state) { DragStep(state, false); }
void BM_DragTwoFaces(benchmark::State& state) { DragStep(state, true); }

BENCHMARK(BM_DragOneFace)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTwoFaces)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputPointAlone)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
