// The overlay items an input point's markers add: the guide line to a From Point reference, the
// reference's own marker, and the shape, colours and vertices at the projected position.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "model/Camera.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceKinds.h"
#include "viewport/InputPoint.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// Draws single input points into a view's overlay and compares the resulting items with geometry
// worked out independently here. PointAt and From build the point, Draw clears the overlay and
// runs the marker code, and the Expect helpers read the items by index. Those indices rely on a
// fixed order: the guide line first if one is drawn, then two items for the reference's marker,
// then the position's own marker. The path returned here is built once, on the first call, and
// shared by the inferences that need one.
const model::InstancePath& RootPath() {
  static const model::Model kModel = *model::testing::MakeBuilder().Finish();
  static const model::InstancePath kRoot = *model::InstancePath::Root(kModel);
  return kRoot;
}

// Seen from 10 units along −y with a 90° view over 100 × 100 pixels: (x, 0, z) lands on
// (50 + 5x, 50 − 5z).
constexpr P3 kPosition{2, 0, 4};
// Projects to (50 − 20, 50) = (30, 50), well clear of the position's (60, 30), so the two markers
// cannot be mistaken for each other.
constexpr P3 kReference{-4, 0, 0};
// Ten units behind the eye at y = −10, so it has no place on the screen.
constexpr P3 kBehindEye{0, -20, 0};

// A fan written out as 24 separate triangles, 72 vertices in all, each starting at the centre and
// spanning 15° of the rim. The vertex order matters, because ExpectShape compares vertex by
// vertex.
std::vector<P2> Disc(P2 c, float r) {
  std::vector<P2> out;
  const auto rim = [&](int i) {
    const float a = static_cast<float>(i) * 6.2831855f / 24.0f;
    return P2{c.x + r * std::cos(a), c.y + r * std::sin(a)};
  };
  for (int i = 0; i < 24; ++i) {
    out.push_back(c);
    out.push_back(rim(i));
    // For i = 23 this is rim(24), computed at the full turn instead of reusing rim(0); the
    // rounding difference is far below the 1e-4 tolerance.
    out.push_back(rim(i + 1));
  }
  return out;
}

// Two triangles that share the diagonal from (−r, −r) to (+r, +r), so those two corners appear
// twice among the six vertices.
std::vector<P2> Square(P2 c, float r) {
  return {{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r},
          {c.x - r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}};
}

// Split along the vertical diagonal: the first triangle is the right half, the second the left
// half.
std::vector<P2> Diamond(P2 c, float r) {
  return {{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x, c.y - r}, {c.x, c.y + r}, {c.x - r, c.y}};
}

// Two crossed bars at 45°, each 2w wide and written as two triangles. In every pair d runs along
// the bar and n across it, both of unit length.
std::vector<P2> Cross(P2 c, float r, float w) {
  constexpr float h = 0.70710677f;
  // Shortens the bar so that its corners just touch the box of half-size r. With r = 5 and w = 1,
  // l is about 7.071 − 1 = 6.071, and a corner reaches 0.7071 × (6.071 + 1) = 5 from the centre
  // along one screen axis.
  const float l = r / h - w;
  std::vector<P2> out;
  for (const auto& [d, n] : {std::pair<P2, P2>{{h, h}, {-h, h}}, std::pair<P2, P2>{{h, -h}, {h, h}}}) {
    const auto at = [&](float along, float across) {
      return P2{c.x + along * d.x + across * n.x, c.y + along * d.y + across * n.y};
    };
    out.insert(out.end(), {at(-l, -w), at(l, -w), at(l, w), at(-l, -w), at(l, w), at(-l, w)});
  }
  return out;
}

enum class Shape { Disc, Square, Diamond, Cross };

// The outer shape is 1.5 pixels larger than the inner one, 6.5 against 5. For the cross the bars'
// half-width grows by the same 1.5, so a rim shows along the sides of the bars too.
std::vector<P2> ShapeAt(Shape shape, P2 c, bool outer) {
  const float r = outer ? 6.5f : 5.0f;
  switch (shape) {
    case Shape::Disc:
      return Disc(c, r);
    case Shape::Square:
      return Square(c, r);
    case Shape::Diamond:
      return Diamond(c, r);
    case Shape::Cross:
      return Cross(c, r, outer ? 2.5f : 1.0f);
  }
  // Reached only for a value outside the enumeration; the empty list would then fail the vertex
  // count in ExpectShape.
  return {};
}

// Unless a test passes another source the reference is a midpoint, which is why the reference
// marker is expected as a cyan disc in tests that do not vary it.
FromPointInference From(std::optional<InferenceKind> axis, FromSource source = MidpointInference{.path = RootPath()}) {
  return FromPointInference{.point = kReference, .source = std::move(source), .axis = axis};
}

