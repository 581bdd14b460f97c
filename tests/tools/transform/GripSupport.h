// A small scene for the Scale and Flip tools, seen obliquely from the front left in an
// 800-pixel view:
//   box:     six root faces of the unit cube [0, 1]³ sharing twelve edges (loose geometry);
//   crate:   a group holding the unit cube, placed at (4, 0, 0) and turned 30° about z;
//   flat:    a root rectangle face (-3, 0)-(-2, 1) at z = 0 with its four edges;
//   segment: a root edge (0, 3, 0)-(1, 3, 0), alone;
//   sign:    a camera-facing component instance at (-3, 3, 0) holding one edge.
// GripRig drives a tool through its slots as the session does, catching the query scene up
// after every event.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Entity.h"
#include "model/EntityKind.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace tools::grip_testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Pixel = cgmath::Point2<float>;
using Affine = cgmath::Affine3<double>;

/// The unit cube's faces and edges built into `context`, corners from `low` to `high`.
inline std::vector<model::DrawingElement> AddCube(model::ModelBuilder& b, const model::Entities& context, const P3& low,
                                                  const P3& high) {
  // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 (binary 101) is (high.x, low.y,
  // high.z). The face table below depends on this numbering.
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(b.AddVertex(context, {i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z}));
  }
  // Each row runs counter-clockwise as seen from outside the cube, provided `low` is below `high`
  // on each axis. The bottom row 0, 2, 3, 1 visits (0,0), (0,1), (1,1), (1,0), so its normal
  // points down.
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  std::vector<model::DrawingElement> all;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      // Two outward faces walk their shared edge in opposite directions, so the lookup asks for
      // the pair turned round. The first face stores 0→2; the fifth ends with 2→0, finds that
      // entry and reuses its edge. Without the lookup each face would get four edges of its own
      // and the shell would not be closed.
      auto found = std::find_if(edges.begin(), edges.end(), [&](const auto& e) { return e.first == std::pair{c, a}; });
      if (found != edges.end()) {
        uses.push_back(b.AddEdgeUse(context, found->second, model::UseDirection::Reversed));
      } else {
        edges.push_back({{a, c}, b.AddEdge(context, v[a], v[c], std::nullopt, {})});
        uses.push_back(b.AddEdgeUse(context, edges.back().second, model::UseDirection::Forward));
        // Added in this branch alone, so a shared edge is listed once: the result holds 12 edges
        // and 6 faces, mixed in build order.
        all.push_back(edges.back().second);
      }
    }
    const model::Loop loop = b.AddLoop(context, uses);
    all.push_back(b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
                            std::nullopt));
  }
  return all;
}

// The turn comes first and the shift second, which keeps the crate's origin at (4, 0, 0); its
// corner (1, 0, 0) lands near (4.866, 0.5, 0).
inline const Affine kCratePlacement =
    Affine::Translation({4, 0, 0}) * Affine::Rotation({0, 0, 1}, std::numbers::pi / 6.0);

// Declaration order matters. The element handles stand before `model` because Build fills them
// while `model` is being initialised; declared after it, they would be initialised over what Build
// stored. `root`, `inCrate` and `selection` in turn need the finished model.
struct GripScene {
  std::vector<model::DrawingElement> box;
  model::Group crate;
  std::vector<model::DrawingElement> flat;
  model::Edge segment;
  model::ComponentInstance sign;
  model::Model model;
  model::InstancePath root;
  model::InstancePath inCrate;
  model::Selection selection;
  viewport::View view;
  // Points into this very object, so a copied scene would still refer to the path of the one it
  // came from.
  const model::InstancePath* path = &root;

