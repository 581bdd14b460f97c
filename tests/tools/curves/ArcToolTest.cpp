// The Arc tool: its arc geometry; a clicked and a typed arc as one sound "Draw arc" step that
// undo takes back; segment keys and typed counts; the planes it draws in; the Equal Corner
// Distance and tangent snaps; and the double-click corner fillet with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/ModelOperation.h"
#include "tools/ArcTool.h"
#include "tools/curves/CurvesSupport.h"

namespace tools {
namespace {

using namespace curves_testing;

// The unit vectors along the two sides of a right-angled corner add up to a vector of this length,
// so dividing by it gives the unit bisector. The apex points below rest on that.
constexpr double kRoot2 = std::numbers::sqrt2;

TEST(ArcPoints, RunFromStartToEndThroughThePointOnItsSide) {
  // This is both the cosine and the sine of 45°, so (c45, c45, 0) lies on the unit circle halfway
  // between (1, 0, 0) and (0, 1, 0).
  const double c45 = std::sqrt(0.5);
  struct Case {
    const char* name;
    P3 a, b;
    V3 normal;
    P3 through;
    int segments;
    std::optional<P3> centre;  // none: no arc
    double radius;
  };
  // The through point picks the side of the chord and the normal's sign does not: the row with the
  // normal down expects the same quarter as the first. Steps are 90° / 8 = 11.25° for the quarter
  // and 270° / 12 = 22.5° for the three quarters. The rows without a centre have points on one
  // line, equal ends, a coordinate that is not a number, or segments too short to keep.
  const Case cases[] = {
      {"quarter arc", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {c45, c45, 0}, 8, P3{0, 0, 0}, 1},
      {"three quarters on the other side", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-c45, -c45, 0}, 12, P3{0, 0, 0}, 1},
      {"quarter arc, normal down", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {c45, c45, 0}, 8, P3{0, 0, 0}, 1},
      {"half circle", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, -1, 0}, 24, P3{1, 0, 0}, 1},
      {"bulge point on the chord", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, 0, 0}, 24, std::nullopt, 0},
      {"bulge point on the chord line beyond it", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {5, 0, 0}, 24, std::nullopt, 0},
      {"start and end the same", {1, 1, 0}, {1, 1, 0}, {0, 0, 1}, {2, 2, 0}, 24, std::nullopt, 0},
      {"segments too short", {0, 0, 0}, {1e-8, 0, 0}, {0, 0, 1}, {5e-9, 2e-9, 0}, 24, std::nullopt, 0},
      {"not finite", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, NAN, 0}, 24, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::vector<P3>> points = ArcTool::ArcPoints(c.a, c.b, c.normal, c.through, c.segments);
    if (!c.centre) {
      EXPECT_FALSE(points.has_value());
      continue;
    }
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), static_cast<std::size_t>(c.segments) + 1);
    // The ends must equal the given points exactly, while the points between may be off by
    // rounding; an end that was merely close would not meet what the arc is to join.
    EXPECT_EQ(points->front(), c.a);
    EXPECT_EQ(points->back(), c.b);
    for (const P3& p : *points) EXPECT_NEAR(Distance(p, *c.centre), c.radius, 1e-12);
    // Symmetric about the chord's bisector: the middle point is the arc's apex, on the
    // through point's side.
    EXPECT_LT(Distance((*points)[static_cast<std::size_t>(c.segments) / 2], c.through), 1e-12);
    // Equal steps along the arc.
    const double first = Distance((*points)[0], (*points)[1]);
    for (std::size_t i = 1; i < points->size(); ++i)
      EXPECT_NEAR(Distance((*points)[i - 1], (*points)[i]), first, 1e-12);
  }
}

