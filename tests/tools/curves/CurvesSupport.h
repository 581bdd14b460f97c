// A model seen by a view, driven by the curve tools' tests: clicks and moves at model points,
// a settable clock, and the query scene brought up to date after each commit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "viewport/View.h"

namespace tools::curves_testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Screen = cgmath::Point2<float>;

inline double Distance(const P3& a, const P3& b) { return cgmath::Length(a - b); }

class CurvesFixture : public ::testing::Test {
 protected:
  /// Looks straight down at `target` from 10 m with a narrow field, `pixels` square.
  void LookDown(const P3& target, double fieldOfView, int pixels = 400) {
    view.Camera() = model::Camera({target.x, target.y, 10}, target, {0, 1, 0}, true, fieldOfView);
    view.SetSize({pixels, pixels}, {pixels, pixels}, 1.0f);
  }

  void Use(model::Model made) {
    model = std::move(made);
    root = *model::InstancePath::Root(model);
    selection = model::Selection{root};
    ASSERT_TRUE(view.BindModel(model).has_value());
  }

  ToolContext Context() {
    return ToolContext{view, EditBinding{model, selection, root}, [this] { return now; }};
  }

  Screen ScreenOf(const P3& p) {
    const std::optional<Screen> s = view.ProjectToScreen(p);
    EXPECT_TRUE(s.has_value());
    return s.value_or(Screen{});
  }

  /// The query scene follows a committed change, as the session does before the next event.
  void CatchUp(const ToolAnswer& answer) {
    if (!answer || !answer->changeSet) return;
    auto scene = view.PrepareQueryScene(model, &*answer->changeSet);
    ASSERT_TRUE(scene.has_value());
    view.InstallQueryScene(std::move(*scene));
  }

  ToolAnswer ClickAt(Tool& tool, Screen s) {
    EXPECT_TRUE(tool.OnPointerMove(Context(), 0, s).has_value());
    const ToolAnswer down = tool.OnLeftButtonDown(Context(), 0, s);
    if (!down) return down;
    ToolAnswer answer = tool.OnLeftButtonUp(Context(), 0, s);
    CatchUp(answer);
    return answer;
  }

  ToolAnswer Click(Tool& tool, const P3& at) { return ClickAt(tool, ScreenOf(at)); }

  void Move(Tool& tool, const P3& to) {
    const ToolAnswer moved = tool.OnPointerMove(Context(), 0, ScreenOf(to));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
  }

  void Type(Tool& tool, const std::string& text) {
    for (const char c : text) {
      const ToolAnswer typed = tool.OnCharacter(Context(), static_cast<unsigned char>(c));
      ASSERT_TRUE(typed && typed->handled) << "character " << c;
    }
  }

  ToolAnswer Key(Tool& tool, ToolKey key, Modifiers modifiers = 0, bool repeat = false) {
    ToolAnswer answer = tool.OnKeyDown(Context(), key, repeat, modifiers);
    CatchUp(answer);
    return answer;
  }

  model::detail::ModelState& State() { return *model.State(); }
  /// The exact dump of the entity table's first `tableEnd` rows (an undo keeps later rows as
  /// deleted ones).
  std::string Dump(std::uint64_t tableEnd) { return model::edit_testing::ExactDump(State(), tableEnd); }
  std::uint64_t TableEnd() { return State().EntityCount(); }

  model::Model model = model::Model::CreateEmpty();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  viewport::View view;
  ToolTime now = ToolTime{} + std::chrono::hours(1);
};

/// A rectangle face from (x0, y0) to (x1, y1) at z = 0, and lone edges between point pairs.
inline model::Model RectangleWithEdges(double x0, double y0, double x1, double y1,
                                       const std::vector<std::pair<P3, P3>>& edges = {}) {
  model::ModelBuilder builder = model::testing::MakeBuilder();
  if (x1 > x0)
    model::testing::AddPolygonFace(builder, builder.RootContext(), model::testing::Rectangle(x0, y0, x1, y1, 0));
  std::vector<std::pair<P3, model::Vertex>> made;  // edges that meet share their vertex
  const auto vertexAt = [&](const P3& p) {
    for (const auto& [q, v] : made) {
      if (q == p) return v;
    }
    made.emplace_back(p, builder.AddVertex(builder.RootContext(), p));
    return made.back().second;
  };
  for (const auto& [a, b] : edges) {
    const model::Vertex va = vertexAt(a);
    const model::Vertex vb = vertexAt(b);
    builder.AddEdge(builder.RootContext(), va, vb, std::nullopt, model::EdgeFlags{});
  }
  return std::move(*builder.Finish());
}

}  // namespace tools::curves_testing
