// The Move tool's rotate grips: which object shows them and on which box face, the grip under
// the pointer, what hides them, the box measured once per object path, scene revision and
// display of hidden geometry, and a grip drag that rotates the object as one "Rotate" step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/MoveTool.h"
#include "tools/ViewPixels.h"
#include "tools/transform/MoveSupport.h"

namespace tools {
namespace {

using namespace transform_testing;

const P3 kLow{2, 2, 0};
const P3 kHigh{3, 3, 1};
// The middle of the cube's top face; it has to follow when kLow or kHigh change.
const P3 kTopCenter{2.5, 2.5, 1};

/// The cube [kLow, kHigh] as six faces sharing twelve edges.
void AddCube(model::ModelBuilder& b, const model::Entities& box) {
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    // The index bits pick low or high for x, y and z in turn: corner 6 (binary 110) is (2, 3, 1).
    v.push_back(b.AddVertex(box, {i & 1 ? kHigh.x : kLow.x, i & 2 ? kHigh.y : kLow.y, i & 4 ? kHigh.z : kLow.z}));
  }
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      // Looks for the edge as the neighbouring face walked it, the other way round. The first face
      // closes with 1→0; the third opens with 0→1, finds that edge and uses it reversed.
      auto found = std::ranges::find_if(edges, [&](const auto& e) { return e.first == std::pair{c, a}; });
      if (found != edges.end()) {
        uses.push_back(b.AddEdgeUse(box, found->second, model::UseDirection::Reversed));
      } else {
        edges.push_back({{a, c}, b.AddEdge(box, v[a], v[c], std::nullopt, {})});
        uses.push_back(b.AddEdgeUse(box, edges.back().second, model::UseDirection::Forward));
      }
    }
    const model::Loop loop = b.AddLoop(box, uses);
    b.AddFace(box, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
}

/// Seen from the front and above: the cube group, a low wall at the root in front of the
/// cube's lower half, a flat group (one face) and a loose face.
struct GripScene {
  model::Group cube;
  model::Group flat;
  model::Face loose;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  // The handles are declared before `model`, so they already exist when Build assigns them; `root`
  // and `selection` follow because they are made from the model.
  GripScene() : model(Build(*this)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({2.5, -4, 5}, {2.5, 2.5, 0.5}, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
  }
  static model::Model Build(GripScene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    const model::ComponentDefinition cubeDefinition = b.AddDefinition("", {});
    AddCube(b, cubeDefinition.Entities());
    s.cube = b.AddGroup(top, "", cubeDefinition, Affine::Identity(), std::nullopt, model::Visibility::Visible);
    // The wall stands at y = 1.5, half a unit before the cube's front, and is 0.6 high. The sight
    // line from the camera to (2.5, 2, 0.05) crosses it at z ≈ 0.46 and is blocked; the one to the
    // top centre passes at z ≈ 1.6, well above.
    const model::testing::Loop3 wall{{1.5, 1.5, 0}, {3.5, 1.5, 0}, {3.5, 1.5, 0.6}, {1.5, 1.5, 0.6}};
    model::testing::AddPolygonFace(b, top, wall);
    const model::ComponentDefinition flatDefinition = b.AddDefinition("", {});
    model::testing::AddPolygonFace(b, flatDefinition.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
    // The shift puts the unit square over (-1.5, 1)-(-0.5, 2), whose centre (-1, 1.5, 0) the tests
    // point at.
    s.flat = b.AddGroup(top, "", flatDefinition, Affine::Translation({-1.5, 1, 0}), std::nullopt,
                        model::Visibility::Visible);
    s.loose = model::testing::AddPolygonFace(b, top, model::testing::Rectangle(5, 1, 6, 2, 0));
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // Dereferenced unchecked: `p` has to be a point that projects into the view.
  Pixel ScreenOf(const P3& p) const { return *ProjectToViewPixels(view, p); }
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    view.InstallQueryScene(std::move(*next));
  }
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
  // `tableEnd` is an entity count taken earlier; later entities stay out of the dump, so states
  // before and after an edit compare over the same range.
  std::string Dump(std::uint64_t tableEnd) { return model::edit_testing::ExactDump(*model.State(), tableEnd); }
};

struct GripRig {
  GripScene s;
  MoveTool tool;
  // Holds references to the two members above, so it is declared last; a copied rig would still
  // drive the original's scene and tool.
  MoveDriver<GripScene> d{s, tool};
};

float Distance(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(MoveToolGrips, ShowOnlyForOneGroupOrComponentOnTheBoxFaceUnderThePointer) {
  enum class Shows { None, CubeTop, FlatTop };
  // Indices stand in for elements because the handles exist only once a case has built its own
  // scene.
  const struct {
    const char* name;
    std::vector<int> selected;  // 0 cube, 1 flat group, 2 loose face
    P3 over;
    bool copyMode;
    Shows shows;
  } cases[] = {
      {"two selected", {0, 1}, kTopCenter, false, Shows::None},
      {"one selected face", {2}, {5.5, 1.5, 0}, false, Shows::None},
      {"nothing selected over the closed cube", {}, kTopCenter, false, Shows::CubeTop},
      {"the cube selected, the pointer over empty ground", {0}, {0.5, -1.5, 0}, false, Shows::None},
      {"the cube selected, over it", {0}, kTopCenter + V3{0.2, 0.1, 0}, false, Shows::CubeTop},
      {"a flat group", {}, {-1, 1.5, 0}, false, Shows::FlatTop},
      {"the cube selected behind the wall", {0}, {2.5, 2, 0.05}, false, Shows::None},
      {"copy mode", {}, kTopCenter, true, Shows::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps selection, copy mode and hover from leaking into the next.
    GripRig r;
    std::vector<model::DrawingElement> chosen;
    for (const int i : c.selected) {
      chosen.push_back(i == 0   ? model::DrawingElement(r.s.cube)
                       : i == 1 ? model::DrawingElement(r.s.flat)
                                : model::DrawingElement(r.s.loose));
    }
    // Selecting in Replace mode with an empty list leaves nothing selected, which the cases
    // without indices want.
    r.s.Select(chosen);
    if (c.copyMode) {
      ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
    }
    ASSERT_TRUE(r.d.Move(r.s.ScreenOf(c.over)).has_value());
    // The markers counted below are put into the overlay by drawing, not by the pointer move.
    r.d.Draw();
    const std::optional<MoveTool::GripHover>& grips = r.tool.Grips();
    ASSERT_EQ(grips.has_value(), c.shows != Shows::None);
    if (c.shows == Shows::None) continue;
    // -1 means no grip is under the pointer. The points used lie well inside the face, away from
    // the middles of its sides.
    EXPECT_EQ(grips->hovered, -1);
    if (c.shows == Shows::CubeTop) {
      EXPECT_TRUE(grips->object == r.s.cube);
      ExpectNear(grips->faceCenter, kTopCenter);
      ExpectNear(AsPoint(grips->faceNormal), {0, 0, 1});
      // The order is part of the check: low x, high x, low y, high y, each at the middle of a
      // side. The other tests rely on it when they expect index 1 for (3, 2.5, 1).
      const P3 expected[] = {{2, 2.5, 1}, {3, 2.5, 1}, {2.5, 2, 1}, {2.5, 3, 1}};
      for (std::size_t g = 0; g < 4; ++g) ExpectNear(grips->grips[g], expected[g]);
    } else {
      EXPECT_TRUE(grips->object == r.s.flat);
      ExpectNear(grips->faceCenter, {-1, 1.5, 0});
      ExpectNear(AsPoint(grips->faceNormal), {0, 0, 1});
      // Compared exactly: the flat group's box has no thickness, so its grips must stay in the
      // plane z = 0.
      for (const P3& grip : grips->grips) EXPECT_EQ(grip.z, 0.0);
    }
    // Four plus-shaped markers, one screen item each.
    std::size_t markers = 0;
    for (const viewport::OverlayItem& item : r.s.view.OverlayItems()) {
      if (const auto* screen = std::get_if<viewport::OverlayScreenPrimitive>(&item))
        markers += screen->points.size() == 4;
    }
    EXPECT_EQ(markers, 4u);
  }
}

TEST(MoveToolGrips, TheNearestGripUnderNinePixelsIsHovered) {
  GripRig r;
  const Pixel grip = r.s.ScreenOf({3, 2.5, 1});
  const Pixel center = r.s.ScreenOf(kTopCenter);
  // Toward the face centre, so the pointer stays over the face.
  const float length = Distance(grip, center);
  // Gives the point the stated number of screen pixels from the grip on the line to the centre.
  // With a length of 50, 8.5 pixels is 17% of the way.
  const auto toward = [&](float pixels) {
    return Pixel{grip.x + (center.x - grip.x) * pixels / length, grip.y + (center.y - grip.y) * pixels / length};
  };
  const struct {
    float pixels;
    // The cases bracket the limit: 8.5 pixels still hits grip 1, 9.5 hits none and gives -1.
    int hovered;
  } cases[] = {{0.0f, 1}, {8.5f, 1}, {9.5f, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    const Pixel at = toward(c.pixels);
    ASSERT_TRUE(r.d.Move(at).has_value());
    ASSERT_TRUE(r.tool.Grips().has_value());
    EXPECT_EQ(r.tool.Grips()->hovered, c.hovered);
    // Comparing the two truths checks both directions: the tooltip must show on a hovered grip and
    // must be gone off it.
    EXPECT_EQ(r.s.view.CursorTooltip() == "Drag to rotate", c.hovered >= 0);
  }
}

TEST(MoveToolGrips, TheBoxIsMeasuredOncePerObjectSceneAndDisplayOfHiddenGeometryAndObjects) {
  GripRig r;
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kTopCenter)).has_value());
  ASSERT_TRUE(r.tool.Grips().has_value());
  // Reading the counter right after the first hover fixes the baseline; each later step adds one
  // or nothing.
  EXPECT_EQ(r.tool.GripBoxMeasures(), 1u);
  // The steps stay within half a unit of the centre, so the pointer remains on the top face and
  // the object stays the same.
  for (const V3 step : {V3{0.1, 0, 0}, V3{0, 0.2, 0}, V3{-0.3, 0.1, 0}}) {
    ASSERT_TRUE(r.d.Move(r.s.ScreenOf(kTopCenter + step)).has_value());
    r.d.Draw();
    ASSERT_TRUE(r.tool.Grips().has_value());
  }
  // The camera moves: the box in the object's frame stays, the grips follow.
  r.s.view.Camera() = model::Camera({1.5, -4, 6}, {2.5, 2.5, 0.5}, {0, 0, 1}, true, 45.0);
  // No pointer event follows the camera change, so drawing alone has to bring the grips up to
  // date.
  r.d.Draw();
  EXPECT_EQ(r.tool.GripBoxMeasures(), 1u);
  ASSERT_TRUE(r.tool.Grips().has_value());
  const MoveTool::GripHover kept = *r.tool.Grips();
  // A second tool has nothing remembered and measures afresh. Agreement at tolerance 0.0 shows the
  // kept box gives the very same grips as a new measurement.
  MoveTool fresh;
  ASSERT_TRUE(fresh.OnPointerMove(r.s.Context(), 0, r.s.ScreenOf(kTopCenter + V3{-0.3, 0.1, 0})).has_value());
  ASSERT_TRUE(fresh.Grips().has_value());
  ExpectNear(kept.faceCenter, fresh.Grips()->faceCenter, 0.0);
  for (std::size_t g = 0; g < 4; ++g) ExpectNear(kept.grips[g], fresh.Grips()->grips[g], 0.0);

  r.s.view.SetShowsHiddenGeometry(true);
  r.d.Draw();
  EXPECT_EQ(r.tool.GripBoxMeasures(), 2u);
  // Drawing again under the same settings must find the stored box and leave the counter alone.
  r.d.Draw();
  EXPECT_EQ(r.tool.GripBoxMeasures(), 2u);
  // Hidden objects inside the object count for its box only while they show.
  r.s.view.SetShowsHiddenObjects(true);
  r.d.Draw();
  EXPECT_EQ(r.tool.GripBoxMeasures(), 3u);

  // An edit makes a new scene revision.
  {
    auto operation = r.s.model.BeginOperation("Nudge");
    ASSERT_TRUE(operation.has_value());
    // The edit moves the loose face and leaves the cube where it was; the cube is measured again
    // all the same, because the revision of the whole scene counts.
    const std::vector<model::DrawingElement> face{r.s.loose};
    ASSERT_TRUE(
        r.s.model.RootContext().TransformEntities(*operation, face, Affine::Translation({0, 1, 0})).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  // The edit went round the driver, so the query scene has to be brought up to date by hand.
  r.s.CatchUp();
  r.d.Draw();
  EXPECT_EQ(r.tool.GripBoxMeasures(), 4u);

  // Another object.
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf({-1, 1.5, 0})).has_value());
  ASSERT_TRUE(r.tool.Grips().has_value());
  EXPECT_TRUE(r.tool.Grips()->object == r.s.flat);
  EXPECT_EQ(r.tool.GripBoxMeasures(), 5u);
}

TEST(MoveToolGrips, DraggingAGripOfAnUnselectedGroupRotatesItAsOneStep) {
  GripRig r;
  // Both are taken before the press, so the last lines can show that undo restores this state
  // exactly.
  const std::uint64_t tableEnd = r.s.model.State()->EntityCount();
  const std::string before = r.s.Dump(tableEnd);
  const Pixel grip = r.s.ScreenOf({3, 2.5, 1});
  ASSERT_TRUE(r.d.Move(grip).has_value());
  ASSERT_EQ(r.tool.Grips().value_or(MoveTool::GripHover{}).hovered, 1);
  const ToolAnswer pressed = r.d.Press(grip);
  ASSERT_TRUE(pressed.has_value()) << pressed.error().message;
  EXPECT_TRUE(pressed->handled);
  // The press alone selects the cube under the grip and hands the drag to the embedded rotation.
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.s.cube);
  EXPECT_TRUE(r.tool.EmbeddedRotate().IsEngaged());
  EXPECT_EQ(r.tool.Guidance().prompt, "Drag to rotate; release to finish.");

  constexpr double kDegree = std::numbers::pi / 180.0;
  // Grip 1 lies at 0° as seen from the centre, so this point asks for a turn of 32°. The radius
  // 0.35 keeps it on the top face, whose sides are 0.5 away.
  const P3 near = kTopCenter + V3{std::cos(32 * kDegree), std::sin(32 * kDegree), 0} * 0.35;
  ASSERT_TRUE(r.d.Move(r.s.ScreenOf(near)).has_value());
  // 32° snaps to 30°; the comparison is exact because the snapped angle is no measured value.
  EXPECT_EQ(r.tool.EmbeddedRotate().Angle(), 30.0);
  const ToolAnswer released = r.d.Release(r.s.ScreenOf(near));
  ASSERT_TRUE(released.has_value()) << released.error().message;
  ASSERT_TRUE(released->changeSet.has_value());
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
  EXPECT_EQ(r.s.model.GetUndoName(), "Rotate");
  const std::string rotated = r.s.Dump(tableEnd);

  // An equal scene, turned directly through the model, serves as the reference for the dragged
  // one.
  GripScene expected;
  {
    auto operation = expected.model.BeginOperation("Rotate");
    ASSERT_TRUE(operation.has_value());
    const std::vector<model::DrawingElement> cube{expected.cube};
    // The dumps are compared exactly, so the angle has to be computed in a way that matches to the
    // last bit. The remainder leaves 30 as it is; 350 would become -10.
    const Affine turn = Affine::RotationAbout(kTopCenter, {0, 0, 1}, std::remainder(30.0, 360.0) * kDegree);
    ASSERT_TRUE(expected.model.RootContext().TransformEntities(*operation, cube, turn).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  EXPECT_EQ(rotated, expected.Dump(tableEnd));
  model::topology_testing::ExpectValid(*r.s.model.State());

  // The next press ends the finished rotation and starts a move of its own.
  ASSERT_TRUE(r.d.Click(r.s.ScreenOf({0.5, -1.5, 0})).has_value());
  EXPECT_FALSE(r.tool.EmbeddedRotate().IsEngaged());
  // The cube is still selected, so a click on empty ground fixes a reference point and the tool
  // waits for the destination.
  EXPECT_EQ(r.tool.CurrentState(), MoveTool::State::Destination);
  // The new move has committed nothing yet, so a single undo takes back the rotation.
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.Dump(tableEnd), before);
}

}  // namespace
}  // namespace tools
