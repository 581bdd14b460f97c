// The Paste tool on a bound model seen at a slant: the content follows the pointer from its
// box's corner or a grip point, a click pastes it as one step and selects it, and the
// placement ends on Escape, on a stale model and without a model; a press interrupted by a
// temporary tool pastes nothing; camera-facing components turn toward the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/EntitySnapshot.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/PlacementTool.h"
#include "tools/SelectTool.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using model::edit_testing::ExactDump;

// Root: the unit square face (0, 0)–(1, 1) at z = 0 with its edges, a group holding an edge
// from (5, 5, 0) to (4, 4, 0), a screen text, and an instance at (3, −3, 0) of a camera-facing
// definition holding one edge along x from (−0.5, 0, 0) to (0.5, 0, 0). The target edge sits in
// a group because a paste joins nothing to what the context already holds.
struct Scene {
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
  PlacementTool tool;

  Scene() : model(Build()), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({3, -6, 14}, {3, 2, 0}, {0, 0, 1}, true, 45.0);
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  static model::Model Build() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    model::testing::AddPolygonFace(b, root, model::testing::Rectangle(0, 0, 1, 1, 0));
    model::ComponentDefinition post = b.AddDefinition("", model::ContextReservation{});
    const model::Entities postInside = post.Entities();
    b.AddEdge(postInside, b.AddVertex(postInside, {5, 5, 0}), b.AddVertex(postInside, {4, 4, 0}), std::nullopt,
              model::EdgeFlags{});
    b.AddGroup(root, "", post, Transform::Identity(), std::nullopt, model::Visibility::Visible);
    b.AddText(root, "Note", {0, 0, 0}, {0, 0, 0}, cgmath::Point2<double>{0.1, 0.1}, model::Visibility::Visible,
              model::TextStyle{});
    model::ComponentDefinition person = b.AddDefinition("Person", model::ContextReservation{});
    b.SetFacingCamera(person, true);
    const model::Entities inside = person.Entities();
    b.AddEdge(inside, b.AddVertex(inside, {-0.5, 0, 0}), b.AddVertex(inside, {0.5, 0, 0}), std::nullopt,
              model::EdgeFlags{});
    b.AddComponentInstance(root, "", person, Transform::Translation({3, -3, 0}), std::nullopt,
                           model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }

  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }

  void Sync(const model::ModelChangeSet* changes) {
    auto next = view.PrepareQueryScene(model, changes);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }

  /// The root elements that `keep` accepts, as one snapshot.
  template <typename Keep>
  model::EntitySnapshot Capture(Keep keep) {
    std::vector<model::DrawingElement> elements;
    for (const model::Edge& edge : model.RootContext().Edges()) {
      if (keep(edge)) elements.push_back(edge);
    }
    for (const model::Face& face : model.RootContext().Faces()) elements.push_back(face);
    auto snapshot = model::EntitySnapshot::Capture(model.RootContext(), elements);
    EXPECT_TRUE(snapshot.has_value());
    return std::move(*snapshot);
  }
  model::EntitySnapshot Square() {
    return Capture([](const model::Edge& e) { return e.Start().Position().x <= 1 && e.End().Position().x <= 1; });
  }
  model::EntitySnapshot Only(model::EntityKind kind) {
    std::vector<model::DrawingElement> elements;
    if (kind == model::EntityKind::Text) {
      for (const model::Text& text : model.RootContext().Texts()) elements.push_back(text);
    } else {
      for (const model::ComponentInstance& instance : model.RootContext().Instances()) elements.push_back(instance);
    }
    auto snapshot = model::EntitySnapshot::Capture(model.RootContext(), elements);
    EXPECT_TRUE(snapshot.has_value());
    return std::move(*snapshot);
  }

  void Begin(model::EntitySnapshot content, const P3& pointer, PlacementOptions options = {},
             const Transform& base = Transform::Identity()) {
    tool.Begin(Context(), std::move(content), base, Screen(pointer), std::move(options));
  }
  ToolAnswer Move(const P3& p) { return tool.OnPointerMove(Context(), 0, Screen(p)); }
  ToolAnswer Click(const P3& p) {
    if (auto down = tool.OnLeftButtonDown(Context(), 0, Screen(p)); !down) return down;
    return tool.OnLeftButtonUp(Context(), 0, Screen(p));
  }

  /// The edges whose both ends lie in the box [lo, hi].
  std::size_t EdgesWithin(const P3& lo, const P3& hi) const {
    const auto inside = [&](const P3& p) {
      return p.x >= lo.x - 1e-9 && p.y >= lo.y - 1e-9 && p.z >= lo.z - 1e-9 && p.x <= hi.x + 1e-9 &&
             p.y <= hi.y + 1e-9 && p.z <= hi.z + 1e-9;
    };
    std::size_t count = 0;
    for (const model::Edge& edge : root.Context().Edges()) {
      if (inside(edge.Start().Position()) && inside(edge.End().Position())) ++count;
    }
    return count;
  }

  /// The drawn preview: the points of the first overlay segment list.
  std::vector<P3> Drawn() {
    view.ResetOverlay();
    tool.Draw(Context());
    for (const viewport::OverlayItem& item : view.OverlayItems()) {
      if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) {
        if (primitive->kind == viewport::OverlayPrimitiveKind::Lines) return primitive->points;
      }
    }
    return {};
  }
};

