// A small scene for the transform tools, seen from straight above at 34.6 pixels a unit in an
// 800-pixel view:
//   square: root face (0, 0)-(2, 2) with its four edges, and a spur edge (2, 2)-(4, 4) that
//           shares the corner (2, 2);
//   group:  placed at (6, -8, 0), holding the face (0, 0)-(1, 1) with its edges;
//   loose:  a root edge (-8, 8)-(-6, 8), alone.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace tools::transform_testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Pixel = cgmath::Point2<float>;
using Affine = cgmath::Affine3<double>;

struct TransformScene {
  model::Face square;
  std::vector<model::Edge> squareEdges;
  model::Edge spur;
  model::Group group;
  model::Face groupFace;
  model::Edge loose;
  model::Model model;
  model::InstancePath root;
  model::InstancePath inGroup;
  model::Selection selection;
  viewport::View view;
  const model::InstancePath* path = &root;

  TransformScene()
      : model(Build(*this)), root(*model::InstancePath::Root(model)), inGroup(*root.Append(group)), selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({800, 800}, {800, 800}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
  }

  static model::Model Build(TransformScene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    const P3 corners[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    std::vector<model::Vertex> v;
    for (const P3& p : corners) v.push_back(b.AddVertex(top, p));
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < 4; ++i) {
      s.squareEdges.push_back(b.AddEdge(top, v[i], v[(i + 1) % 4], std::nullopt, {}));
      uses.push_back(b.AddEdgeUse(top, s.squareEdges.back(), model::UseDirection::Forward));
    }
    const model::Loop loop = b.AddLoop(top, uses);
    s.square = b.AddFace(top, std::span(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    s.spur = b.AddEdge(top, v[2], b.AddVertex(top, {4, 4, 0}), std::nullopt, {});
    s.loose = b.AddEdge(top, b.AddVertex(top, {-8, 8, 0}), b.AddVertex(top, {-6, 8, 0}), std::nullopt, {});
    const model::ComponentDefinition own = b.AddDefinition("", {});
    s.groupFace = model::testing::AddPolygonFace(b, own.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
    s.group = b.AddGroup(top, "", own, Affine::Translation({6, -8, 0}), std::nullopt, model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, *path}}; }
  Pixel ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }

  /// Enters the group (or goes back to the root) as the session would.
  void EditIn(const model::InstancePath& where) {
    path = &where;
    ASSERT_TRUE(selection.SetContext(where).has_value());
  }

  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
  /// The square face and its four edges.
  std::vector<model::DrawingElement> SquareWithEdges() const {
    std::vector<model::DrawingElement> all{square};
    all.insert(all.end(), squareEdges.begin(), squareEdges.end());
    return all;
  }

  /// What the session does after each tool event: the query scene catches up with the changes.
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    view.InstallQueryScene(std::move(*next));
  }

  std::string Dump() { return model::edit_testing::ExactDump(*model.State()); }
  std::string DumpTo(std::uint64_t tableEnd) { return model::edit_testing::ExactDump(*model.State(), tableEnd); }
  std::uint64_t TableEnd() { return model.State()->EntityCount(); }
};

}  // namespace tools::transform_testing
