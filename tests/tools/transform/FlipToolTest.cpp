// The Flip tool driven through its slots: arrow keys mirroring a turned group across its own
// planes or the context's; mirror copies that become the selection; a dragged plane against a
// click; the custom plane of a hovered face; the nearer of two overlapping planes; the half
// size of a flat target's planes; keys that do nothing; loose geometry that keeps outward
// shells; and what a first click takes when nothing is selected.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "tools/FlipTool.h"
#include "tools/transform/GripSupport.h"

namespace tools {
namespace {

using namespace grip_testing;
using Rig = GripRig<FlipTool>;

/// x ↦ x − 2((x − p)·n)n for a unit n.
Affine Reflection(const P3& p, const V3& n) {
  // Each column is the image of one unit axis e, which is e - 2(e·n)n. For n = (0, 0, 1) the x and
  // y axes stay and z becomes -z.
  Affine f;
  f.x_axis = V3{1, 0, 0} - n * (2.0 * n.x);
  f.y_axis = V3{0, 1, 0} - n * (2.0 * n.y);
  f.z_axis = V3{0, 0, 1} - n * (2.0 * n.z);
  // Chosen so that p maps to itself, which needs the three columns to be set first. For p at z =
  // 0.5 and n along z it gives 1, so z goes to 1 - z.
  f.translation = p.AsVector() - f.ApplyVector(p.AsVector());
  return f;
}

// Compares column by column, so a flipped or rescaled axis shows up even when the position agrees.
void ExpectSameAffine(const Affine& a, const Affine& b, double tolerance = 1e-9) {
  ExpectNear(a.x_axis, b.x_axis, tolerance);
  ExpectNear(a.y_axis, b.y_axis, tolerance);
  ExpectNear(a.z_axis, b.z_axis, tolerance);
  ExpectNear(a.translation, b.translation, tolerance);
}

// The middle of the crate's unit cube carried into the model. The three planes of its box pass
// through this point.
const P3 kCrateCentre = kCratePlacement.ApplyPoint({0.5, 0.5, 0.5});

// Right mirrors across the red plane, Left across the green and Up across the blue. With model
// axes on, the normals come from the edit context and not from the turned crate, while the plane
// still passes through the crate's centre.
TEST(FlipTool, ArrowsMirrorAGroupAcrossItsOwnPlanesOrWithModelAxesTheContextsInOneStepEach) {
  const struct {
    const char* name;
    bool modelAxes;
    ToolKey key;
    V3 normal;
  } cases[] = {
      {"own red", false, ToolKey::Right, kCratePlacement.x_axis},
      {"own green", false, ToolKey::Left, kCratePlacement.y_axis},
      {"context red", true, ToolKey::Right, {1, 0, 0}},
      {"context green", true, ToolKey::Left, {0, 1, 0}},
      {"blue", false, ToolKey::Up, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.Select({r.s.crate});
    // Noted before the flip, so that the dump after the undo can be cut at the same place and
    // compared with the state recorded here.
    const std::uint64_t tableEnd = r.s.TableEnd();
    const std::string before = r.s.Dump();
    if (c.modelAxes) {
      ASSERT_TRUE(r.Key(ToolKey::Alt)->handled);
      EXPECT_TRUE(r.tool.UsesModelAxes());
      EXPECT_TRUE(r.tool.Guidance().toggles[1].on);
    }
    const ToolAnswer flipped = r.Key(c.key);
    ASSERT_TRUE(flipped.has_value()) << flipped.error().message;
    ASSERT_TRUE(flipped->changeSet.has_value());
    EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
    EXPECT_EQ(r.s.model.GetUndoName(), "Flip");
    // The reflection stands on the left because it acts in model space, after the crate's own
    // placement.
    ExpectSameAffine(r.s.crate.Transformation(), Reflection(kCrateCentre, c.normal) * kCratePlacement);
    EXPECT_TRUE(r.s.crate.Transformation().IsMirroring());
    r.s.ExpectSound();
    ASSERT_TRUE(r.s.model.Undo().has_value());
    EXPECT_EQ(r.s.DumpTo(tableEnd), before);
  }
}

// In copy mode the original keeps its exact placement, and the selection moves from it to the
// copy.
TEST(FlipTool, CopyModeLeavesTheTargetsAndSelectsTheMirroredCopyAlone) {
  Rig r;
  r.s.Select({r.s.crate});
  ASSERT_TRUE(r.Key(ToolKey::Ctrl)->handled);
  EXPECT_EQ(r.tool.Guidance().prompt, "Click or drag a plane to mirror a copy.");
  // Taken just before the key, so that clearing the selection and then adding the copy as two
  // changes would show as a step of 2.
  const std::uint64_t revision = r.s.selection.Revision();
  const ToolAnswer copied = r.Key(ToolKey::Up);
  ASSERT_TRUE(copied.has_value()) << copied.error().message;
  ASSERT_TRUE(copied->changeSet.has_value());
  EXPECT_EQ(r.s.model.GetUndoName(), "Mirror Copy");
  EXPECT_EQ(r.s.crate.Transformation(), kCratePlacement);
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  const model::DrawingElement copy = r.s.selection.Elements()[0];
  EXPECT_FALSE(copy == r.s.crate);
  EXPECT_EQ(r.s.selection.Revision(), revision + 1);  // replaced in one change
  ASSERT_EQ(copy.Kind(), model::EntityKind::Group);
  // The selection holds a general element, so a group handle is made from its state and id to read
  // the placement. The kind is asserted first for that reason.
  ExpectSameAffine(model::Group(copy.State(), copy.Id()).Transformation(),
                   Reflection(kCrateCentre, {0, 0, 1}) * kCratePlacement);
  EXPECT_TRUE(r.tool.Message().empty());
  r.s.ExpectSound();
  // The next event takes the copy as the target.
  ASSERT_TRUE(r.Move({1, 1}).has_value());
  ASSERT_EQ(r.tool.Targets().elements.size(), 1u);
  EXPECT_TRUE(r.tool.Targets().elements[0] == copy);
}

// A click is a press and release with little movement between them, and it uses the plane where it
// stands. Beyond that the plane follows the pointer along its normal and the flip uses the place
// where it was released.
TEST(FlipTool, ADraggedPlaneMirrorsWhereItIsReleasedAndAClickWhereItStands) {
  // A point of the green plane (across the crate's own green axis) that no other plane hides.
  const P3 onGreen = kCratePlacement.ApplyPoint({0.2, 0.5, 0.8});
  const V3 green = kCratePlacement.y_axis;
  const Affine clickedResult = Reflection(kCrateCentre, green) * kCratePlacement;
  const struct {
    const char* name;
    P3 releaseAt;
    float nudge;   // pixels added to the release point
    double shift;  // how far the plane moved along its normal
    // A dragged position is worked out from a pixel, so it is only good to about 2 cm; a click
    // leaves the plane untouched and can be checked tightly.
    double tolerance;
  } cases[] = {
      {"click", onGreen, 0.0f, 0.0, 1e-9},
      {"release within 4 pixels", onGreen, 3.0f, 0.0, 1e-9},
      {"dragged 1 m", onGreen + green, 0.0f, 1.0, 2e-2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.Select({r.s.crate});
    const Pixel press = r.s.ScreenOf(onGreen);
    ASSERT_TRUE(r.Move(press).has_value());
    EXPECT_EQ(r.tool.ActivePlane(), 1);
    ASSERT_TRUE(r.Press(press).has_value());
    // The drag state begins with the press, even if the gesture later turns out to be a click.
    EXPECT_TRUE(r.tool.IsDragging());
    Pixel release = r.s.ScreenOf(c.releaseAt);
    release.x += c.nudge;
    // The pointer move is sent before the release, as in real input, so the plane has followed the
    // pointer by the time the button goes up.
    ASSERT_TRUE(r.Move(release).has_value());
    const ToolAnswer flipped = r.Release(release);
    ASSERT_TRUE(flipped.has_value()) << flipped.error().message;
    ASSERT_TRUE(flipped->changeSet.has_value());
    EXPECT_EQ(r.s.model.GetUndoName(), "Flip");
    // A plane moved by s along its normal sends the mirror image 2s further.
    const P3 origin = r.s.crate.Transformation().Origin();
    // For the 1 m drag the crate's origin therefore ends 2 m further along the green axis than
    // after a click.
    ExpectNear(origin, clickedResult.Origin() + green * (2.0 * c.shift), c.tolerance);
    // Dragging shifts the plane without turning it, so the axes come out the same in each case.
    ExpectNear(r.s.crate.Transformation().x_axis, clickedResult.x_axis, 1e-9);
    EXPECT_FALSE(r.tool.IsDragging());
  }
}

// A face under the pointer supplies a mirror plane when none of the box planes is hit. The plane
// lies in that face and passes through the hovered point.
TEST(FlipTool, HoveringAFaceAwayFromTheBoxPlanesOffersItsPlaneAsAMagentaSquareWithThePreview) {
  Rig r;
  r.s.Select({r.s.crate});
  const P3 onTop{0.5, 0.5, 1};  // the loose box's top face, far from the crate's planes
  ASSERT_TRUE(r.Move(r.s.ScreenOf(onTop)).has_value());
  ASSERT_EQ(r.tool.ActivePlane(), FlipTool::kFacePlane);
  ExpectNear(r.tool.PlaneNormal(), {0, 0, 1}, 1e-12);
  EXPECT_NEAR(r.tool.PlaneOrigin().z, 1.0, 1e-9);
  EXPECT_NEAR(r.tool.PlaneOrigin().x, 0.5, 1e-2);
  r.Draw();
  bool square = false;
  bool preview = false;
  for (const viewport::OverlayItem& item : r.s.view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (primitive == nullptr) continue;
    if (primitive->color == viewport::Rgba{0.9f, 0.15f, 0.85f, 0.5f}) {
      square = true;
      // Six points are two triangles, which together fill the square.
      ASSERT_EQ(primitive->points.size(), 6u);
      for (const P3& p : primitive->points) EXPECT_NEAR(p.z, 1.0, 1e-9);
    }
    // The preview of the mirrored target is recognized by its dashed orange lines; colour alone
    // would not tell it from solid lines of the same colour.
    if (primitive->color == viewport::Rgba{1.0f, 0.65f, 0.0f, 1.0f} &&
        primitive->lineStyle == viewport::LineStyle::Dashed) {
      preview = true;
    }
  }
  EXPECT_TRUE(square);
  EXPECT_TRUE(preview);
  // The press alone does not flip anything here; the change set is expected from the release.
  const ToolAnswer flipped = r.Press(r.s.ScreenOf(onTop));
  ASSERT_TRUE(flipped.has_value());
  const ToolAnswer released = r.Release(r.s.ScreenOf(onTop));
  ASSERT_TRUE(released.has_value()) << released.error().message;
  ASSERT_TRUE(released->changeSet.has_value());
  // The crate's origin starts at z = 0, and mirroring across z = 1 takes it to 2 · 1 - 0 = 2.
  EXPECT_NEAR(r.s.crate.Transformation().Origin().z, 2.0, 1e-2);  // mirrored across z = 1
}

// The planes cross inside the box, so one pixel can hit two of them. The hit nearest to the eye
// decides, not the order of the planes.
TEST(FlipTool, OfTwoOverlappingPlanesTheOneNearerAlongThePickRayIsActive) {
  const struct {
    const char* name;
    P3 local;  // on one plane, with the other plane behind it along the ray
    std::int32_t plane;
  } cases[] = {
      {"red in front of green", {0.5, 0.2, 0.8}, 0},
      {"green in front of red", {0.2, 0.5, 0.8}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.Select({r.s.crate});
    ASSERT_TRUE(r.Move(r.s.ScreenOf(kCratePlacement.ApplyPoint(c.local))).has_value());
    EXPECT_EQ(r.tool.ActivePlane(), c.plane);
    r.Draw();
    int wide = 0;
    for (const viewport::OverlayItem& item : r.s.view.OverlayItems()) {
      // Solid lines of width 3 mark the active plane's outline; the dashed lines and the filled
      // shapes in the overlay are not counted.
      if (const auto* lines = std::get_if<viewport::OverlayPrimitive>(&item);
          lines != nullptr && lines->kind == viewport::OverlayPrimitiveKind::Lines && lines->lineWidth == 3.0f &&
          lines->lineStyle == viewport::LineStyle::Solid) {
        ++wide;
      }
    }
    EXPECT_EQ(wide, 1);  // only the active plane's outline is wide
  }
}

// A target without thickness would give planes of zero height, so the half size has a lower limit
// of 0.15 times the target's diagonal.
TEST(FlipTool, AFlatTargetsPlaneAcrossItsNormalStillGetsAFifteenthOfTheDiagonal) {
  Rig r;
  r.s.Select(r.s.flat);
  // The tool takes the selection as its target on the next event, so a pointer move has to come
  // before the corners are read.
  ASSERT_TRUE(r.Move({1, 1}).has_value());
  const std::array<P3, 4> red = r.tool.PlaneCorners(0);  // spans green and blue
  // The flat target's diagonal is the square root of 2, which makes the half height about 0.212.
  // Along its unit sides the half size is 0.55, a little more than half the side.
  const double g = 0.15 * std::sqrt(2.0);
  EXPECT_NEAR(red[2].z - red[0].z, 2 * g, 1e-12);
  EXPECT_NEAR(red[2].y - red[0].y, 2 * 0.55, 1e-12);
  const std::array<P3, 4> blue = r.tool.PlaneCorners(2);
  EXPECT_NEAR(blue[2].x - blue[0].x, 2 * 0.55, 1e-12);
  // A plane across red has one x for all its corners, here the middle of the target.
  for (const P3& p : red) EXPECT_NEAR(p.x, -2.5, 1e-12);
}

TEST(FlipTool, DownAndHeldArrowsDoNothingMoreAndTheToolsTogglesStayOverACancel) {
  Rig r;
  r.s.Select({r.s.crate});
  const ToolAnswer down = r.Key(ToolKey::Down);
  ASSERT_TRUE(down.has_value());
  // Down is not an error; it is reported as not handled and leaves no undo step.
  EXPECT_FALSE(down->handled);
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
  ASSERT_TRUE(r.Key(ToolKey::Right)->changeSet.has_value());
  // The second argument marks a key repeat. Were repeats accepted, holding the arrow would flip
  // the target back and forth and add a step each time.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(r.Key(ToolKey::Right, true)->handled);
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);

  ASSERT_TRUE(r.Key(ToolKey::Ctrl)->handled);
  // Cancelling ends only the current gesture and keeps copy mode. Leaving the tool is what
  // switches it off.
  r.tool.Cancel(r.s.Context(), CancelReason{});
  EXPECT_TRUE(r.tool.IsCopyMode());
  r.tool.Deactivate(r.s.Context());
  EXPECT_FALSE(r.tool.IsCopyMode());
}

// Loose faces have no placement to mirror, so their geometry itself is changed. A reflection
// reverses the winding of a face, and the soundness check shows that the shell still comes out
// valid.
TEST(FlipTool, MirroredLooseGeometryKeepsOutwardShellsAndUndoRestoresIt) {
  Rig r;
  r.s.Select(r.s.box);
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  ASSERT_TRUE(r.Key(ToolKey::Up)->changeSet.has_value());
  r.s.ExpectSound();
  const cgmath::BBox3<double> bounds = r.s.BoxBounds();
  // The box spans z 0 to 1, and z goes to 1 - z, so the bounds stay the same although the geometry
  // was mirrored.
  EXPECT_NEAR(bounds.min.z, 0.0, 1e-12);  // mirrored in place across z = 0.5
  EXPECT_NEAR(bounds.max.z, 1.0, 1e-12);
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

TEST(FlipTool, WithNothingSelectedAClickTakesTheObjectInsideTheEditContextOnly) {
  Rig r;
  const Pixel onCrate = r.s.ScreenOf(kCratePlacement.ApplyPoint({0.5, 0.5, 1}));
  ASSERT_TRUE(r.Move(onCrate).has_value());
  // The press serves as a selection here, since there is no target yet and so no plane to grab.
  const ToolAnswer pressed = r.Press(onCrate);
  ASSERT_TRUE(pressed.has_value()) << pressed.error().message;
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.s.crate);

  Rig inside;
  // With the crate's contents open for editing, the loose box lies outside the edit context.
  inside.s.EditIn(inside.s.inCrate);
  const Pixel onBox = inside.s.ScreenOf({0.5, 0.5, 1});
  ASSERT_TRUE(inside.Move(onBox).has_value());
  const ToolAnswer outside = inside.Press(onBox);
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  // The click is used up but selects nothing, so no target and no plane come from it.
  EXPECT_TRUE(outside->handled);
  EXPECT_TRUE(inside.s.selection.Elements().empty());
  EXPECT_EQ(inside.tool.ActivePlane(), FlipTool::kNoPlane);
}

}  // namespace
}  // namespace tools
