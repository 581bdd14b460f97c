// The drawing tools' pointer moves on large models. Rectangle: with the first corner on a
// corner vertex of a 100 m face that holds 10 or 100,000 hole edges (decagon holes far from
// the corner), one pointer move and the frame's preview (RectangleTool::OnPointerMove, then
// Draw), which finds the drawing plane from the faces at that vertex. Goal: the 100,000 figure
// within 1.5x of the 10 one.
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

constexpr int kHoleSides = 10;

// A 100 m square face at z = 0 with `holeEdges / 10` decagon holes on a 0.8 m grid that starts
// 20 m from the corner at the origin.
model::Model FaceWithHoles(std::int64_t holeEdges) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  std::vector<model::testing::Loop3> holes;
  const std::int64_t count = holeEdges / kHoleSides;
  const auto perRow = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (std::int64_t i = 0; i < count; ++i) {
    const double cx = 20.0 + 0.8 * static_cast<double>(i % perRow);
    const double cy = 20.0 + 0.8 * static_cast<double>(i / perRow);
    model::testing::Loop3 hole;
    for (int k = kHoleSides - 1; k >= 0; --k) {
      const double a = 2.0 * std::numbers::pi * k / kHoleSides;
      hole.push_back({cx + 0.3 * std::cos(a), cy + 0.3 * std::sin(a), 0.0});
    }
    holes.push_back(std::move(hole));
  }
  model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(0, 0, 100, 100, 0), holes);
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
      : model(FaceWithHoles(holeEdges)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({-3, -9, 8}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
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
  const auto corner = face.view.ProjectToScreen(P3{0, 0, 0});
  const auto left = face.view.ProjectToScreen(P3{-2, -1, 0});
  const auto right = face.view.ProjectToScreen(P3{-1, -2, 0});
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