P3 MinCorner(const std::vector<P3>& points) {
  P3 lo{1e300, 1e300, 1e300};
  for (const P3& p : points) lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  return lo;
}

void ExpectNear(const P3& a, const P3& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(PlacementTool, TheCornerFollowsThePointerAndAClickPastesOneStepSelectedThenSelect) {
  Scene s;
  const std::string before = ExactDump(*s.model.State());
  const std::uint64_t tableEnd = s.model.State()->EntityCount();
  const std::uint64_t undoCount = s.model.GetUndoCount();
  s.Begin(s.Square(), {2, 2, 0});
  ASSERT_TRUE(s.tool.HasContent());
  ExpectNear(s.tool.ReferencePoint().Position(), {0, 0, 0}, 0, "reference at the box's minimum corner");
  EXPECT_TRUE(s.tool.MovingPoint().IsValid());  // Begin moved the content under the pointer

  auto moved = s.Move({5, 5, 0});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_TRUE(moved->handled);
  ASSERT_TRUE(moved->inputPoint.has_value());
  ExpectNear(s.tool.MovingPoint().Position(), {5, 5, 0}, 1e-9, "snapped to the endpoint");
  EXPECT_TRUE(s.tool.MovingPoint().HasInference(viewport::InferenceKind::Endpoint));
  const std::vector<P3> drawn = s.Drawn();
  ASSERT_EQ(drawn.size(), s.tool.PreviewPoints().size());
  ASSERT_FALSE(drawn.empty());
  ExpectNear(MinCorner(drawn), {5, 5, 0}, 1e-9, "the preview's corner under the pointer");

  auto pasted = s.Click({5, 5, 0});
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  EXPECT_TRUE(pasted->handled);
  ASSERT_TRUE(pasted->changeSet.has_value());
  EXPECT_TRUE(pasted->changeSet->IsFor(s.model));
  EXPECT_EQ(pasted->nextTool, std::optional<ToolId>(3));
  EXPECT_FALSE(s.tool.HasContent());
  EXPECT_EQ(s.model.GetUndoCount(), undoCount + 1);
  EXPECT_EQ(s.model.GetUndoName(), std::optional<std::string>("Paste"));
  EXPECT_EQ(s.EdgesWithin({5, 5, 0}, {6, 6, 0}), 4u);
  // The pasted face and its four edges are the selection, and nothing else.
  ASSERT_EQ(s.selection.Elements().size(), 5u);
  for (const model::DrawingElement& element : s.selection.Elements()) {
    ASSERT_TRUE(element.IsValid());
    if (element.Kind() == model::EntityKind::Edge) {
      const model::Edge edge(element.State(), element.Id());
      EXPECT_GE(edge.Start().Position().x, 5 - 1e-9);
      EXPECT_GE(edge.End().Position().y, 5 - 1e-9);
    } else {
      EXPECT_EQ(element.Kind(), model::EntityKind::Face);
    }
  }
  model::testing::ExpectSound(*s.model.State());
  ASSERT_TRUE(s.model.Undo().has_value());
  EXPECT_EQ(ExactDump(*s.model.State(), tableEnd), before);
}

TEST(PlacementTool, AGripPointMappedByTheBaseTransformationSitsUnderThePointer) {
  Scene s;
  PlacementOptions options;
  options.gripPoint = P3{1, 1, 0};
  options.operationName = "Import square";
  options.prompt = "Click to place imported component.";
  s.Begin(s.Square(), {2, 2, 0}, options, Transform::Translation({10, 0, 0}));
  ExpectNear(s.tool.ReferencePoint().Position(), {11, 1, 0}, 0, "the grip under the base transformation");
  EXPECT_EQ(s.tool.StatusText(), "Click to place imported component.");
  EXPECT_EQ(s.tool.Guidance().prompt, "Click to place imported component.");
  ASSERT_TRUE(s.Move({5, 5, 0}).has_value());
  // The grip corner (1, 1) of the square now shows at the endpoint: the square spans (4, 4)–(5, 5).
  ExpectNear(MinCorner(s.Drawn()), {4, 4, 0}, 1e-9, "preview");
  ASSERT_TRUE(s.Click({5, 5, 0}).has_value());
  EXPECT_EQ(s.model.GetUndoName(), std::optional<std::string>("Import square"));
  EXPECT_EQ(s.EdgesWithin({4, 4, 0}, {5, 5, 0}), 4u);
  model::testing::ExpectSound(*s.model.State());
}

TEST(PlacementTool, ContentWithoutPreviewStartsAtTheBaseOriginAndStillPastes) {
  Scene s;
  s.Begin(s.Only(model::EntityKind::Text), {2, 2, 0}, {}, Transform::Translation({1, 2, 0}));
  ASSERT_TRUE(s.tool.HasContent());
  EXPECT_TRUE(s.tool.PreviewPoints().empty());
  ExpectNear(s.tool.ReferencePoint().Position(), {1, 2, 0}, 0, "the base transformation's origin");
  EXPECT_TRUE(s.Drawn().empty());
  const std::size_t texts = s.model.RootContext().Texts().size();
  auto pasted = s.Click({5, 5, 0});
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  EXPECT_TRUE(pasted->changeSet.has_value());
  EXPECT_EQ(s.model.RootContext().Texts().size(), texts + 1);
  ASSERT_EQ(s.selection.Elements().size(), 1u);
  EXPECT_EQ(s.selection.Elements().front().Kind(), model::EntityKind::Text);
}

TEST(PlacementTool, AReleaseWithoutAnAcceptedPressPastesNothing) {
  Scene s;
  s.Begin(s.Square(), {2, 2, 0});
  const std::uint64_t undoCount = s.model.GetUndoCount();
  auto released = s.tool.OnLeftButtonUp(s.Context(), 0, s.Screen({5, 5, 0}));
  ASSERT_TRUE(released.has_value());
  EXPECT_FALSE(released->handled);
  EXPECT_EQ(s.model.GetUndoCount(), undoCount);
  EXPECT_TRUE(s.tool.HasContent());
}

// A temporary tool (Orbit on the middle button) takes the press's release, so the tool must
// not paste at a later release; the content stays to be placed.
TEST(PlacementTool, ASuspendDisarmsThePressAndKeepsThePlacement) {
  Scene s;
  s.Begin(s.Square(), {2, 2, 0});
  const std::uint64_t undoCount = s.model.GetUndoCount();
  ASSERT_TRUE(s.tool.OnLeftButtonDown(s.Context(), 0, s.Screen({5, 5, 0})).has_value());
  EXPECT_TRUE(s.tool.IsArmed());
  s.tool.Suspend(s.Context());
  s.tool.Resume(s.Context());
  EXPECT_FALSE(s.tool.IsArmed());
  auto released = s.tool.OnLeftButtonUp(s.Context(), 0, s.Screen({5, 5, 0}));
  ASSERT_TRUE(released.has_value());
  EXPECT_FALSE(released->handled);
  EXPECT_EQ(s.model.GetUndoCount(), undoCount);
  EXPECT_TRUE(s.tool.HasContent());
  ASSERT_TRUE(s.Click({5, 5, 0}).has_value());  // a fresh click still pastes
  EXPECT_EQ(s.model.GetUndoCount(), undoCount + 1);
}

TEST(PlacementTool, EscapeThroughTheRegistryCancelsAndSelectTakesOver) {
  Scene s;
  Tools tools;
  ToolDescriptor select;
  select.id = 3;
  select.label = "Select";
  ASSERT_TRUE(tools.Register(select, std::make_unique<SelectTool>()).has_value());
  auto paste = std::make_unique<PlacementTool>();
  PlacementTool& placing = *paste;
  ASSERT_TRUE(tools.Register(PasteTool::Descriptor(), std::move(paste)).has_value());
  ASSERT_TRUE(tools.BeginPaste(s.Context(), s.Square(), Transform::Identity(), s.Screen({2, 2, 0}), {}).has_value());
  EXPECT_EQ(tools.ActiveToolId(), 15u);
  EXPECT_TRUE(placing.HasContent());
  s.view.SetCursorTooltip("Endpoint");
  tools.CancelCurrent(s.Context(), CancelReason::Escape);
  EXPECT_FALSE(placing.HasContent());
  EXPECT_EQ(tools.ActiveToolId(), 3u);
  EXPECT_TRUE(s.view.CursorTooltip().empty());
  // Without a model binding there is nothing to place, and Select is active again.
  const ToolContext unbound{s.view, std::nullopt};
  ASSERT_TRUE(tools.BeginPaste(unbound, s.Square(), Transform::Identity(), {}, {}).has_value());
  EXPECT_FALSE(placing.HasContent());
  EXPECT_EQ(tools.ActiveToolId(), 3u);
}

TEST(PlacementTool, AnEditWhilePlacingEndsThePlacementAtTheNextEvent) {
  struct Case {
    const char* name;
    bool undo;  ///< undo a step, else commit a new one
  };
  for (const Case c : {Case{"undo", true}, Case{"another operation", false}}) {
    SCOPED_TRACE(c.name);
    Scene s;
    {
      auto operation = s.model.BeginOperation("Line");
      ASSERT_TRUE(operation.has_value());
      ASSERT_TRUE(s.model.RootContext().AddEdge(*operation, {8, 8, 0}, {9, 8, 0}, std::nullopt, {}).has_value());
      auto committed = operation->Commit();
      ASSERT_TRUE(committed.has_value());
      s.Sync(&*committed);
    }
    s.Begin(s.Square(), {2, 2, 0});
    ASSERT_TRUE(s.tool.HasContent());
    if (c.undo) {
      auto undone = s.model.Undo();
      ASSERT_TRUE(undone.has_value());
      s.Sync(&*undone);
    } else {
      auto operation = s.model.BeginOperation("Line");
      ASSERT_TRUE(operation.has_value());
      ASSERT_TRUE(s.model.RootContext().AddEdge(*operation, {8, 9, 0}, {9, 9, 0}, std::nullopt, {}).has_value());
      auto committed = operation->Commit();
      ASSERT_TRUE(committed.has_value());
      s.Sync(&*committed);
    }
    auto moved = s.Move({5, 5, 0});
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(moved->handled);
    EXPECT_EQ(moved->nextTool, std::optional<ToolId>(3));
    EXPECT_FALSE(s.tool.HasContent());
  }
}

TEST(PlacementTool, KeysLockInferenceAndARepeatIsNotHandled) {
  Scene s;
  s.Begin(s.Square(), {2, 2, 0});
  // Along red from the square's corner.
  ASSERT_TRUE(s.Move({3, 0, 0}).has_value());
  ASSERT_TRUE(s.tool.MovingPoint().HasInference(viewport::InferenceKind::RedAxis));
  auto repeated = s.tool.OnKeyDown(s.Context(), ToolKey::Shift, true, 0);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_FALSE(repeated->handled);
  EXPECT_FALSE(s.view.IsInferenceLocked());
  auto shift = s.tool.OnKeyDown(s.Context(), ToolKey::Shift, false, 0);
  ASSERT_TRUE(shift.has_value());
  EXPECT_TRUE(shift->handled);
  EXPECT_TRUE(s.view.IsInferenceLocked());
  // Locked, a pointer well off the axis still moves the content along it.
  ASSERT_TRUE(s.Move({3, 1.5, 0}).has_value());
  EXPECT_NEAR(s.tool.MovingPoint().Position().y, 0.0, 1e-9);
  EXPECT_NEAR(s.tool.MovingPoint().Position().z, 0.0, 1e-9);
  auto released = s.tool.OnKeyUp(s.Context(), ToolKey::Shift, 0);
  ASSERT_TRUE(released.has_value());
  EXPECT_TRUE(released->handled);  // the content moved again, now free of the lock
  EXPECT_FALSE(s.view.IsInferenceLocked());
  EXPECT_GT(s.tool.MovingPoint().Position().y, 1.0);
  auto arrow = s.tool.OnKeyDown(s.Context(), ToolKey::Up, false, 0);
  ASSERT_TRUE(arrow.has_value());
  EXPECT_TRUE(arrow->handled);
  EXPECT_TRUE(s.view.IsInferenceLocked());
  s.tool.Cancel(s.Context(), CancelReason::Escape);
  EXPECT_FALSE(s.view.IsInferenceLocked());
}

// The camera-facing instance's edge runs along its red axis; turned toward the camera it lies
// across the line of sight seen from above, wherever the camera has orbited to.
TEST(PlacementTool, CameraFacingComponentsTurnTowardTheCameraAfterAnOrbit) {
  Scene s;
  s.Begin(s.Only(model::EntityKind::ComponentInstance), {2, 2, 0});
  ASSERT_EQ(s.tool.FacingRuns().size(), 1u);
  for (const P3 eye : {P3{3, -20, 5}, P3{20, 2, 5}, P3{-14, 14, 5}}) {
    SCOPED_TRACE(eye.x);
    s.view.Camera() = model::Camera(eye, {3, 2, 0}, {0, 0, 1}, true, 45.0);
    const V3 offset{1, 1, 0};
    const std::vector<P3> points = s.tool.DisplacedPreview(s.view, offset);
    ASSERT_EQ(points.size(), 2u);
    const V3 along = points[1] - points[0];
    EXPECT_NEAR(std::hypot(along.x, along.y), 1.0, 1e-9);  // turned, not stretched
    EXPECT_NEAR(along.z, 0.0, 1e-9);
    // The instance's origin (3, −3) moved by the offset stays the edge's middle.
    ExpectNear(P3{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2, 0}, {4, -2, 0}, 1e-9, "middle");
    const V3 sight{eye.x - 4, eye.y + 2, 0};
    EXPECT_NEAR(along.x * sight.x + along.y * sight.y, 0.0, 1e-9 * std::hypot(sight.x, sight.y));
  }
}

}  // namespace
}  // namespace tools
