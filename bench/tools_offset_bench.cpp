// Pointer moves of the Offset tool before anything is pressed (OnPointerMove, then Draw), as
// the window sends them:
// - over the front border edge of a grid of unit squares with about 10,000 and 1,000,000
//   edges, just outside the grid, where the edge is hit and no face: the goal is the large
//   model within 2x of the small one;
// - over a selected zigzag chain of 40 and 4,000 free edges; the goal is the time per edge of
//   the long chain within 2x of the short one's;
// - for comparison, the view's pick at the edge pointers, alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"
#include "tools/OffsetTool.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// The grid of side × side squares has 2 · side · (side + 1) edges.
int SideFor(std::int64_t edges) { return edges >= 1'000'000 ? 707 : 70; }

struct Scene {
  explicit Scene(model::Model built, const P3& look) : model(std::move(built)) {
    root = std::make_unique<model::InstancePath>(*model::InstancePath::Root(model));
    selection = std::make_unique<model::Selection>(*root);
    view.Camera() = model::Camera({look.x + 0.5, look.y - 2, 6}, look, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    bound = view.BindModel(model).has_value();
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, *selection, *root}, {}}; }
  P2 Screen(const P3& p) const { return view.ProjectToScreen(p).value_or(P2{}); }

  model::Model model;
  std::unique_ptr<model::InstancePath> root;
  std::unique_ptr<model::Selection> selection;
  viewport::View view;
  bool bound = false;
};

model::Model Grid(int side) {
  model::Model model = model::Model::CreateEmpty();
  auto operation = model.BeginOperation("grid");
  {
    model::detail::MutationWriter writer(*model.State());
    (void)benchsupport::WriteUnitGrid(writer, 0, side, side);
    writer.Commit();
  }
  (void)operation->Commit();
  return model;
}

/// `count` free edges zigzagging along x in z = 0, 1 cm apart.
model::Model Zigzag(std::int64_t count, std::vector<model::Edge>& edges) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  model::Vertex previous = b.AddVertex(root, {0, 0, 0});
  for (std::int64_t i = 1; i <= count; ++i) {
    const model::Vertex next = b.AddVertex(root, {0.01 * double(i), 0.01 * double(i % 2), 0});
    edges.push_back(b.AddEdge(root, previous, next, std::nullopt, {}));
    previous = next;
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// Alternates the two pointers with a move and a draw; stops when nothing is offered.
void Hover(benchmark::State& state, Scene& scene, tools::OffsetTool& tool, const P2 (&pointers)[2]) {
  // The model's lazily built indexes are made once per model, on its first query; an open
  // session has made them long before, so one move comes before the timing.
  (void)tool.OnPointerMove(scene.Context(), 0, pointers[1]);
  int i = 0;
  for (auto _ : state) {
    auto moved = tool.OnPointerMove(scene.Context(), 0, pointers[i++ & 1]);
    if (!moved || !tool.HoverTarget()) {
      state.SkipWithError(moved ? "nothing to offset under the pointer" : moved.error().message.c_str());
      break;
    }
    scene.view.ResetOverlay();
    tool.Draw(scene.Context());
    benchmark::DoNotOptimize(scene.view.OverlayItems().size());
  }
}

void BM_HoverEdgeWithoutFace(benchmark::State& state) {
  const int side = SideFor(state.range(0));
  const double mid = double(side / 2);
  Scene scene(Grid(side), {mid + 0.5, 0, 0});
  if (!scene.bound) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  // Just in front of the border: nearer the eye, so lower on the screen.
  const P2 a = scene.Screen({mid + 0.4, 0, 0});
  const P2 b = scene.Screen({mid + 0.6, 0, 0});
  const P2 pointers[2] = {{a.x, a.y + 3}, {b.x, b.y + 3}};
  tools::OffsetTool tool;
  Hover(state, scene, tool, pointers);
  state.counters["edges"] = static_cast<double>(scene.root->Context().Edges().size());
}

/// For comparison: the view's pick at the same pointers, alone.
void BM_PickAlone(benchmark::State& state) {
  const int side = SideFor(state.range(0));
  const double mid = double(side / 2);
  Scene scene(Grid(side), {mid + 0.5, 0, 0});
  const P2 a = scene.Screen({mid + 0.4, 0, 0});
  const P2 b = scene.Screen({mid + 0.6, 0, 0});
  const P2 pointers[2] = {{a.x, a.y + 3}, {b.x, b.y + 3}};
  int i = 0;
  for (auto _ : state) {
    viewport::PickHelper picker = scene.view.MakePickHelper(*scene.root);
    auto picked = picker.PickPoint(pointers[i++ & 1], 6.0f);
    if (!picked) {
      state.SkipWithError(picked.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(picker.HitCount());
  }
}

void BM_HoverSelectedChain(benchmark::State& state) {
  std::vector<model::Edge> edges;
  Scene scene(Zigzag(state.range(0), edges), {0.005 * double(state.range(0)), 0, 0});
  if (!scene.bound) {
    state.SkipWithError("the view did not bind the model");
    return;
  }
  for (const model::Edge& edge : edges) (void)scene.selection->Add(edge);
  const model::Edge& middle = edges[edges.size() / 2];
  const P3 s = middle.Start().Position();
  const P3 e = middle.End().Position();
  const P2 pointers[2] = {scene.Screen(s + (e - s) * 0.4), scene.Screen(s + (e - s) * 0.6)};
  tools::OffsetTool tool;
  Hover(state, scene, tool, pointers);
  state.counters["edges"] = static_cast<double>(edges.size());
  state.counters["per_edge"] = benchmark::Counter(
      static_cast<double>(edges.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HoverEdgeWithoutFace)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickAlone)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverSelectedChain)->Arg(40)->Arg(4'000)->Unit(benchmark::kMicrosecond);

}  // namespace