  GripScene()
      : model(Build(*this)), root(*model::InstancePath::Root(model)), inCrate(*root.Append(crate)), selection(root) {
    view.Camera() = model::Camera({-1, -7, 6}, {0.5, 1, 0.5}, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 800}, {800, 800}, 1.0f);
    // The view is bound to the finished model, and the changes still pending are then thrown away,
    // so the first CatchUp sees just what happened since.
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
  }

  // Runs before `model` exists, so it may touch only those members of `s` that are declared above
  // it.
  static model::Model Build(GripScene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    s.box = AddCube(b, top, {0, 0, 0}, {1, 1, 1});
    const model::ComponentDefinition own = b.AddDefinition("", {});
    // The returned list is dropped: `box` holds the loose cube's elements and none of the crate's.
    AddCube(b, own.Entities(), {0, 0, 0}, {1, 1, 1});
    s.crate = b.AddGroup(top, "", own, kCratePlacement, std::nullopt, model::Visibility::Visible);
    const model::Face flat = model::testing::AddPolygonFace(b, top, model::testing::Rectangle(-3, 0, -2, 1, 0));
    s.flat.push_back(flat);
    s.segment = b.AddEdge(top, b.AddVertex(top, {0, 3, 0}), b.AddVertex(top, {1, 3, 0}), std::nullopt, {});
    const model::ComponentDefinition board = b.AddDefinition("Sign", {});
    b.SetFacingCamera(board, true);
    const model::Entities inside = board.Entities();
    b.AddEdge(inside, b.AddVertex(inside, {-0.5, 0, 0}), b.AddVertex(inside, {0.5, 0, 1}), std::nullopt, {});
    s.sign = b.AddComponentInstance(top, "Sign", board, Affine::Translation({-3, 3, 0}), std::nullopt,
                                    model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // Built anew for each event, so a path set by EditIn counts from the next event on.
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, *path}}; }
  // The projection is dereferenced unchecked, so `p` must be a point the view can project.
  Pixel ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }

  // Keeps the address of `where`, not a copy; the path must outlive its use, as the members `root`
  // and `inCrate` do.
  void EditIn(const model::InstancePath& where) {
    path = &where;
    ASSERT_TRUE(selection.SetContext(where).has_value());
  }
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }

  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    // Events that leave the model alone, such as a plain hover, cost no new scene.
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    view.InstallQueryScene(std::move(*next));
  }

  std::string Dump() { return model::edit_testing::ExactDump(*model.State()); }
  // Given a TableEnd() taken before an edit, leaves out the entities added since, so the state
  // after an undo can be compared with the earlier dump.
  std::string DumpTo(std::uint64_t tableEnd) { return model::edit_testing::ExactDump(*model.State(), tableEnd); }
  std::uint64_t TableEnd() { return model.State()->EntityCount(); }
  /// The validator passes and closed shells face outward.
  void ExpectSound() {
    model::topology_testing::ExpectValid(*model.State());
    model::edit_testing::ExpectShellsOutward(*model.State());
  }
  /// The bounds of the loose box's edges as they are now.
  cgmath::BBox3<double> BoxBounds() const {
    cgmath::BBox3<double> bounds;
    for (const model::DrawingElement& element : box) {
      // Faces are skipped because the twelve edges already reach the eight corners.
      if (element.Kind() != model::EntityKind::Edge) continue;
      const model::Edge edge(element.State(), element.Id());
      bounds.Extend(edge.Start().Position());
      bounds.Extend(edge.End().Position());
    }
    return bounds;
  }
};

// Members of a class template are instantiated on use, so a tool lacking one of these slots still
// fits as long as the test never calls the matching method.
template <typename ToolType>
struct GripRig {
  GripScene s;
  ToolType tool;

  ToolAnswer Event(const std::function<ToolAnswer(const ToolContext&)>& event) {
    // The answer is kept before the scene catches up, so callers see what the slot itself
    // returned.
    const ToolAnswer answer = event(s.Context());
    s.CatchUp();
    return answer;
  }
  ToolAnswer Move(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnPointerMove(c, 0, at); });
  }
  ToolAnswer Press(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonDown(c, 0, at); });
  }
  ToolAnswer Release(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonUp(c, 0, at); });
  }
  // Hovers before pressing, as a real pointer would. The first two answers are merely expected to
  // succeed; the caller gets the release's.
  ToolAnswer Click(Pixel at) {
    EXPECT_TRUE(Move(at).has_value());
    EXPECT_TRUE(Press(at).has_value());
    return Release(at);
  }
  /// Press at `from`, move through a point between and to `to`, release there.
  ToolAnswer Drag(Pixel from, Pixel to) {
    EXPECT_TRUE(Move(from).has_value());
    EXPECT_TRUE(Press(from).has_value());
    // A drag from (100, 100) to (300, 200) passes through (200, 150), so the tool sees two moves
    // with the button down.
    EXPECT_TRUE(Move({(from.x + to.x) / 2, (from.y + to.y) / 2}).has_value());
    EXPECT_TRUE(Move(to).has_value());
    return Release(to);
  }
  ToolAnswer Key(ToolKey key, bool repeat = false) {
    return Event([&](const ToolContext& c) { return tool.OnKeyDown(c, key, repeat, 0); });
  }
  ToolAnswer Type(std::string_view text) {
    // Empty text sends no event and yields this default answer; otherwise the last character's
    // answer wins.
    ToolAnswer answer = ToolResult{};
    for (const char c : text) {
      // The cast keeps a byte above 127 from turning into a negative number. Text is sent byte by
      // byte, so it should be plain ASCII.
      answer =
          Event([&](const ToolContext& context) { return tool.OnCharacter(context, static_cast<unsigned char>(c)); });
    }
    return answer;
  }
  ToolAnswer TypeAndEnter(std::string_view text) {
    EXPECT_TRUE(Type(text).has_value());
    return Key(ToolKey::Enter);
  }
  void Draw() {
    // Clears the items of the previous drawing, which would otherwise be counted again.
    s.view.ResetOverlay();
    tool.Draw(s.Context());
  }
};

// The tolerance is absolute and applies to each coordinate by itself; 0.0 asks for exact equality.
inline void ExpectNear(const P3& a, const P3& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}
inline void ExpectNear(const V3& a, const V3& b, double tolerance = 1e-9) {
  ExpectNear(AsPoint(a), AsPoint(b), tolerance);
}

}  // namespace tools::grip_testing
