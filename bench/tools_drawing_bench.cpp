// The drawing tools on large models.
//
// The Line cases run on the cube grid of 10,000 and 1,000,000 edges in one context, seen by
// the same camera at both sizes. A Line pointer move: the tool holds a start point clicked on the top corner (2, 2, 1)
// of cell (1, 1); each iteration is the move the session delivers (LineTool::OnPointerMove, whose PickFrom solves the
// cursor over the corner (4, 2, 1) along the red axis) and the frame's preview (the overlay reset and LineTool::Draw).
// Goal: 1M within 2x of 10k.
//
// One committed segment: a chain started on the ground at (1.3, 1.5, 0), in the gap between
// two columns of cubes, zigzags along the gap by typed offsets "<0.4,0.01,0>" and
// "<-0.4,0.01,0>" (typed untimed); each iteration is the Enter that commits the next edge
// "Draw line" into the grid's context, followed by the session's catch-up of the query scene
// from the change set. Goal: 1M within 2x of 10k.
//
// A Rectangle pointer move: with the first corner on a corner vertex of a 100 m face whose
// hole has 10 or 100,000 edges, one pointer move and the frame's preview (RectangleTool::OnPointerMove, then Draw),
// which find the drawing plane from the faces at that vertex. Goal: the 100,000 figure within 1.5x of the 10 one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "support/BoundCubeGrid.h"
#include "support/CubeGrid.h"
#include "tools/LineTool.h"
#include "tools/RectangleTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using benchsupport::BoundCubeGrid;
using benchsupport::Click;
using benchsupport::SharedBoundCubeGrid;

using P3 = cgmath::Point3<double>;

void BM_LinePointerMove(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  tools::LineTool tool;
  g.view.ClearInferenceLock();
  if (auto started = Click(tool, context, g.ScreenOf({2.0, 2.0, 1.0}));
      !started || tool.StatusText() != "Click the end point.") {
    state.SkipWithError("the start point was not placed");
    return;
  }
  const cgmath::Point2<float> cursor = g.ScreenOf({4.0, 2.0, 1.0});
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

// The chain the commit benchmark extends: one per grid, kept over the benchmark's runs so that
// every run adds new edges. Its first edge is drawn when the chain starts, untimed: the
// model's first edit of a context builds that context's topology index.
struct Chain {
  tools::LineTool tool;
  bool right = true;
};

Chain* StartChain(BoundCubeGrid& g, const tools::ToolContext& context) {
  static std::map<const BoundCubeGrid*, std::unique_ptr<Chain>> chains;
  auto& slot = chains[&g];
  if (slot) return slot.get();
  auto chain = std::make_unique<Chain>();
  g.view.ClearInferenceLock();
  if (auto started = Click(chain->tool, context, g.ScreenOf({1.3, 1.5, 0.0}));
      !started || chain->tool.StatusText() != "Click the end point.") {
    return nullptr;
  }
  for (const char c : std::string_view("<0,0.01,0>"))
    (void)chain->tool.OnCharacter(context, static_cast<unsigned char>(c));
  const tools::ToolAnswer first = chain->tool.OnKeyDown(context, tools::ToolKey::Enter, false, 0);
  if (!first || !first->changeSet || !g.CatchUp()) return nullptr;
  slot = std::move(chain);
  return slot.get();
}

void BM_LineCommitSegment(benchmark::State& state) {
  BoundCubeGrid& g = SharedBoundCubeGrid(state.range(0));
  const tools::ToolContext context = g.Context();
  Chain* chain = StartChain(g, context);
  if (!chain) {
    state.SkipWithError("the chain did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (const char c : std::string_view(chain->right ? "<0.4,0.01,0>" : "<-0.4,0.01,0>")) {
      (void)chain->tool.OnCharacter(context, static_cast<unsigned char>(c));
    }
    chain->right = !chain->right;
    state.ResumeTiming();
    const tools::ToolAnswer committed = chain->tool.OnKeyDown(context, tools::ToolKey::Enter, false, 0);
    const bool caughtUp = g.CatchUp();
    if (!committed || !committed->changeSet || !caughtUp) {
      state.SkipWithError(!committed ? committed.error().message.c_str() : "no edge was committed");
      break;
    }
  }
}

#define DRAWING_BENCH(name)                    \
  BENCHMARK(name)                              \
      ->Arg(benchsupport::kCubeGridSmallEdges) \
      ->Arg(benchsupport::kCubeGridLargeEdges) \
      ->Unit(benchmark::kMicrosecond)
DRAWING_BENCH(BM_LinePointerMove);
DRAWING_BENCH(BM_LineCommitSegment);

// A 100 m square face at z = 0 from (5, 5) with one hole of `holeEdges` sides, radius 30 m, far
// from that corner (and the corner away from the origin, whose inference would win there). One
// hole: the builder's checks of loop pairs would dominate the setup with many small ones.
model::Model FaceWithHole(std::int64_t holeEdges) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  model::testing::Loop3 hole;
  for (std::int64_t k = holeEdges - 1; k >= 0; --k) {
    const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(holeEdges);
    hole.push_back({65.0 + 30.0 * std::cos(a), 65.0 + 30.0 * std::sin(a), 0.0});
  }
  model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(5, 5, 105, 105, 0), {hole});
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

struct HoledFace {
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  explicit HoledFace(std::int64_t holeEdges)
      : model(FaceWithHole(holeEdges)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({2, -4, 8}, {5, 5, 0}, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    if (!view.BindModel(model)) throw std::runtime_error("cannot bind the face");
  }

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, selection, root}}; }
};

HoledFace& Face(std::int64_t holeEdges) {
  static std::map<std::int64_t, std::unique_ptr<HoledFace>> faces;
  auto& slot = faces[holeEdges];
  if (!slot) slot = std::make_unique<HoledFace>(holeEdges);
  return *slot;
}

void RectanglePointerMoveAtAHoledFacesVertex(benchmark::State& state) {
  HoledFace& face = Face(state.range(0));
  const tools::ToolContext context = face.Context();
  const auto corner = face.view.ProjectToScreen(P3{5, 5, 0});
  const auto left = face.view.ProjectToScreen(P3{3, 4, 0});
  const auto right = face.view.ProjectToScreen(P3{4, 3, 0});
  if (!corner || !left || !right) {
    state.SkipWithError("the corner does not show");
    return;
  }
  tools::RectangleTool tool;
  const bool placed = tool.OnPointerMove(context, 0, *corner).has_value() &&
                      tool.OnLeftButtonDown(context, 0, *corner).has_value() &&
                      tool.OnLeftButtonUp(context, 0, *corner).has_value() && tool.HasFirstPoint() &&
                      tool.CurrentPoint().Vertex().has_value();
  if (!placed) {
    state.SkipWithError("the first corner is not on the face's vertex");
    return;
  }
  bool toLeft = true;
  for (auto _ : state) {
    const tools::ToolAnswer moved = tool.OnPointerMove(context, 0, toLeft ? *left : *right);
    face.view.ResetOverlay();
    tool.Draw(context);
    if (!moved || !tool.CurrentPoint().IsValid()) {
      state.SkipWithError("the pointer move found no point");
      break;
    }
    benchmark::DoNotOptimize(face.view.OverlayItems().size());
    toLeft = !toLeft;
  }
}

BENCHMARK(RectanglePointerMoveAtAHoledFacesVertex)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
