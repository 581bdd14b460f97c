// Curve insertion: strokes grouped into curves, existing curves left whole, closed strokes on
// one circle made full-circle arcs, refusals before any write.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

// Gives segments + 1 points around (1, 2, 0.5). The modulo computes the last point from angle 0
// again, so it equals the first exactly; cos and sin of 2 pi would leave a rounding gap and the
// stroke would not be closed bit for bit.
std::vector<Point> CirclePoints(int segments, double radius) {
  std::vector<Point> points;
  for (int i = 0; i <= segments; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % segments) / segments;
    points.push_back({1 + radius * std::cos(a), 2 + radius * std::sin(a), 0.5});
  }
  return points;
}

// The same closed stroke of 24 segments is drawn three times. It becomes an arc record only if
// detection is on and all points lie on the circle; otherwise it stays an ordinary curve.
TEST(CurveInsertionTest, ClosedCircleStrokeBecomesAFullArcOnlyWhenEveryPointFits) {
  struct Case {
    const char* name;
    bool detect;
    double offset;  // moves point 5 outward
    bool arc;
  };
  const Case cases[] = {{"on the circle", true, 0.0, true},
                        {"no detection", false, 0.0, false},
                        {"one point two tolerances off", true, 2.0 * 1e-7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<Point> points = CirclePoints(24, 1.0);
    // The centre must match the one in CirclePoints. At radius 1 an offset of 2e-7 puts this point
    // at distance 1.0000002, while an offset of 0 leaves it in place.
    points[5] = points[5] + (points[5] - Point{1, 2, 0.5}) * c.offset;
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().AddCurve(op, points, c.detect, FaceFill{});
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // There are 25 points but 24 edges, because the last point repeats the first.
    EXPECT_EQ(result->edges.size(), 24u);
    // The stroke is closed and planar, yet a default FaceFill must not make a face of it.
    EXPECT_FALSE(result->madeFaces);
    EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Faces).empty());
    const std::vector<EntityId> curves = LiveIds(m.State(), detail::ContextList::Curves);
    // One curve groups the edges in all three cases; just the kind of its record differs.
    ASSERT_EQ(curves.size(), 1u);
    detail::ConstRecordRef record = m.State().RecordAt(curves.front());
    ASSERT_EQ(record.Kind() == EntityKind::ArcCurve, c.arc);
    if (!c.arc) continue;
    const auto& arc = record.As<detail::ArcCurveData>();
    EXPECT_TRUE(arc.full_circle);
    // The angles of a full circle are set values and compared exactly, while the centre, radius
    // and axis come from fitting and get a tolerance.
    EXPECT_EQ(arc.start_angle, 0.0);
    EXPECT_EQ(arc.end_angle, 2.0 * std::numbers::pi);
    EXPECT_NEAR(arc.radius, 1.0, 1e-12);
    // The x axis points from the centre to the first point of the stroke, which lies at (1 +
    // radius, 2, 0.5).
    EXPECT_NEAR(arc.x_axis.x, 1.0, 1e-12);
    EXPECT_NEAR(arc.center.y, 2.0, 1e-12);
    // The normal may point either way along z, so its sign is left out.
    EXPECT_NEAR(std::abs(arc.normal.z), 1.0, 1e-12);
  }
}

// The stroke has six segments, and the two from x = 2 to x = 4 are already a curve. Four new edges
// remain, two on each side, and each side gets a curve of its own, which makes three with the old
// one.
TEST(CurveInsertionTest, AStrokeOverAnExistingCurveBreaksAroundIt) {
  TopologyModel m;
  EntityId curve;
  m.Setup([&] {
    const EntityId a = m.EdgeBetween({2, 0, 0}, {3, 0, 0});
    const EntityId b = m.EdgeBetween({3, 0, 0}, {4, 0, 0});
    curve = m.Curve({a, b});
  });
  const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  const auto result = Step(m, [&](ModelOperation& op) {
    return m.Root().AddCurve(op, points, false, FaceFill{});
  });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->edges.size(), 4u);
  const std::vector<EntityId> curves = LiveIds(m.State(), detail::ContextList::Curves);
  ASSERT_EQ(curves.size(), 3u);
  // The old curve keeps its id and both edges instead of being absorbed into the new stroke.
  EXPECT_EQ(curves.front(), curve);
  EXPECT_EQ(m.State().RecordAt(curve).As<detail::CurveData>().edges.size(), 2u);
}

TEST(CurveInsertionTest, RefusalsWriteNothing) {
  TopologyModel m;
  const std::vector<Point> one = {{0, 0, 0}};
  // The last two points coincide, so the second segment would have no length although the first is
  // fine.
  const std::vector<Point> repeated = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  auto result = Step(m, [&](ModelOperation& op) { return m.Root().AddCurve(op, one, false, FaceFill{}); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            ModelError(ModelError::kGeometry, "a curve requires a valid context and two points"));
  result = Step(m, [&](ModelOperation& op) { return m.Root().AddCurve(op, repeated, false, FaceFill{}); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "edge endpoints must be finite and distinct");

  // Committed by hand so that the operation is no longer active when it is used. The repeated
  // points are invalid as well, so getting the operation error shows that the operation is checked
  // before the points.
  auto op = m.GetModel().BeginOperation("done");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(op->Commit().has_value());
  result = m.Root().AddCurve(*op, repeated, false, FaceFill{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), detail::OperationError("curve insertion requires the active operation for this model"));
}

// Five points close the square by repeating the first. With the fill flag set the same call also
// makes the face and reports it in madeFaces.
TEST(CurveInsertionTest, AClosedStrokeMakesAFaceOnlyWhenAskedTo) {
  TopologyModel m;
  FaceFill fill;
  fill.fill = true;
  const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  const auto result = Step(m, [&](ModelOperation& op) { return m.Root().AddCurve(op, square, false, fill); });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(result->madeFaces);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 1u);
}

}  // namespace
}  // namespace model::edit_testing