// The order of the inferences is kept as given, and tests depend on it, since the first point kind
// in the list picks the marker.
InputPointData PointAt(P3 position, std::vector<Inference> inferences, bool fixed = false) {
  InputPointData data;
  data.valid = true;
  data.fixed = fixed;
  data.position = position;
  data.inferences = std::move(inferences);
  return data;
}

// GoogleTest constructs a new fixture for each test, so view_ and its overlay state do not carry
// over from one test to the next. Within a test they do.
class InferenceMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At 10 units' distance a 90° view spans 20 units, which over 100 pixels gives the 5 pixels
    // per unit used in the expected positions.
    view_.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);
    view_.SetSize({100, 100}, {100, 100}, 1.0f);
  }

  // Resetting first means the items come from this point alone, also when a test loops over cases.
  // Check the returned list before the next Draw, which resets the overlay again.
  const std::vector<OverlayItem>& Draw(const InputPointData& point) {
    view_.ResetOverlay();
    DrawInferenceMarkers(view_, point);
    return view_.OverlayItems();
  }

  P2 Projected(P3 p) const {
    const ProjectedPoint projected = ProjectWithView(view_, p);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(projected.visible);
    return projected.screen;
  }

  // Item `i` is one screen triangle list of `shape` around `c` in `color`.
  static void ExpectShape(const std::vector<OverlayItem>& items, std::size_t i, Shape shape, P2 c, bool outer,
                          const Rgba& color) {
    SCOPED_TRACE(testing::Message() << "item " << i);
    // A failed ASSERT leaves this helper only, not the calling test. It is still needed here, as
    // the lines below index into the list and follow the pointer.
    ASSERT_LT(i, items.size());
    const auto* screen = std::get_if<OverlayScreenPrimitive>(&items[i]);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, OverlayPrimitiveKind::Triangles);
    EXPECT_EQ(screen->color, color);
    const std::vector<P2> expected = ShapeAt(shape, c, outer);
    // Must stop on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(screen->points.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(screen->points[k].x, expected[k].x, 1e-4) << "vertex " << k;
      EXPECT_NEAR(screen->points[k].y, expected[k].y, 1e-4) << "vertex " << k;
    }
  }

  // A marker: the outer shape in `ring`, then the inner one in `fill`, from item `i`.
  static void ExpectMarker(const std::vector<OverlayItem>& items, std::size_t i, Shape shape, P2 c, const Rgba& ring,
                           const Rgba& fill) {
    // The larger shape has to come first so that the smaller one is painted over it and leaves a
    // ring visible.
    ExpectShape(items, i, shape, c, true, ring);
    ExpectShape(items, i + 1, shape, c, false, fill);
  }

  static void ExpectGuide(const std::vector<OverlayItem>& items, P3 to, const Rgba& color) {
    ASSERT_FALSE(items.empty());
    const auto* line = std::get_if<OverlayPrimitive>(&items[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, OverlayPrimitiveKind::Lines);
    // World-space points compared exactly, and in order: the line starts at the reference and ends
    // at the position.
    EXPECT_EQ(line->points, (std::vector<P3>{kReference, to}));
    EXPECT_EQ(line->color, color);
    EXPECT_EQ(line->lineWidth, 1.0f);
    EXPECT_EQ(line->lineStyle, LineStyle::Dotted);
  }

  View view_;
};

TEST_F(InferenceMarkersTest, TheProjectionPutsThePositionWhereTheCasesExpectIt) {
  const P2 c = Projected(kPosition);
  // 50 + 5 × 2 = 60 across and 50 − 5 × 4 = 30 down.
  EXPECT_NEAR(c.x, 60.0f, 1e-4);
  EXPECT_NEAR(c.y, 30.0f, 1e-4);
  EXPECT_FALSE(ProjectWithView(view_, kBehindEye).visible);
}

TEST_F(InferenceMarkersTest, AnEndpointOnAnAxisFromAReference) {
  const auto& items = Draw(PointAt(kPosition, {RedAxisInference{.origin = kReference, .direction = {1, 0, 0}},
                                               From(InferenceKind::RedAxis), EndpointInference{.path = RootPath()}}));
  // One guide line, two items for the reference's marker and two for the position's.
  ASSERT_EQ(items.size(), 5u);
  ExpectGuide(items, kPosition, kMarkerAxisRed);
  // The reference was a midpoint; the position's first point inference is the endpoint.
  ExpectMarker(items, 1, Shape::Disc, Projected(kReference), kMarkerRing, kMarkerCyan);
  ExpectMarker(items, 3, Shape::Disc, Projected(kPosition), kMarkerRing, kMarkerGreen);
  // Starts after the guide, which is dotted: the style must go back to solid before the markers
  // are added.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(std::get<OverlayScreenPrimitive>(items[i]).lineStyle, LineStyle::Solid) << "item " << i;
  }
}

