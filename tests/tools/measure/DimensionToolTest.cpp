// The Dimension tool: two points or one edge, the offset from an endpoint or on the plane that
// faces the viewer, clicks against drags, the typed offset, the preview, the refused model
// call and the undo of a placement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/DimensionTool.h"
#include "tools/measure/MeasureSupport.h"

namespace tools {
namespace {

using namespace measure_testing;
using Dimensioning = Drawing<DimensionTool>;

// Reads the root's dimensions only; one placed inside a group does not appear here.
std::vector<model::LinearDimension> Dimensions(const Dimensioning& d) { return d.root.Context().Dimensions(); }

TEST(DimensionTool, TheStartClickedAgainIsNoEnd) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.tool.Start().has_value());
  ExpectNear(*d.tool.Start(), kA, 0.0);
  EXPECT_FALSE(d.tool.End().has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click the end point.");
  // A second click on the start is answered without an error but sets no end, which would give a
  // dimension of zero length.
  ASSERT_TRUE(d.Click(kA).has_value());
  EXPECT_FALSE(d.tool.End().has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click the end point.");
  ASSERT_TRUE(d.Move(kD).has_value());
  EXPECT_EQ(d.tool.ValueLabel(), "Length");
  // The value is the distance from the start to the hovered point, shown before any end is set. A
  // lies 2 m from the line C–D and 3 m along it from D, so the distance is √13 = 3.606.
  EXPECT_EQ(d.tool.ValueText(), "3.606 m");
}

TEST(DimensionTool, AClickOnAnEdgesMiddleTakesBothEndsAtOnce) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  // The offset phase is asserted first because the checks below dereference both ends.
  ASSERT_TRUE(d.tool.InOffsetPhase());
  ExpectNear(*d.tool.Start(), kC, 0.0, "start");
  ExpectNear(*d.tool.End(), kD, 0.0, "end");
  EXPECT_EQ(d.tool.StatusText(), "Move to offset the dimension, then click, or type an offset.");
  EXPECT_EQ(d.tool.ValueLabel(), "Offset");
}

// While picking the start a drag sets nothing; while picking the end, a drag's release is
// the end.
TEST(DimensionTool, TheStartMustBeAClickTheEndMayBeADrag) {
  Dimensioning d;
  const P2 a = d.Screen(kA);
  ASSERT_TRUE(d.Move(kA).has_value());
  // A release 10 pixels from the press counts as a drag and sets no start; the 2 pixels in the
  // next attempt still count as a click.
  ASSERT_TRUE(d.ClickAt(a, {a.x + 10.0f, a.y}).has_value());
  EXPECT_FALSE(d.tool.Start().has_value());
  ASSERT_TRUE(d.ClickAt(a, {a.x + 2.0f, a.y}).has_value());
  ASSERT_TRUE(d.tool.Start().has_value());
  ExpectNear(*d.tool.Start(), kA, 0.0);
  // The press is at a different point from B, so the check shows that the release, not the press,
  // gives the end.
  ASSERT_TRUE(d.ClickAt(d.Screen(kInFace), d.Screen(kB)).has_value());
  ASSERT_TRUE(d.tool.End().has_value());
  ExpectNear(*d.tool.End(), kB, 0.0);
}

TEST(DimensionTool, TheOffsetReachesAnEndpointOrFollowsThePlaneFacingTheViewer) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  // Over A the offset is A's distance from the line C–D, straight across it.
  ASSERT_TRUE(d.Move(kA).has_value());
  // Only the part of the way to A that is perpendicular to the line counts; the distance along the
  // line is dropped.
  ExpectNear(d.tool.Offset(), {0, -2, 0}, 1e-12, "to the endpoint");
  EXPECT_EQ(d.tool.ValueText(), "2.000 m");
  // Elsewhere the pointer's ray meets the plane through C–D that faces the camera.
  const V3 u{1, 0, 0};
  const V3 w = d.view.Camera().GetTarget() - d.view.Camera().GetEye();
  // Taking away the part of the view direction that runs along the line leaves the normal of the
  // plane through C–D that faces the camera. The cross product with u then gives the direction in
  // that plane straight across the line.
  const V3 facing = w - cgmath::Dot(w, u) * u;
  const V3 across = *cgmath::Normalized(cgmath::Cross(u, facing));
  // The point is 2.5 m along the line and 1.5 m across it. The offset must contain only the 1.5 m.
  // The tolerance is looser than for the endpoint because the point is found again from the
  // pointer's ray.
  const P3 q = kC + 2.5 * u + 1.5 * across;
  ASSERT_TRUE(d.Move(q).has_value());
  ExpectNear(d.tool.Offset(), 1.5 * across, 1e-6, "on the facing plane");
}

