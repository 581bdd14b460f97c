// The Change Axes tool on a component seen at a slant: three clicks give the definition new
// axes while its instance stays where it was, as one step; selections that name no single
// component, clicks that define no axis, and a moved or deselected instance do nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/ChangeAxesTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Pixel = cgmath::Point2<float>;

// The instance's corner in the world and the points along its green and blue axes.
constexpr P3 kCorner{3, 3, 0};
// These points are vertices of the placed box. Taking off the placement (3, 3, 0) gives (0, 2, 0)
// and (2, 0, 0), two corners of the floor face, and (0, 0, 1), the top of the post.
constexpr P3 kAlongGreen{3, 5, 0};
constexpr P3 kAlongRed{5, 3, 0};
constexpr P3 kAlongBlue{3, 3, 1};

// A definition "Box" holding a 2 by 2 floor face and a post from (0, 0, 0.5) to (0, 0, 1),
// placed at (3, 3, 0) by one instance; a group of a 1 by 1 face elsewhere.
struct Axes {
  // Both handles must be declared before the model. Members are initialized in declaration order
  // and Build fills these while the model is being made; declared later, they would be reset to
  // empty afterwards.
  model::ComponentInstance instance;
  model::Group group;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
  ChangeAxesTool tool;

  // Build receives an object that is only partly constructed, so it may touch nothing but the two
  // handles above the model. The root path needs the finished model, and the selection needs the
  // root.
  Axes() : model(Build(*this)), root(*model::InstancePath::Root(model)), selection(root) {
    // The slanted view gives the corner and the points along the three axes separate pixels. Seen
    // straight down, the top of the post would cover the corner and could not be clicked on its
    // own.
    view.Camera() = model::Camera({-4, -6, 7}, {3, 3, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  static model::Model Build(Axes& a) {
    model::ModelBuilder m = model::testing::MakeBuilder();
    const model::Entities root = m.RootContext();
    const model::ComponentDefinition box = m.AddDefinition("Box", {});
    model::testing::AddPolygonFace(m, box.Entities(), model::testing::Rectangle(0, 0, 2, 2, 0));
    // The post starts 0.5 above the floor face, so it shares no vertex with it, and its upper end
    // supplies a clickable point on the blue axis.
    m.AddEdge(box.Entities(), m.AddVertex(box.Entities(), {0, 0, 0.5}), m.AddVertex(box.Entities(), {0, 0, 1}),
              std::nullopt, {});
    // The placement is a pure translation, so at the start the instance's axes are parallel to the
    // world's.
    a.instance = m.AddComponentInstance(root, "", box, cgmath::Affine3<double>::Translation({3, 3, 0}), std::nullopt,
                                        model::Visibility::Visible);
    const model::ComponentDefinition own = m.AddDefinition("", {});
    model::testing::AddPolygonFace(m, own.Entities(), model::testing::Rectangle(-4, -4, -3, -3, 0));
    a.group = m.AddGroup(root, "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    auto built = m.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  Pixel At(const P3& p) const { return *view.ProjectToScreen(p); }
  // Stops at the first handler that fails. Nothing here refreshes the view after an edit, so a
  // test that changes the model and clicks again must install a new query scene itself.
  ToolAnswer Click(const P3& p) {
    if (auto moved = tool.OnPointerMove(Context(), 0, At(p)); !moved) return moved;
    if (auto down = tool.OnLeftButtonDown(Context(), 0, At(p)); !down) return down;
    return tool.OnLeftButtonUp(Context(), 0, At(p));
  }
  // Replaces the whole selection. A refused element ends this helper with a failure, but the
  // calling test continues.
  void Select(const std::vector<model::DrawingElement>& elements) {
    selection.Clear();
    for (const model::DrawingElement& element : elements) ASSERT_TRUE(selection.Add(element).has_value());
  }
  /// Every vertex of the instance's definition, placed in the world.
  std::vector<P3> WorldVertices() const {
    std::vector<P3> points;
    // Read anew at each call together with the definition's vertices, so calls before and after a
    // change can be compared.
    const cgmath::Affine3<double> placement = instance.Transformation();
    for (const model::Vertex& v : instance.Definition().Entities().Vertices()) {
      points.push_back(placement.ApplyPoint(v.Position()));
    }
    return points;
  }
  std::string Dump() { return model::edit_testing::ExactDump(*model.State()); }
};

void ExpectVector(const V3& actual, const V3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

// Changing the axes rewrites the definition's vertices and the instance's placement together. The
// two must cancel out: the world positions stay, while the placement's axes turn.
TEST(ChangeAxesTool, ThreeClicksTurnTheAxesWhileTheInstanceStaysPut) {
  Axes a;
  a.Select({a.instance});
  const std::string before = a.Dump();
  const std::vector<P3> world = a.WorldVertices();
  ASSERT_TRUE(a.Click(kCorner).has_value());
  EXPECT_TRUE(a.tool.HasOrigin());
  EXPECT_EQ(a.tool.StatusText(), "Click the red-axis direction. Esc cancels.");
  // The red direction is picked along the old green axis, so the result differs from the old axes
  // and an unchanged placement cannot pass.
  ASSERT_TRUE(a.Click(kAlongGreen).has_value());
  ASSERT_TRUE(a.tool.RedAxis().has_value());
  EXPECT_EQ(a.tool.StatusText(), "Click the green-axis direction. Esc cancels.");
  const ToolAnswer changed = a.Click(kAlongBlue);
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  EXPECT_TRUE(changed->handled);
  EXPECT_TRUE(changed->changeSet.has_value());
  EXPECT_FALSE(changed->inputPoint.has_value());
  EXPECT_EQ(changed->nextTool, std::optional<ToolId>{3});
  EXPECT_FALSE(a.tool.HasOrigin());
  EXPECT_EQ(a.model.GetUndoCount(), 1u);
  EXPECT_EQ(a.model.GetUndoName(), "Change component axes");

  // The old green axis is the new red one, the old blue the new green.
  const cgmath::Affine3<double> placement = a.instance.Transformation();
  ExpectVector(placement.x_axis, {0, 1, 0}, "red");
  ExpectVector(placement.y_axis, {0, 0, 1}, "green");
  // No click chooses blue; it follows as red cross green: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
  ExpectVector(placement.z_axis, {1, 0, 0}, "blue");
  const std::vector<P3> after = a.WorldVertices();
  ASSERT_EQ(after.size(), world.size());
  // Points are compared by index, so the change must also keep the order of the vertices.
  for (std::size_t i = 0; i < world.size(); ++i) {
    EXPECT_NEAR(after[i].x, world[i].x, 1e-9);
    EXPECT_NEAR(after[i].y, world[i].y, 1e-9);
    EXPECT_NEAR(after[i].z, world[i].z, 1e-9);
  }
  model::testing::ExpectSound(*a.model.State(), a.instance.Definition().Entities().Context());
  ASSERT_TRUE(a.model.Undo().has_value());
  EXPECT_EQ(a.Dump(), before);
}

TEST(ChangeAxesTool, WithoutExactlyOneComponentSelectedClicksDoNothing) {
  struct Case {
    const char* name;
    // A function and not a list, because the handles exist only once the case has built its own
    // Axes. The lambdas capture nothing and so convert to a plain pointer.
    std::vector<model::DrawingElement> (*selected)(const Axes&);
  };
  const Case cases[] = {
      {"nothing", [](const Axes&) { return std::vector<model::DrawingElement>{}; }},
      {"two elements",
       [](const Axes& a) {
         return std::vector<model::DrawingElement>{a.instance, a.group};
       }},
      {"a group", [](const Axes& a) { return std::vector<model::DrawingElement>{a.group}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Axes a;
    a.Select(c.selected(a));
    const ToolAnswer clicked = a.Click(kCorner);
    ASSERT_TRUE(clicked.has_value());
    // The click is still reported as handled; the missing origin and the unchanged prompt show
    // that it had no effect.
    EXPECT_TRUE(clicked->handled);
    EXPECT_FALSE(a.tool.HasOrigin());
    EXPECT_EQ(a.tool.StatusText(), "Select one component, then click its new origin. Esc cancels.");
  }
}

TEST(ChangeAxesTool, ClicksThatDefineNoAxisAreIgnored) {
  Axes a;
  a.Select({a.instance});
  ASSERT_TRUE(a.Click(kCorner).has_value());
  // The distance from the origin is zero, so there is no direction to take. The origin stays, and
  // the next click can still choose red.
  ASSERT_TRUE(a.Click(kCorner).has_value());  // the origin again
  EXPECT_FALSE(a.tool.RedAxis().has_value());
  ASSERT_TRUE(a.Click(kAlongRed).has_value());
  ASSERT_TRUE(a.tool.RedAxis().has_value());
  // A third click on the red axis line, beyond the point that chose it, is ignored too.
  const ToolAnswer onLine = a.Click({4, 3, 0});
  ASSERT_TRUE(onLine.has_value());
  // The offset from the origin is (1, 0, 0), parallel to red, so the two directions span no plane
  // and green stays undefined. The red choice is kept for another try.
  EXPECT_FALSE(onLine->changeSet.has_value());
  EXPECT_TRUE(a.tool.RedAxis().has_value());
  EXPECT_EQ(a.model.GetUndoCount(), 0u);
}

TEST(ChangeAxesTool, MovingOrDeselectingTheInstanceResetsTheGesture) {
  {
    SCOPED_TRACE("deselected");
    Axes a;
    a.Select({a.instance});
    ASSERT_TRUE(a.Click(kCorner).has_value());
    a.selection.Clear();
    // Clearing the selection does not notify the tool; it notices at its next event, and a plain
    // pointer move is enough.
    ASSERT_TRUE(a.tool.OnPointerMove(a.Context(), 0, a.At(kAlongGreen)).has_value());
    EXPECT_FALSE(a.tool.HasOrigin());
  }
  {
    SCOPED_TRACE("moved");
    Axes a;
    a.Select({a.instance});
    ASSERT_TRUE(a.Click(kCorner).has_value());
    ASSERT_TRUE(a.Click(kAlongGreen).has_value());
    auto operation = a.model.BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    // Shifts the instance by 1 along y, so the origin and red axis clicked earlier no longer fit
    // its placement.
    ASSERT_TRUE(a.instance.SetTransformation(*operation, cgmath::Affine3<double>::Translation({3, 4, 0})).has_value());
    auto committed = operation->Commit();
    ASSERT_TRUE(committed.has_value());
    // The move was committed outside the tool, so the view's query scene is prepared from that
    // change set and installed by hand before the next click.
    auto next = a.view.PrepareQueryScene(a.model, &*committed);
    ASSERT_TRUE(next.has_value());
    a.view.InstallQueryScene(std::move(*next));
    const ToolAnswer third = a.Click(kAlongBlue);
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->changeSet.has_value());
    EXPECT_FALSE(a.tool.RedAxis().has_value());
    // The latest step is still the move, so the third click added no axes change on top of it.
    EXPECT_EQ(a.model.GetUndoName(), "Move");
  }
}

TEST(ChangeAxesTool, EscapeDropsTheClicksSoFar) {
  Axes a;
  a.Select({a.instance});
  ASSERT_TRUE(a.Click(kCorner).has_value());
  ASSERT_TRUE(a.Click(kAlongGreen).has_value());
  // Escape comes after two clicks, so both the origin and the red direction have to be dropped,
  // not just the last one.
  a.tool.Cancel(a.Context(), CancelReason::Escape);
  EXPECT_FALSE(a.tool.HasOrigin());
  EXPECT_FALSE(a.tool.RedAxis().has_value());
}

}  // namespace
}  // namespace tools