TEST_F(InferenceMarkersTest, TheGuideTakesTheAxisColourOnlyForAnAxisKind) {
  struct Case {
    std::optional<InferenceKind> axis;
    Rgba color;
  };
  // On Edge and From Point are valid kinds but not axes, and 99 is no kind at all; like an absent
  // axis, they fall back to grey.
  const Case cases[] = {
      {InferenceKind::RedAxis, kMarkerAxisRed},      {InferenceKind::GreenAxis, kMarkerAxisGreen},
      {InferenceKind::BlueAxis, kMarkerAxisBlue},    {std::nullopt, kMarkerGrey},
      {InferenceKind::OnEdge, kMarkerGrey},          {InferenceKind::FromPoint, kMarkerGrey},
      {static_cast<InferenceKind>(99), kMarkerGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis ? static_cast<int>(*c.axis) : -1);
    ExpectGuide(Draw(PointAt(kPosition, {From(c.axis), EndpointInference{.path = RootPath()}})), kPosition, c.color);
  }
}

TEST_F(InferenceMarkersTest, TheReferenceMarkerShowsWhatTheReferenceWas) {
  struct Case {
    FromSource source;
    Shape shape;
    Rgba ring;
    Rgba fill;
  };
  const Case cases[] = {
      {OriginInference{.path = RootPath()}, Shape::Disc, kMarkerNearWhite, kMarkerRing},
      {EndpointInference{.path = RootPath()}, Shape::Disc, kMarkerRing, kMarkerGreen},
      {MidpointInference{.path = RootPath()}, Shape::Disc, kMarkerRing, kMarkerCyan},
      {IntersectionInference{.path = RootPath()}, Shape::Cross, kMarkerRing, kMarkerRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.index());
    // The position is always On Face, so the blue diamond at items 3 and 4 must stay the same
    // while the reference's marker changes with its source.
    const auto& items = Draw(PointAt(kPosition, {From(std::nullopt, c.source), OnFaceInference{.path = RootPath()}}));
    ASSERT_EQ(items.size(), 5u);
    ExpectMarker(items, 1, c.shape, Projected(kReference), c.ring, c.fill);
    ExpectMarker(items, 3, Shape::Diamond, Projected(kPosition), kMarkerRing, kMarkerBlue);
  }
}

TEST_F(InferenceMarkersTest, ABareFromPointDrawsASquareOutline) {
  const auto& items =
      Draw(PointAt(kPosition, {OnLineInference{.origin = kReference, .direction = {1, 0, 0}}, From(std::nullopt)}));
  // Neither On Line nor From Point is a point kind, so the position gets a single outline item in
  // place of the usual pair.
  ASSERT_EQ(items.size(), 4u);
  ExpectGuide(items, kPosition, kMarkerGrey);
  ExpectMarker(items, 1, Shape::Disc, Projected(kReference), kMarkerRing, kMarkerCyan);
  const auto* outline = std::get_if<OverlayScreenPrimitive>(&items[3]);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->kind, OverlayPrimitiveKind::LineStrip);
  EXPECT_EQ(outline->color, kMarkerRing);
  EXPECT_EQ(outline->lineWidth, 1.5f);
  EXPECT_EQ(outline->lineStyle, LineStyle::Solid);
  // The box around (60, 30) with half-size 5. The first corner is repeated at the end, because a
  // line strip does not close itself.
  EXPECT_EQ(outline->points, (std::vector<P2>{{55, 25}, {65, 25}, {65, 35}, {55, 35}, {55, 25}}));
  // The colour and width it set stay for whoever draws next.
  EXPECT_EQ(view_.Overlay().Color(), kMarkerRing);
  EXPECT_EQ(view_.Overlay().LineWidth(), 1.5f);
}

TEST_F(InferenceMarkersTest, PointsWithoutAMarkerDrawNothing) {
  struct Case {
    const char* name;
    InputPointData point;
  };
  // Has both a reference and a point kind, so it would draw five items if it were valid; nothing
  // but the flag holds them back.
  InputPointData invalid = PointAt(kPosition, {From(InferenceKind::RedAxis), EndpointInference{.path = RootPath()}});
  invalid.valid = false;
  InputPointData invalidFixed = invalid;
  // Shows that validity is tested before the fixed state, which otherwise draws a disc.
  invalidFixed.fixed = true;
  const Case cases[] = {
      {"only On Line", PointAt(kPosition, {OnLineInference{.origin = kReference, .direction = {1, 0, 0}}})},
      {"no inferences", PointAt(kPosition, {})},
      {"only kinds without a marker", PointAt(kPosition, {RedAxisInference{}, ComponentOriginInference{},
                                                          FreeInference{.path = RootPath()}, ParallelInference{}})},
      {"not valid, with a reference", invalid},
      {"not valid but fixed", invalidFixed},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Draw(c.point).empty()) << c.name;
  }
}

