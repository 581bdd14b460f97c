// The drawing tools' pointer moves on large models. Rectangle: with the first corner on a
// corner vertex of a 100 m face whose hole has 10 or 100,000 edges, one pointer move and the
// frame's preview (RectangleTool::OnPointerMove, then Draw), which find the drawing plane from
// the faces at that vertex. Goal: the 100,000 figure within 1.5x of the 10 one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/RectangleTool.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace {

using P3 = cgmath::Point3<double>;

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