// Picking the end shows a dashed orange band from the start; the offset phase the label,
// its lines in the same orange.
TEST(DimensionTool, ThePreviewIsOrange) {
  struct Case {
    const char* name;
    P3 first;
    bool band;
  };
  for (const Case c : {Case{"picking the end", kA, true}, Case{"offset phase", kOnCD, false}}) {
    SCOPED_TRACE(c.name);
    Dimensioning d;
    ASSERT_TRUE(d.Click(c.first).has_value());
    ASSERT_TRUE(d.Move({2, 2, 0}).has_value());
    // Clears what is already in the overlay, so that the loop counts only what this Draw call
    // adds.
    d.view.ResetOverlay();
    d.tool.Draw(d.Context());
    std::size_t orange = 0;
    bool dashedBand = false;
    for (const viewport::OverlayItem& item : d.view.OverlayItems()) {
      const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
      // The overlay holds other kinds of items too; only primitives carry the colour and line
      // style compared here.
      if (primitive == nullptr) continue;
      const viewport::Rgba& color = primitive->color;
      if (std::abs(color[0] - 0.85f) > 1e-6f || std::abs(color[1] - 0.45f) > 1e-6f ||
          std::abs(color[2] - 0.05f) > 1e-6f) {
        continue;
      }
      ++orange;
      // Dashes together with a width of 1.5 identify the band. In the offset phase there must be
      // orange items but none of this style.
      if (primitive->lineStyle == viewport::LineStyle::Dashed && primitive->lineWidth == 1.5f) dashedBand = true;
    }
    EXPECT_GT(orange, 0u);
    EXPECT_EQ(dashedBand, c.band);
  }
}

TEST(DimensionTool, AClickPlacesTheDimensionAsOneStepThatOneUndoRemoves) {
  Dimensioning d;
  // The dump and the counts are taken before the first click, so they also cover anything that
  // picking alone might change in the model.
  const std::string before = d.Dump();
  const std::uint64_t tableBefore = d.model.State()->EntityCount();
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  ASSERT_TRUE(d.Move(kA).has_value());
  const ToolAnswer placed = d.Click(kA);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_TRUE(placed->changeSet.has_value());
  EXPECT_FALSE(placed->inputPoint.has_value());
  const std::vector<model::LinearDimension> dimensions = Dimensions(d);
  ASSERT_EQ(dimensions.size(), 1u);
  ExpectNear(dimensions[0].Start(), kC, 0.0, "start");
  ExpectNear(dimensions[0].End(), kD, 0.0, "end");
  ExpectNear(dimensions[0].Offset(), {0, -2, 0}, 1e-12, "offset");
  EXPECT_EQ(dimensions[0].Text(), "");
  // The whole placement is one undo step, although it took two clicks and a move.
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
  EXPECT_EQ(d.model.GetUndoName(), "Dimension");
  // After a placement the tool is back at picking a start, ready for the next dimension.
  EXPECT_FALSE(d.tool.Start().has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click a start point, or an edge to dimension it.");
  model::testing::ExpectSound(*d.model.State());
  d.Undo();
  EXPECT_TRUE(Dimensions(d).empty());
  EXPECT_EQ(model::edit_testing::ExactDump(*d.model.State(), tableBefore), before);
}

TEST(DimensionTool, AThirdClickOnTheSecondPointPlacesTheDimensionOnTheMeasuredPoints) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kA).has_value());
  ASSERT_TRUE(d.Click(kB).has_value());
  ASSERT_TRUE(d.tool.InOffsetPhase());
  // Unlike a second click on the start, a repeated click on the end is valid. The pointer is on
  // the measured line, so the offset is zero and the dimension is still placed.
  const ToolAnswer placed = d.Click(kB);
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  const std::vector<model::LinearDimension> dimensions = Dimensions(d);
  ASSERT_EQ(dimensions.size(), 1u);
  ExpectNear(dimensions[0].Start(), kA, 0.0);
  ExpectNear(dimensions[0].End(), kB, 0.0);
  ExpectNear(dimensions[0].Offset(), {0, 0, 0}, 1e-12);
}

// Enter with a typed offset before the pointer moved: perpendicular to the line and to the
// view direction, a negative length on the other side; nothing when the line points at the
// viewer.
TEST(DimensionTool, ATypedOffsetBeforeAnyMoveGoesAcrossTheLineAndTheView) {
  struct Case {
    const char* name;
    const char* typed;
    double sign;
    bool alongView;
  };
  const Case cases[] = {
      {"positive", "50cm", 1.0, false}, {"negative", "-50cm", -1.0, false}, {"line at the viewer", "50cm", 0.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dimensioning d;
    ASSERT_TRUE(d.Click(kOnCD).has_value());
    // The camera is changed after the edge was picked, so the pick itself uses the usual view. The
    // new one looks along x, the direction of C–D, so the cross product of line and view is zero
    // and gives no direction for the offset.
    if (c.alongView) d.view.Camera() = model::Camera({-10, 3, 0}, {0, 3, 0}, {0, 0, 1}, true, 45.0);
    const V3 w = d.view.Camera().GetTarget() - d.view.Camera().GetEye();
    const std::string before = d.Dump();
    d.Type(c.typed);
    EXPECT_TRUE(d.tool.IsTypingValue());
    // The preview shows the size without its sign: -50cm also reads 0.500 m.
    EXPECT_EQ(d.tool.ValueBox().message, "\u2192 0.500 m");
    const ToolAnswer entered = d.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value()) << entered.error().message;
    // With no direction to go in, Enter returns no error, leaves the model as it was and stays in
    // the offset phase.
    if (c.alongView) {
      EXPECT_EQ(d.Dump(), before);
      EXPECT_TRUE(d.tool.InOffsetPhase());
      continue;
    }
    const std::vector<model::LinearDimension> dimensions = Dimensions(d);
    ASSERT_EQ(dimensions.size(), 1u);
    // The length is 0.5 m along the normalized cross product of line and view, and the sign picks
    // the side. The camera along the line was handled above, since its cross product cannot be
    // normalized.
    const V3 expected = c.sign * 0.5 * *cgmath::Normalized(cgmath::Cross(kD - kC, w));
    ExpectNear(dimensions[0].Offset(), expected, 1e-12);
  }
}