TEST(ArcGeometry, PlanesAndCircumradius) {
  // The three points lie on the circle around (1, 0, 0), one unit from it. Three points on a line,
  // as in the next check, have no such circle.
  EXPECT_NEAR(*ArcTool::Circumradius({0, 0, 0}, {2, 0, 0}, {1, 1, 0}), 1.0, 1e-15);
  EXPECT_FALSE(ArcTool::Circumradius({0, 0, 0}, {2, 0, 0}, {4, 0, 0}).has_value());
  const std::optional<cgmath::Plane3<double>> through = ArcTool::PlaneThroughPoints({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(through.has_value());
  EXPECT_NEAR(std::abs(through->normal.y), 1.0, 1e-15);
  EXPECT_FALSE(ArcTool::PlaneThroughPoints({0, 0, 0}, {1, 0, 0}, {3, 0, 0}).has_value());
  // At 1000 m from the origin the tolerance grows to 1000 × 1e-9 = 1e-6, so 5e-7 passes; at 1 m it
  // stays 1e-9, and 5e-9 fails.
  EXPECT_TRUE(ArcTool::IsOnPlane({{0, 0, 0}, {0, 0, 1}}, {1000, 0, 5e-7}, 1e-9));  // relative beyond 1 m
  EXPECT_FALSE(ArcTool::IsOnPlane({{0, 0, 0}, {0, 0, 1}}, {1, 0, 5e-9}, 1e-9));
}

// gtest builds a new fixture for each test, so tool starts fresh there, but not for each row of a
// table inside one test. Loops that need a clean start make a local ArcTool or call SetUp again.
class ArcToolFixture : public CurvesFixture {
 protected:
  ArcTool tool;
};

TEST_F(ArcToolFixture, AClickedOrTypedBulgeMakesOneSoundStepThatUndoTakesBack) {
  struct Case {
    const char* name;
    P3 pointer;         // after the second click
    std::string typed;  // empty: the third click at the pointer
    P3 apex;
    double tolerance;  // a clicked bulge lands within screen rounding
  };
  // The chord runs from (0, 0, 0) to (2, 0, 0), so a bulge of 1 m is a half circle around (1, 0,
  // 0) with its apex at (1, 1, 0) or (1, -1, 0). A typed length has no side; that comes from the
  // pointer, at y = 0.4 or -0.4.
  const Case cases[] = {
      {"typed toward +y", {1, 0.4, 0}, "1m", {1, 1, 0}, 1e-9},
      {"typed toward -y", {1, -0.4, 0}, "1m", {1, -1, 0}, 1e-9},
      {"clicked", {1, 1, 0}, "", {1, 1, 0}, 2e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookDown({1, 0, 0}, 40);
    // The lone edge starts at (2, 0, 0), which gives the second click an endpoint to land on;
    // EndPosition can therefore be compared exactly below.
    Use(RectangleWithEdges(0, 0, 0, 0, {{{2, 0, 0}, {2, -1, 0}}}));
    const std::uint64_t tableEnd = TableEnd();
    const std::string before = Dump(tableEnd);
    ArcTool arc;
    ASSERT_TRUE(Click(arc, {0, 0, 0}).has_value());
    EXPECT_EQ(arc.StatusText(), "Click the end of the arc.");
    ASSERT_TRUE(Click(arc, {2, 0, 0}).has_value());
    ASSERT_TRUE(arc.HasEnd());
    EXPECT_EQ(arc.EndPosition(), (P3{2, 0, 0}));
    EXPECT_EQ(arc.StatusText(), "Click to set the bulge.");
    Move(arc, c.pointer);
    ToolAnswer made;
    if (c.typed.empty()) {
      made = Click(arc, c.pointer);
    } else {
      Type(arc, c.typed);
      const ValueBoxState box = arc.ValueBox();
      EXPECT_EQ(box.label, "Bulge");
      EXPECT_EQ(box.state, ValueBoxState::kTyping);
      EXPECT_EQ(box.message, "→ 1.000 m");
      made = Key(arc, ToolKey::Enter);
    }
    ASSERT_TRUE(made.has_value()) << made.error().message;
    ASSERT_TRUE(made->changeSet.has_value());
    EXPECT_EQ(model.GetUndoCount(), 1u);
    EXPECT_EQ(model.GetUndoName(), "Draw arc");
    const std::vector<model::Edge> edges = model.RootContext().Edges();
    ASSERT_EQ(edges.size(), 25u);
    std::optional<model::Curve> curve;
    int onCurve = 0;
    bool apexFound = false;
    for (const model::Edge& edge : edges) {
      if (!edge.Curve()) continue;
      if (!curve) curve = edge.Curve();
      EXPECT_EQ(*edge.Curve(), *curve);  // one curve
      ++onCurve;
      for (const P3& p : {edge.Start().Position(), edge.End().Position()}) {
        EXPECT_NEAR(Distance(p, {1, 0, 0}), Distance(c.apex, {1, 0, 0}), c.tolerance + 1e-9);
        EXPECT_EQ(p.z, 0.0);
        if (Distance(p, c.apex) <= c.tolerance) apexFound = true;
      }
    }
    EXPECT_EQ(onCurve, 24);
    EXPECT_TRUE(apexFound);
    model::testing::ExpectSound(State());
    // Stage 1 again, with the same count.
    EXPECT_FALSE(arc.HasStart());
    EXPECT_EQ(arc.SegmentCount(), 24);
    EXPECT_EQ(arc.ValueText(), "24");
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(Dump(tableEnd), before);
  }
}

TEST_F(ArcToolFixture, SegmentKeysStayWithinTwoTo360AndTypedCountsApplyOnEnter) {
  LookDown({0, 0, 0}, 40);
  Use(RectangleWithEdges(0, 0, 0, 0));
  struct Case {
    const char* name;
    std::string start;  // typed and applied first
    ToolKey key;
    int presses;
    int expected;
  };
  // The keys stop at both ends, 360 and 2. The third row starts from the default count, 24 - 3 =
  // 21, and the last from a typed one, 12 + 2 = 14.
  const Case cases[] = {
      {"plus at 360", "360s", ToolKey::Plus, 1, 360},
      {"minus at 2", "2s", ToolKey::Minus, 1, 2},
      {"minus from 24", "", ToolKey::Minus, 3, 21},
      {"plus from 12", "12s", ToolKey::Plus, 2, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArcTool arc;
    if (!c.start.empty()) {
      Type(arc, c.start);
      ASSERT_TRUE(Key(arc, ToolKey::Enter).has_value());
      EXPECT_FALSE(arc.IsTypingValue());
    }
    const char character = c.key == ToolKey::Plus ? '+' : '-';
    for (int i = 0; i < c.presses; ++i) {
      const ToolAnswer down = Key(arc, c.key);
      ASSERT_TRUE(down && down->handled);
      // The key's character is dropped once, so it starts no typed value.
      const ToolAnswer typed = arc.OnCharacter(Context(), static_cast<std::uint32_t>(character));
      ASSERT_TRUE(typed && typed->handled);
      EXPECT_FALSE(arc.IsTypingValue());
      ASSERT_TRUE(arc.OnKeyUp(Context(), c.key, 0).has_value());
    }
    EXPECT_EQ(arc.SegmentCount(), c.expected);
  }

  ArcTool arc;
  Type(arc, "500s");
  ValueBoxState box = arc.ValueBox();
  EXPECT_EQ(box.label, "Segments");
  EXPECT_EQ(box.state, ValueBoxState::kRefused);
  EXPECT_EQ(box.message, "Segments must be 2 to 360");
  // Enter on a refused text is handled, but it changes neither the count nor the text.
  const ToolAnswer enter = Key(arc, ToolKey::Enter);
  ASSERT_TRUE(enter && enter->handled);
  EXPECT_EQ(arc.SegmentCount(), 24);
  EXPECT_TRUE(arc.IsTypingValue());  // the refused text stays
  // "500s" loses its last two characters and becomes "50"; adding "2s" gives "502s", still too
  // large. Four more presses then empty the box.
  ASSERT_TRUE(Key(arc, ToolKey::Backspace).has_value());
  ASSERT_TRUE(Key(arc, ToolKey::Backspace).has_value());
  Type(arc, "2s");  // "502s"
  EXPECT_EQ(arc.ValueBox().message, "Segments must be 2 to 360");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Key(arc, ToolKey::Backspace).has_value());
  Type(arc, "12s");
  box = arc.ValueBox();
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
  EXPECT_EQ(box.message, "→ 12 segments");
  ASSERT_TRUE(Key(arc, ToolKey::Enter).has_value());
  EXPECT_EQ(arc.SegmentCount(), 12);

  // Before a start point a length is no bulge yet.
  Type(arc, "5");
  box = arc.ValueBox();
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
  EXPECT_EQ(box.message, "Add s to set segments");
}

TEST_F(ArcToolFixture, ClicksThatPlaceNoPoint) {
  LookDown({0, 0, 0}, 40);
  Use(RectangleWithEdges(0, 0, 0, 0));
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  const Screen at = ScreenOf({0, 0, 0});
  // A drag.
  ASSERT_TRUE(tool.OnLeftButtonDown(Context(), 0, at).has_value());
  ASSERT_TRUE(tool.OnLeftButtonUp(Context(), 0, {at.x + 5, at.y}).has_value());
  EXPECT_FALSE(tool.HasStart());
  // The start clicked again without a remembered radius.
  ASSERT_TRUE(ClickAt(tool, at).has_value());
  ASSERT_TRUE(ClickAt(tool, at).has_value());
  EXPECT_TRUE(tool.HasStart());
  EXPECT_FALSE(tool.HasEnd());
  // A bulge on the chord: no preview, no value, and the click commits nothing.
  ASSERT_TRUE(Click(tool, {1, 0, 0}).has_value());
  Move(tool, {0.5, 0, 0});
  // The pointer at (0.5, 0, 0) lies on the chord from the origin to (1, 0, 0). No circle passes
  // through three points on a line, so there is no arc to show or commit.
  EXPECT_FALSE(tool.PreviewPoints(Context()).has_value());
  EXPECT_EQ(tool.ValueText(), "");
  const ToolAnswer onChord = Click(tool, {0.5, 0, 0});
  ASSERT_TRUE(onChord && onChord->handled);
  EXPECT_FALSE(onChord->changeSet.has_value());
  EXPECT_EQ(Dump(tableEnd), before);
  // A typed bulge of nothing usable.
  Type(tool, "-1");
  EXPECT_EQ(tool.ValueBox().message, "Not a positive length");
}

TEST_F(ArcToolFixture, AModelChangedBetweenClicksResetsTheTool) {
  LookDown({0, 0, 0}, 40);
  Use(RectangleWithEdges(0, 0, 0, 0));
  ASSERT_TRUE(Click(tool, {0, 0, 0}).has_value());
  ASSERT_TRUE(Click(tool, {1, 0, 0}).has_value());
  Move(tool, {0.5, 0.3, 0});
  ASSERT_TRUE(Click(tool, {0.5, 0.3, 0}).has_value());
  ASSERT_EQ(model.GetUndoCount(), 1u);
  ASSERT_TRUE(Click(tool, {1, 1, 0}).has_value());
  ASSERT_TRUE(tool.HasStart());
  auto undone = model.Undo();
  ASSERT_TRUE(undone.has_value());
  auto scene = view.PrepareQueryScene(model, &*undone);
  ASSERT_TRUE(scene.has_value());
  view.InstallQueryScene(std::move(*scene));
  // The test does not tell the tool of the undo. The tool finds out at its next event, here a
  // move, and drops the start placed in the earlier state of the model.
  Move(tool, {1, 0.5, 0});
  EXPECT_FALSE(tool.HasStart());
  EXPECT_EQ(tool.StatusText(), "Click the start of the arc.");
}

TEST_F(ArcToolFixture, TheArcTakesTheFacesPlaneOrTheUprightPlaneThroughItsChord) {
  struct Case {
    const char* name;
    model::Model (*build)();
    P3 start, end, bulge;
    V3 normal;  // of the plane the arc must lie in, through the start
  };
  // In the first row all points have y = 0, so the normal is the y axis. In the second the chord
  // runs (2, 0.5) across the ground, and (0.5, -2) is at right angles to it, as 0.5 × 2 - 2 × 0.5
  // = 0; its length is √4.25, hence the division.
  const Case cases[] = {
      {"on an upright face",
       [] {
         model::ModelBuilder builder = model::testing::MakeBuilder();
         model::testing::AddPolygonFace(builder, builder.RootContext(), {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}});
         return std::move(*builder.Finish());
       },
       {0, 0, 0},
       {1.5, 0, 1.2},
       {1, 0, 1.4},
       {0, 1, 0}},
      {"end on an endpoint above the ground",
       [] {
         return RectangleWithEdges(0, 0, 0, 0, {{{2, 0.5, 1}, {2, 0.5, 2}}});
       },
       {0, 0, 0},
       {2, 0.5, 1},
       {1, 0.25, 1.2},
       V3{0.5, -2, 0} / std::sqrt(4.25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seen from the front and above. From straight overhead an upright plane would shrink to a
    // line on the screen, and a bulge in it couldn't be pointed at.
    view.Camera() = model::Camera({1, -8, 5}, {1, 0, 1}, {0, 0, 1}, true, 35.0);
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    Use(c.build());
    ArcTool arc;
    ASSERT_TRUE(Click(arc, c.start).has_value());
    ASSERT_TRUE(Click(arc, c.end).has_value());
    ASSERT_TRUE(arc.HasEnd());
    EXPECT_LT(Distance(arc.EndPosition(), c.end), 1e-3);
    Move(arc, c.bulge);
    const std::optional<std::vector<P3>> points = arc.PreviewPoints(Context());
    ASSERT_TRUE(points.has_value());
    EXPECT_NEAR(std::abs(cgmath::Dot(arc.DrawingPlane().normal, c.normal)), 1.0, 1e-9);
    for (const P3& p : *points) EXPECT_NEAR(cgmath::Dot(p - c.start, c.normal), 0.0, 1e-9);
  }
}

TEST_F(ArcToolFixture, TheEndSnapsToEqualCornerDistanceAlongTheCornersOtherEdge) {
  struct Case {
    const char* name;
    double x1, y1;  // the rectangle (0, 0)–(x1, y1)
    std::vector<std::pair<P3, P3>> edges;
    P3 start, pointer;
    bool lock;
    std::optional<P3> snapped;
  };
  // With the start 0.7 along one edge from the corner, the snap is 0.7 along the other. An edge of
  // 0.5 has no point 1.2 from the corner, so that row gives none. In the last row start and
  // pointer are both 0.7 from the shared vertex (1, -1, 0), but the edges run in one line and make
  // no corner.
  const Case cases[] = {
      {"within 8 pixels", 2, 3, {}, {0.7, 0, 0}, {0, 0.75, 0}, false, P3{0, 0.7, 0}},
      {"from the other edge", 2, 3, {}, {0, 0.7, 0}, {0.66, 0, 0}, false, P3{0.7, 0, 0}},
      {"farther than 8 pixels", 2, 3, {}, {0.7, 0, 0}, {0, 1.2, 0}, false, std::nullopt},
      {"with an inference lock", 2, 3, {}, {0.7, 0, 0}, {0, 0.75, 0}, true, std::nullopt},
      {"the other edge is shorter", 2, 0.5, {}, {1.2, 0, 0}, {0, 0.48, 0}, false, std::nullopt},
      {"collinear edges",
       0,
       0,
       {{{0, -1, 0}, {1, -1, 0}}, {{1, -1, 0}, {3, -1, 0}}},
       {0.3, -1, 0},
       {1.7, -1, 0},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookDown({1, 0.5, 0}, 40);
    Use(RectangleWithEdges(0, 0, c.x1, c.y1, c.edges));
    ArcTool arc;
    ASSERT_TRUE(Click(arc, c.start).has_value());
    ASSERT_TRUE(arc.HasStart());
    if (c.lock) {
      Move(arc, c.pointer);
      view.SetInferenceLock(viewport::InferenceLock::Face);
    }
    Move(arc, c.pointer);
    // Makes sure the rows without a snap don't pass just because the pointer missed the edge.
    ASSERT_TRUE(arc.CurrentPoint().Edge().has_value());  // the pointer is on the other edge
    if (!c.snapped) {
      EXPECT_FALSE(arc.EqualCornerPoint().has_value());
      EXPECT_NE(view.CursorTooltip(), "Equal Corner Distance");
      continue;
    }
    ASSERT_TRUE(arc.EqualCornerPoint().has_value());
    EXPECT_LT(Distance(*arc.EqualCornerPoint(), *c.snapped), 1e-6);  // the start as picked
    EXPECT_EQ(view.CursorTooltip(), "Equal Corner Distance");
    // 0.7 × √2 = 0.98995, shown as 0.990. Measured to the raw pointer of the first row, at 0.75,
    // it would be 1.026, so the text proves that the snapped point is used.
    EXPECT_EQ(arc.ValueText(), "0.990 m");  // the chord to the snapped end
    const P3 snapped = *arc.EqualCornerPoint();
    const ToolAnswer clicked = Click(arc, c.pointer);
    ASSERT_TRUE(clicked.has_value());
    ASSERT_TRUE(clicked->inputPoint.has_value());
    EXPECT_EQ(clicked->inputPoint->kinds, std::vector<std::uint32_t>{33});
    EXPECT_EQ(arc.EndPosition(), snapped);
  }
}

class ArcTangents : public ArcToolFixture {
 protected:
  // Lays a 2 by 3 rectangle with a corner at the origin, whose bottom and left edges are the sides
  // the arcs touch. The new tool starts without a remembered radius.
  void SetUp() override {
    tool = ArcTool{};
    LookDown({1, 0.5, 0}, 40);
    Use(RectangleWithEdges(0, 0, 2, 3));
  }
};

TEST_F(ArcTangents, AnEqualCornerArcSnapsTangentToBothEdgesAndRemembersItsRadius) {
  ASSERT_TRUE(Click(tool, {0.7, 0, 0}).has_value());
  // 0.72 is near enough to snap back to the start's 0.7. An arc can touch both edges at its ends
  // when the two ends are equally far from the corner.
  Move(tool, {0, 0.72, 0});
  ASSERT_TRUE(Click(tool, {0, 0.72, 0}).has_value());
  ASSERT_LT(Distance(tool.EndPosition(), {0, 0.7, 0}), 1e-6);
  ASSERT_FALSE(tool.TangentCandidates().empty());
  // The circle that touches both edges 0.7 from the corner has its centre at (0.7, 0.7) and a
  // radius of 0.7. Its point nearest the corner is 0.7 - 0.7 / √2 = 0.205 in x and y.
  const P3 apex{0.7 - 0.7 / kRoot2, 0.7 - 0.7 / kRoot2, 0};
  Move(tool, apex + V3{0.01, 0.004, 0});
  ASSERT_TRUE(tool.TangentPoint().has_value());
  EXPECT_TRUE(tool.TangentToBothEdges());
  EXPECT_LT(Distance(*tool.TangentPoint(), apex), 1e-6);
  EXPECT_EQ(view.CursorTooltip(), "Tangent to Both Edges");
  EXPECT_EQ(tool.StatusText(), "Click to set the bulge.");
  const ToolAnswer made = Click(tool, apex + V3{0.01, 0.004, 0});
  ASSERT_TRUE(made.has_value()) << made.error().message;
  ASSERT_TRUE(made->changeSet.has_value());
  ASSERT_TRUE(made->inputPoint.has_value());
  EXPECT_EQ(made->inputPoint->kinds, std::vector<std::uint32_t>{34});
  ASSERT_TRUE(tool.FilletRadius().has_value());
  EXPECT_NEAR(*tool.FilletRadius(), 0.7, 1e-6);  // the start as picked
  EXPECT_EQ(tool.StatusText(), "Click the start of the arc, or double-click a corner to round it the same.");
  model::testing::ExpectSound(State());
}

TEST_F(ArcTangents, UnequalCornerDistancesSnapToOneTangentOnly) {
  ASSERT_TRUE(Click(tool, {0.7, 0, 0}).has_value());
  ASSERT_TRUE(Click(tool, {0, 2, 0}).has_value());
  ASSERT_LT(Distance(tool.EndPosition(), {0, 2, 0}), 1e-3);
  const P3 end = tool.EndPosition();
  // The circle through the end that touches the red edge at the start: centre (0.7, r).
  const double r = (0.49 + end.y * end.y + end.x * end.x - 1.4 * end.x) / (2 * end.y);
  const P3 centre{0.7, r, 0};
  const P3 onCircle = centre + V3{-1, -1, 0} * (r / kRoot2);
  Move(tool, onCircle + V3{0.01, 0, 0});
  ASSERT_TRUE(tool.TangentPoint().has_value());
  // To touch the left edge x = 0 as well, the centre would have to be r away from it, but it is
  // 0.7 away and r is about 1.12.
  EXPECT_FALSE(tool.TangentToBothEdges());
  EXPECT_NEAR(Distance(*tool.TangentPoint(), centre), r, 1e-6);
  EXPECT_EQ(view.CursorTooltip(), "Tangent to Edge");
  // Far from every tangent circle: the plain point.
  Move(tool, {0.8, 1.6, 0});
  EXPECT_FALSE(tool.TangentPoint().has_value());
}

/// A 0.2 m square with its corner at the origin, a vertex of three lone edges and a corner of
/// two short lone edges; the tool remembers a radius of 0.1 from a fillet arc between the
/// midpoints of the origin's edges.
class ArcFillet : public ArcToolFixture {
 protected:
  // Runs before each test and is called again for every row of the tables below, so it has to
  // reset what a row changes: the tool, the view and the model. A failed ASSERT in such a later
  // call leaves just this method, and the row goes on.
  void SetUp() override {
    tool = ArcTool{};
    LookDown({0.1, 0.1, 0}, 8);
    Use(RectangleWithEdges(0, 0, 0.2, 0.2,
                           {{{0.1, -0.25, 0}, {-0.05, -0.25, 0}},
                            {{0.1, -0.25, 0}, {0.25, -0.25, 0}},
                            {{0.1, -0.25, 0}, {0.1, -0.1, 0}},
                            {{-0.3, 0.1, 0}, {-0.25, 0.1, 0}},
                            {{-0.3, 0.1, 0}, {-0.3, 0.15, 0}}}));
    ASSERT_TRUE(Click(tool, {0.1, 0, 0}).has_value());
    Move(tool, {0, 0.1, 0});
    ASSERT_TRUE(Click(tool, {0, 0.1, 0}).has_value());
    ASSERT_EQ(tool.EndPosition(), (P3{0, 0.1, 0}));
    const P3 apex{0.1 - 0.1 / kRoot2, 0.1 - 0.1 / kRoot2, 0};
    Move(tool, apex);
    ASSERT_TRUE(tool.TangentToBothEdges());
    const ToolAnswer made = Click(tool, apex);
    ASSERT_TRUE(made && made->changeSet);
    ASSERT_NEAR(tool.FilletRadius().value_or(0), 0.1, 1e-15);
    remembered = tool.FilletRadius();
  }

  std::optional<double> remembered;

  // The first click acts as an ordinary one and sets a start point; the second comes at the same
  // pixel, pause later on the test's clock. Gives the second click's answer, or the first's if
  // that failed.
  ToolAnswer DoubleClick(const P3& at, std::chrono::milliseconds pause) {
    const Screen s = ScreenOf(at);
    const ToolAnswer first = ClickAt(tool, s);
    if (!first) return first;
    now += pause;
    return ClickAt(tool, s);
  }
};

TEST_F(ArcFillet, ADoubleClickRoundsTheCornerWithTheRememberedRadius) {
  struct Case {
    const char* name;
    P3 clicked;
    P3 corner;
    V3 ua, ub;
  };
  // The second click point is 0.03 and 0.04 off the corner, 0.05 in a straight line: inside the
  // face, yet the corner is still found.
  const Case cases[] = {
      {"on the corner's vertex", {0.2, 0.2, 0}, {0.2, 0.2, 0}, {-1, 0, 0}, {0, -1, 0}},
      {"inside the face near the corner", {0.17, 0.16, 0}, {0.2, 0.2, 0}, {-1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::size_t edgesBefore = model.RootContext().Edges().size();
    const std::size_t facesBefore = model.RootContext().Faces().size();
    const ToolAnswer made = DoubleClick(c.clicked, std::chrono::milliseconds(300));
    ASSERT_TRUE(made.has_value()) << made.error().message;
    ASSERT_TRUE(made->changeSet.has_value()) << tool.Message();
    EXPECT_EQ(model.GetUndoName(), "Draw arc");
    const V3 k = (c.ua + c.ub) / kRoot2;
    // The arc's centre is 0.1 × √2 = 0.1414 from the corner along the bisector and the arc comes
    // 0.1 nearer, so its middle is 0.0414 from the corner.
    const P3 middle = c.corner + k * (0.1 * (kRoot2 - 1));
    ASSERT_TRUE(made->inputPoint.has_value());
    EXPECT_EQ(made->inputPoint->kinds, std::vector<std::uint32_t>{34});
    EXPECT_LT(Distance(made->inputPoint->position, middle), 1e-12);
    // 24 arc edges and the two sides split at the tangent points; nothing erased.
    EXPECT_EQ(model.RootContext().Edges().size(), edgesBefore + 26);
    // The arc cuts the face in two: the rounded rest and the small piece left at the corner.
    EXPECT_EQ(model.RootContext().Faces().size(), facesBefore + 1);
    bool cornerKept = false, t1 = false, t2 = false, mid = false;
    // The tangent points at a right angle lie one radius from the corner, so 0.1 along ua and ub.
    // Each flag stays set once some vertex has matched.
    for (const model::Vertex& v : model.RootContext().Vertices()) {
      const P3 p = v.Position();
      cornerKept |= Distance(p, c.corner) < 1e-12;
      t1 |= Distance(p, c.corner + c.ua * 0.1) < 1e-12;
      t2 |= Distance(p, c.corner + c.ub * 0.1) < 1e-12;
      mid |= Distance(p, middle) < 1e-12;
    }
    EXPECT_TRUE(cornerKept);
    EXPECT_TRUE(t1);
    EXPECT_TRUE(t2);
    EXPECT_TRUE(mid);
    model::testing::ExpectSound(State());
    EXPECT_EQ(tool.FilletRadius(), remembered);
    EXPECT_FALSE(tool.HasStart());
  }
}

TEST_F(ArcFillet, ACornerThatCannotBeRoundedExplainsWhyAndKeepsEverything) {
  struct Case {
    const char* name;
    P3 clicked;
    std::chrono::milliseconds pause;
    std::string message;  // empty: no double-click at all
  };
  // The second corner's edges are 0.05 long, but a radius of 0.1 at a right angle needs 0.1 of
  // each. The last row waits 501 ms, which is too long for a double-click, while the 300 ms of the
  // test above is not.
  const Case cases[] = {
      {"three edges at the vertex",
       {0.1, -0.25, 0},
       std::chrono::milliseconds(100),
       "Double-click a corner where two edges meet to repeat the fillet."},
      {"edges shorter than the tangent distance",
       {-0.3, 0.1, 0},
       std::chrono::milliseconds(100),
       "A fillet with a radius of 0.100 m doesn't fit this corner."},
      {"the second click too late", {0.2, 0.2, 0}, std::chrono::milliseconds(501), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::uint64_t tableEnd = TableEnd();
    const std::string before = Dump(tableEnd);
    const ToolAnswer answer = DoubleClick(c.clicked, c.pause);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->handled);
    EXPECT_FALSE(answer->changeSet.has_value());
    EXPECT_EQ(Dump(tableEnd), before);
    EXPECT_TRUE(tool.HasStart());  // the first click stays
    EXPECT_FALSE(tool.HasEnd());
    EXPECT_EQ(tool.Message(), c.message);
    EXPECT_EQ(tool.StatusText(), c.message.empty() ? "Click the end of the arc." : c.message);
    EXPECT_TRUE(tool.Guidance().promptIsMessage == !c.message.empty());
    EXPECT_EQ(tool.FilletRadius(), remembered);
  }
}

TEST_F(ArcTangents, APressSuspendedByATemporaryToolPlacesNoPoint) {
  const Screen at = ScreenOf({0.7, 0, 0});
  ASSERT_TRUE(tool.OnPointerMove(Context(), 0, at).has_value());
  const ToolAnswer down = tool.OnLeftButtonDown(Context(), 0, at);
  ASSERT_TRUE(down && down->handled);
  // Suspend comes between the press and its release, so the tool must forget the press. If the
  // release after Resume were handled, it would place a start from an interrupted click.
  tool.Suspend(Context());
  tool.Resume(Context());
  const ToolAnswer up = tool.OnLeftButtonUp(Context(), 0, at);
  ASSERT_TRUE(up.has_value());
  EXPECT_FALSE(up->handled);
  EXPECT_FALSE(tool.HasStart());
}

TEST_F(ArcTangents, ThePreviewIsColouredByItsSnap) {
  ASSERT_TRUE(Click(tool, {0.7, 0, 0}).has_value());
  Move(tool, {0, 0.72, 0});
  ASSERT_TRUE(Click(tool, {0, 0.72, 0}).has_value());
  const P3 apex{0.7 - 0.7 / kRoot2, 0.7 - 0.7 / kRoot2, 0};
  struct Case {
    const char* name;
    P3 pointer;
    std::string typed;
    viewport::Rgba colour;
  };
  // The rows share one tool with its placed start and end, so the typed row comes last: its text
  // stays in the tool and would override the snap in a row after it.
  const Case cases[] = {
      {"tangent to both edges", apex, "", {0.65f, 0.15f, 0.65f, 1.0f}},
      {"no snap", {0.8, 1.6, 0}, "", {0.1f, 0.1f, 0.1f, 1.0f}},
      {"typed over a snap", apex, "20cm", {0.1f, 0.1f, 0.1f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Move(tool, c.pointer);
    if (!c.typed.empty()) Type(tool, c.typed);
    view.ResetOverlay();
    tool.Draw(Context());
    const viewport::OverlayPrimitive* strip = nullptr;
    for (const viewport::OverlayItem& item : view.OverlayItems()) {
      const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
      if (primitive && primitive->kind == viewport::OverlayPrimitiveKind::LineStrip) strip = primitive;
    }
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->color, c.colour);
    EXPECT_EQ(strip->lineWidth, 1.5f);
    EXPECT_EQ(strip->points.size(), 25u);
  }
}

}  // namespace
}  // namespace tools