TEST_F(InferenceMarkersTest, BehindThePerspectiveEyeOnlyTheReferenceIsDrawn) {
  const auto& items =
      Draw(PointAt(kBehindEye, {From(InferenceKind::GreenAxis), EndpointInference{.path = RootPath()}}));
  // The guide and the reference's two items remain; the position's own marker is dropped because
  // it does not project.
  ASSERT_EQ(items.size(), 3u);
  ExpectGuide(items, kBehindEye, kMarkerAxisGreen);
  ExpectMarker(items, 1, Shape::Disc, Projected(kReference), kMarkerRing, kMarkerCyan);

  // With no reference there is no guide either, so the same hidden position leaves the overlay
  // empty.
  EXPECT_TRUE(Draw(PointAt(kBehindEye, {EndpointInference{.path = RootPath()}})).empty());
}

TEST_F(InferenceMarkersTest, TheFirstPointInferenceChoosesTheMarker) {
  struct Case {
    const char* name;
    std::vector<Inference> inferences;
    Shape shape;
    Rgba ring;
    Rgba fill;
  };
  const Case cases[] = {
      {"On Face before Endpoint",
       {OnFaceInference{.path = RootPath()}, EndpointInference{.path = RootPath()}},
       Shape::Diamond,
       kMarkerRing,
       kMarkerBlue},
      {"Origin", {OriginInference{.path = RootPath()}}, Shape::Disc, kMarkerNearWhite, kMarkerRing},
      {"Endpoint after an axis",
       {GreenAxisInference{}, EndpointInference{.path = RootPath()}},
       Shape::Disc,
       kMarkerRing,
       kMarkerGreen},
      {"Intersection", {IntersectionInference{.path = RootPath()}}, Shape::Cross, kMarkerRing, kMarkerRed},
      {"Midpoint", {MidpointInference{.path = RootPath()}}, Shape::Disc, kMarkerRing, kMarkerCyan},
      {"On Edge", {OnEdgeInference{.path = RootPath()}}, Shape::Square, kMarkerRing, kMarkerRed},
      {"Guide Point", {GuidePointInference{}}, Shape::Disc, kMarkerRing, kMarkerRing},
      {"On Section", {OnSectionInference{}}, Shape::Square, kMarkerRing, kMarkerOrange},
      {"Perpendicular",
       {PerpendicularInference{.direction = cgmath::Vector3<double>{0, 0, 1}}},
       Shape::Disc,
       kMarkerRing,
       kMarkerMagenta},
      {"Snap", {CustomInference{.label = "plugin"}}, Shape::Diamond, kMarkerRing, kMarkerMagenta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& items = Draw(PointAt(kPosition, c.inferences));
    // No From Point in these lists, so there is no guide and the marker starts at item 0.
    ASSERT_EQ(items.size(), 2u);
    ExpectMarker(items, 0, c.shape, Projected(kPosition), c.ring, c.fill);
  }
}

TEST_F(InferenceMarkersTest, AFixedPointDrawsTheGreenDiscAlone) {
  // On an unfixed point this list would give a guide, a reference marker and a blue diamond. None
  // of them may appear once the point is fixed.
  const std::vector<Inference> inferences = {From(InferenceKind::RedAxis), OnFaceInference{.path = RootPath()}};
  const auto& items = Draw(PointAt(kPosition, inferences, true));
  ASSERT_EQ(items.size(), 2u);
  ExpectMarker(items, 0, Shape::Disc, Projected(kPosition), kMarkerRing, kMarkerGreen);

  EXPECT_TRUE(Draw(PointAt(kBehindEye, inferences, true)).empty()) << "no guide line even when hidden";
}

TEST_F(InferenceMarkersTest, NothingProjectsWithoutAViewSize) {
  view_.SetSize({0, 0}, {0, 0}, 1.0f);
  const auto& items = Draw(PointAt(kPosition, {From(InferenceKind::BlueAxis), EndpointInference{.path = RootPath()}}));
  // The guide line is world-space and still added; no marker has a place on the screen.
  ASSERT_EQ(items.size(), 1u);
  ExpectGuide(items, kPosition, kMarkerAxisBlue);
}

}  // namespace
}  // namespace viewport::detail