TEST(DimensionTool, AnUnparsableOffsetIsRefusedAndEnterChangesNothing) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  d.Type("5x");
  EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kRefused);
  // The wording differs from the "Not a positive length" of the value entry's own preview, because
  // a negative offset is valid here.
  EXPECT_EQ(d.tool.ValueBox().message, "Not a length");
  const std::string before = d.Dump();
  // Enter on refused text is not an error for the caller; it simply places nothing.
  ASSERT_TRUE(d.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(d.Dump(), before);
  // Characters are only taken in the offset phase.
  Dimensioning picking;
  const ToolAnswer typed = picking.tool.OnCharacter(picking.Context(), '5');
  ASSERT_TRUE(typed.has_value());
  // With no start picked, the digit is reported as not handled, and the call still succeeds.
  EXPECT_FALSE(typed->handled);
}

TEST(DimensionTool, AFailedPlacementKeepsTheOffsetPhaseAndTheModel) {
  Dimensioning d;
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  ASSERT_TRUE(d.Move(kA).has_value());
  const std::string before = d.Dump();
  {
    // The operation is kept open during the click, so the tool cannot get its own and the
    // placement fails. It must be aborted before the second attempt further down.
    auto other = d.model.BeginOperation("Other");
    ASSERT_TRUE(other.has_value());
    const ToolAnswer refused = d.ClickAt(d.Screen(kA), d.Screen(kA));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ToolError::kModelOperation);
    other->Abort();
  }
  EXPECT_EQ(d.Dump(), before);
  EXPECT_TRUE(d.tool.InOffsetPhase());
  // Because the offset phase was kept, one more click is enough to place the dimension; the edge
  // need not be picked again.
  ASSERT_TRUE(d.Click(kA).has_value());
  EXPECT_EQ(Dimensions(d).size(), 1u);
}

TEST(DimensionTool, ADimensionInsideAGroupIsPlacedInTheGroupsCoordinates) {
  Dimensioning d;
  d.path = &d.inGroup;
  ASSERT_TRUE(d.Click({0.5, -1, 0}).has_value());
  ASSERT_TRUE(d.tool.InOffsetPhase());
  // While picking, the tool holds world coordinates. They are converted at placement, so the
  // stored ends below are the world points minus the group's move.
  ExpectNear(*d.tool.Start(), kE, 0.0, "world start");
  const ToolAnswer placed = d.TypeAndEnter("1m");
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_TRUE(Dimensions(d).empty()) << "nothing in the root";
  const std::vector<model::LinearDimension> inside = d.inGroup.Context().Dimensions();
  ASSERT_EQ(inside.size(), 1u);
  ExpectNear(inside[0].Start(), kE - kGroupMove, 0.0, "start");
  ExpectNear(inside[0].End(), kF - kGroupMove, 0.0, "end");
  // Only the length of the offset is checked: the typed 1m gives the distance, and its direction
  // follows from the view.
  EXPECT_NEAR(cgmath::Length(inside[0].Offset()), 1.0, 1e-12);
}

TEST(DimensionTool, AnUndoWhileDimensioningResetsTheTool) {
  Dimensioning d;
  {
    auto other = d.model.BeginOperation("Other");
    ASSERT_TRUE(other.has_value());
    // The guide gives the undo below a step to take back that has nothing to do with the dimension
    // being drawn.
    ASSERT_TRUE(d.root.Context().AddGuide(*other, {5, 5, 0}, {}).has_value());
    auto committed = other->Commit();
    ASSERT_TRUE(committed.has_value());
    d.Sync(*committed);
  }
  ASSERT_TRUE(d.Click(kOnCD).has_value());
  ASSERT_TRUE(d.tool.InOffsetPhase());
  d.Undo();
  // The state is checked after Resume. Even though the undone step was only the guide, the picked
  // ends are dropped and the tool asks for a start again.
  d.tool.Resume(d.Context());
  EXPECT_FALSE(d.tool.Start().has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click a start point, or an edge to dimension it.");
}

}  // namespace
}  // namespace tools
