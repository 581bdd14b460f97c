// A small model for the Eraser and hover tests, seen from straight above at 10 pixels a unit:
//   circle: 24 edges of one curve around (-5, 5), radius 3, with its face;
//   cover: face (1, 1)-(9, 9) at z = 1 above the edge `under` (2, 5)-(8, 5) at z = 0;
//   group: holding edge (-8, -3)-(-2, -3), face (-9, -9)-(-1, -5) and a guide point (-5, -4);
//   guides: points (3, -3) and (7, -3), a line along y through (9.5, 0);
//   labels: a text at (4, -7) and a dimension (2, -9)-(6, -9);
//   soft: soft, not smooth (-9, 0)-(-1, 0); smooth: soft and smooth (1, 0)-(8, 0).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace tools::erase_testing {

using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;

// Makes two new vertices per call and puts the edge on no face or curve, which gives the tests
// edges that can be changed on their own.
inline model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const P3& s, const P3& e,
                           model::EdgeFlags flags = {}) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, flags);
}

// Each test builds its own scene, turns model points into pixels with At, hands a new context from
// Bound to every tool call and compares Dump before and after. The handles stay usable after an
// erase: they then report that they are invalid, and the tests check exactly that.
struct EraserScene {
  // The handles come first: building the model fills them in.
  std::vector<model::Edge> circle;
  model::Face circleFace;
  model::Face cover;
  model::Edge under;
  model::Group group;
  // Lives in the definition of the group, not in the root, so it is reached through the group
  // only.
  model::Guide groupGuide;
  model::Guide pointA;
  model::Guide pointB;
  model::Guide line;
  model::Text text;
  model::LinearDimension dimension;
  model::Edge soft;
  model::Edge smooth;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  // Build writes into the handles while the model member is being initialised. Were they declared
  // after the model, their own initialisation would run later and wipe what Build stored.
  EraserScene() : model(Build(*this)), root(*model::InstancePath::Root(model)), selection(root) {
    // From 10 above z = 0, a 90 degree angle covers 10 units to either side, so 200 pixels span 20
    // units. At z = 1 the distance is 9 and a unit takes about 11.1 pixels.
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    Rebind();
  }

  static model::Model Build(EraserScene& s) {
    using model::testing::Rectangle;
    model::ModelBuilder m = model::testing::MakeBuilder();
    const model::Entities root = m.RootContext();
    std::vector<model::Vertex> ring;
    for (int i = 0; i < 24; ++i) {
      const double a = 2.0 * std::numbers::pi * i / 24.0;
      // Vertex 0 is at (-2, 5), the point many strokes press on. It is shared by edges 0 and 23.
      ring.push_back(m.AddVertex(root, {-5 + 3 * std::cos(a), 5 + 3 * std::sin(a), 0}));
    }
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 24; ++i) {
      // The remainder closes the ring: edge 23 runs from vertex 23 back to vertex 0. The edges
      // follow the direction of the loop, so their uses are all Forward.
      s.circle.push_back(m.AddEdge(root, ring[i], ring[(i + 1) % 24], std::nullopt, {}));
      uses.push_back(m.AddEdgeUse(root, s.circle.back(), model::UseDirection::Forward));
    }
    const model::Loop loop = m.AddLoop(root, uses);
    s.circleFace = m.AddFace(root, std::span(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    // Joins the 24 edges into one curve. This is why touching one of them affects them all.
    m.AddCurve(root, s.circle);
    // Seen from above, (5, 5, 1) falls 55.6 pixels up from the centre and the edge below it 50, so
    // a pointer there passes 5.6 pixels from that edge.
    s.cover = model::testing::AddPolygonFace(m, root, Rectangle(1, 1, 9, 9, 1));
    s.under = AddEdge(m, root, {2, 5, 0}, {8, 5, 0});
    const model::ComponentDefinition own = m.AddDefinition("", {});
    AddEdge(m, own.Entities(), {-8, -3, 0}, {-2, -3, 0});
    model::testing::AddPolygonFace(m, own.Entities(), Rectangle(-9, -9, -1, -5, 0));
    // A zero direction makes a guide point. The line guide below is given (0, 1, 0) instead.
    s.groupGuide = m.AddGuide(own.Entities(), {-5, -4, 0}, {0, 0, 0}, model::Visibility::Visible);
    // The identity transform places the contents at the coordinates used in the definition.
    s.group = m.AddGroup(root, "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    s.pointA = m.AddGuide(root, {3, -3, 0}, {0, 0, 0}, model::Visibility::Visible);
    s.pointB = m.AddGuide(root, {7, -3, 0}, {0, 0, 0}, model::Visibility::Visible);
    s.line = m.AddGuide(root, {9.5, 0, 0}, {0, 1, 0}, model::Visibility::Visible);
    s.text = m.AddText(root, "Note", {4, -7, 0}, {0, 0, 0}, std::nullopt, model::Visibility::Visible, {});
    s.dimension = m.AddLinearDimension(root, {2, -9, 0}, {6, -9, 0}, {0, 0, 0}, "", model::Visibility::Visible);
    // Soft alone still leaves softening something to do, namely smoothing. The next edge has both
    // flags, so softening it changes nothing.
    s.soft = AddEdge(m, root, {-9, 0, 0}, {-1, 0, 0}, {.soft = true, .smooth = false});
    s.smooth = AddEdge(m, root, {1, 0, 0}, {8, 0, 0}, {.soft = true, .smooth = true});
    auto built = m.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // Needed after a test edits the model without the tool, so that later picks and outlines see the
  // edit.
  void Rebind() { EXPECT_TRUE(view.BindModel(model).has_value()); }
  ToolContext Bound() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // The point must project into the view, as the optional is read without a check.
  Pixel At(const P3& p) const { return *view.ProjectToScreen(p); }
  model::detail::ModelState& State() { return *model.State(); }
  std::string Dump() { return model::edit_testing::ExactDump(State()); }
};

}  // namespace tools::erase_testing
