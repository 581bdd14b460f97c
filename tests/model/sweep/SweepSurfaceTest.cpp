// The swept surface on its own: the order of its faces, mitred sections, rings and bands, and
// every path, bend and twist refusal in the order the checks run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/sweep/SweepSurface.h"
#include "model/support/SweepSupport.h"

namespace model::sweep_testing {
namespace {

using detail::BuildSweepSurface;
using detail::PolygonSet;
using topology_testing::P;
using topology_testing::TopologyModel;

// Unit axes, so a dot product with one of them reads off a single component of a normal.
const Vector kX{1, 0, 0};
const Vector kY{0, 1, 0};
const Vector kZ{0, 0, 1};
// Spoils one coordinate in the refusal table, where the order of the path checks is tested.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A model holding one face over `loops`.
struct OneFace {
  // Owns the face, so a handle from Handle() can be swept only while this object lives.
  TopologyModel m;
  EntityId id;

  explicit OneFace(const Loops& loops) {
    m.Setup([&] { id = m.Face(loops); });
  }
  Face Handle() { return FaceOf(m, id); }
};

// The corners run counter-clockwise seen from +x, so the face looks along +x, the direction in
// which most paths here leave.
Loop YzSquare(double half, double x = 0.0) {
  return {P(x, -half, -half), P(x, half, -half), P(x, half, half), P(x, -half, half)};
}

// Only the outer loop counts. value() throws when the loop has no normal, so a degenerate polygon
// fails the test instead of passing as a zero vector.
Vector UnitNormal(const PolygonSet& polygons) { return detail::NewellNormal(polygons.front()).value(); }

TEST(SweepSurface, PrismIsStartCapSidesAndEndCapInOrder) {
  OneFace face({YzSquare(0.5)});
  const auto surface = BuildSweepSurface(face.Handle(), Loop{P(0, 0, 0), P(2, 0, 0)}, false);
  ASSERT_TRUE(surface.has_value()) << surface.error().message;
  const std::vector<PolygonSet>& polygons = surface->polygons;
  ASSERT_EQ(polygons.size(), 6u);
  EXPECT_FALSE(surface->endCapIndex.has_value());
  // Both caps look out of the solid: the start cap against the path and the end cap along it.
  EXPECT_NEAR(cgmath::Dot(UnitNormal(polygons.front()), kX), -1.0, 1e-15);
  EXPECT_NEAR(cgmath::Dot(UnitNormal(polygons.back()), kX), 1.0, 1e-15);
  // Indices 1 to 4 are the sides; the caps at 0 and 5 are skipped.
  for (std::size_t i = 1; i + 1 < polygons.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(polygons[i].size(), 1u);
    EXPECT_EQ(polygons[i][0].size(), 4u);
    // Side faces face away from the path.
    const Point centre = cgmath::Midpoint(polygons[i][0][0], polygons[i][0][2]);
    // The path is the x axis, so taking away the centre's own projection leaves the outward
    // direction. For the side at y = 0.5 the centre is (1, 0.5, 0) and the difference is (0, 0.5,
    // 0).
    EXPECT_GT(cgmath::Dot(UnitNormal(polygons[i]), centre - P(centre.x, 0, 0)), 0.0);
  }
  for (const Point& p : polygons.back()[0]) EXPECT_EQ(p.x, 2.0);
}

// Reversing the loop turns its normal from +x to -x while the path still leaves along +x. The
// result must not depend on that for an unattached profile. The path bends in two different
// planes, so the mitred sections are compared as well as the caps.
TEST(SweepSurface, FreeProfileFacingBackSweepsLikeItsReverse) {
  Loop backward = YzSquare(0.25);
  std::reverse(backward.begin(), backward.end());
  OneFace forwardFace({YzSquare(0.25)});
  OneFace backwardFace({backward});
  const Loop path{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(1, 1, 1)};
  const auto a = BuildSweepSurface(forwardFace.Handle(), path, false);
  const auto b = BuildSweepSurface(backwardFace.Handle(), path, false);
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_EQ(a->polygons.size(), b->polygons.size());
  // Comparing by index also requires the faces to come in the same order.
  for (std::size_t i = 0; i < a->polygons.size(); ++i) {
    EXPECT_TRUE(SameLoops(a->polygons[i], b->polygons[i], 1e-15)) << i;
  }
}

// The profile lies at x = -4 and the path starts at x = 0. An unattached profile is moved to the
// start plane, so no face spans the gap; an attached one gets a band instead.
TEST(SweepSurface, ProfileAwayFromThePathIsProjectedOntoTheStartPlane) {
  OneFace face({YzSquare(0.25, -4.0)});
  const auto surface = BuildSweepSurface(face.Handle(), Loop{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, false);
  ASSERT_TRUE(surface.has_value());
  for (const Point& p : surface->polygons.front()[0]) EXPECT_EQ(p.x, 0.0);
  // The end cap lies in the plane through the last point across the last segment.
  for (const Point& p : surface->polygons.back()[0]) EXPECT_NEAR(p.y, 1.0, 1e-15);
  // Two segments: start cap, 2 × 4 sides, end cap.
  EXPECT_EQ(surface->polygons.size(), 10u);
}

TEST(SweepSurface, ClosedSquarePathMakesARingWithoutCaps) {
  OneFace face({YzSquare(0.1)});
  // Repeating the first point at the end is what makes a path closed.
  const Loop path{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(0, 0, 0)};
  const auto surface = BuildSweepSurface(face.Handle(), path, false);
  ASSERT_TRUE(surface.has_value()) << surface.error().message;
  // Four segments times four profile edges give 16 sides, and nothing is added for caps.
  EXPECT_EQ(surface->polygons.size(), 16u);
  EXPECT_FALSE(surface->endCapIndex.has_value());
  // The first ring section lies in the bisector plane at the first point: x = y there.
  const Point& corner = surface->polygons.front()[0][0];
  EXPECT_NEAR(corner.x - corner.y, 0.0, 1e-15);
  // The profile's first corner has y = -0.1. Its place in the plane x = y is therefore x = -0.1,
  // on the outer side of the ring's corner.
  EXPECT_NEAR(corner.x, -0.1, 1e-15);
}

TEST(SweepSurface, RevolveKeepsAxisVerticesAndMakesTrianglesThere) {
  // The edge from (0, 0, 0.5) back to (0, 0, 0) lies on the z axis, about which the ring turns, so
  // its two ends must not move from section to section.
  OneFace face({{P(0, 0, 0), P(0.4, 0, 0), P(0.4, 0, 0.5), P(0, 0, 0.5)}});
  Loop ring = RegularPolygon(P(0, 0, 0), 0.3, 8, kX, kY);
  ring.push_back(ring.front());
  const auto surface = BuildSweepSurface(face.Handle(), ring, false);
  ASSERT_TRUE(surface.has_value()) << surface.error().message;
  // Per segment: the outer wall, the top and bottom triangles; the axis edge makes nothing.
  ASSERT_EQ(surface->polygons.size(), 8u * 3u);
  // Every section holds the axis vertices exactly where the first section put them.
  std::set<std::tuple<double, double, double>> axisPoints;
  std::size_t triangles = 0;
  for (const PolygonSet& polygons : surface->polygons) {
    if (polygons[0].size() == 3) ++triangles;
    for (const Point& p : polygons[0]) {
      // The tolerance gathers every point near the axis, while the set compares coordinates
      // exactly. A vertex that drifted by rounding between sections would be stored as an extra
      // entry and raise the count above two.
      if (std::abs(p.x) < 1e-12 && std::abs(p.y) < 1e-12) axisPoints.emplace(p.x, p.y, p.z);
    }
  }
  // The top and bottom edges each have one end on the axis, so their quads shrink to triangles: 2
  // in each of 8 segments.
  EXPECT_EQ(triangles, 16u);
  EXPECT_EQ(axisPoints.size(), 2u);
}

TEST(SweepSurface, AttachedProfileIsJoinedByABandAndMarksItsEndCap) {
  TopologyModel m;
  EntityId top, other;
  m.Setup([&] {
    top = m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}});
    other = m.Face({{P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(1, 0, 1)}});
  });
  // Leaving along the normal from a point above: a band of four faces reaches the first section.
  const auto above = BuildSweepSurface(FaceOf(m, top), Loop{P(0.5, 0.5, 1.5), P(0.5, 0.5, 2)}, true);
  ASSERT_TRUE(above.has_value()) << above.error().message;
  // Four band faces, four sides and the end cap. An attached profile gets no start cap, because
  // the shell it belongs to continues there.
  EXPECT_EQ(above->polygons.size(), 4u + 4u + 1u);
  EXPECT_FALSE(above->endCapIndex.has_value());
  // Leaving against the normal from the profile's own plane: no band, and the end cap is marked.
  const auto inward = BuildSweepSurface(FaceOf(m, top), Loop{P(0.5, 0.5, 1), P(0.5, 0.5, 0.5)}, true);
  ASSERT_TRUE(inward.has_value()) << inward.error().message;
  ASSERT_EQ(inward->polygons.size(), 5u);
  // The cap follows the four sides, so its index is 4. The outward sweep above leaves the index
  // empty although it too ends in a cap.
  EXPECT_EQ(inward->endCapIndex, std::optional<std::size_t>(4));
  // The attached profile keeps its orientation: the end cap still faces up.
  EXPECT_NEAR(cgmath::Dot(UnitNormal(inward->polygons.back()), kZ), 1.0, 1e-15);
}

// The limit is checked against points times points, not against the faces really made. With 50
// profile points, 2,000 path points give exactly 100,000 and pass, though only 50 × 1,999 = 99,950
// sides arise. With 2,001 points the product is 100,050 and the sweep is refused, though it would
// make just 100,000 sides.
TEST(SweepSurface, SideFaceLimitCountsProfilePointsTimesPathPoints) {
  OneFace face({RegularPolygon(P(0, 0, 0), 0.1, 50, kY, kZ)});
  for (const std::size_t points : {std::size_t{2000}, std::size_t{2001}}) {
    SCOPED_TRACE(points);
    Loop path;
    for (std::size_t i = 0; i < points; ++i) path.push_back(P(0.001 * static_cast<double>(i), 0, 0));
    const auto surface = BuildSweepSurface(face.Handle(), path, false);
    if (points == 2000) {
      ASSERT_TRUE(surface.has_value()) << surface.error().message;
      EXPECT_EQ(surface->polygons.size(), 2u + 50u * 1999u);
    } else {
      ASSERT_FALSE(surface.has_value());
      EXPECT_EQ(surface.error().message, "This sweep exceeds the 100,000 side-face limit.");
    }
  }
}

TEST(SweepSurface, RefusalsComeInTheOrderOfTheChecks) {
  struct Case {
    const char* name;
    Loop path;
    std::string message;
    // Cases that need a profile too small to trip the bend check override this one.
    Loop profile = YzSquare(0.1);
  };
  // Several paths break more than one rule, which fixes the order. The first is also a closed path
  // of two segments, yet the coordinate is reported. The second has a bad third point, yet the
  // zero-length first segment is reported, so points are checked one after another. In the bend
  // case the inner corner at y = 0.1 would be mitred to x = 0.05 - 0.1 = -0.05, behind the start.
  const Case kCases[] = {
      {"second point not finite", {P(0, 0, 0), P(kNaN, 0, 0), P(0, 0, 0)}, "Path coordinates must be finite."},
      {"second point repeats the first", {P(0, 0, 0), P(0, 0, 0), P(kNaN, 0, 0)},
       "Path contains a zero-length segment."},
      {"segment just under 1e-8", {P(0, 0, 0), P(0.99e-8, 0, 0)}, "Path contains a zero-length segment."},
      {"first segment in the profile's plane", {P(0, 0, 0), P(0, 1, 1)},
       "The starting path edge is parallel to the profile plane."},
      {"closed path of two segments", {P(0, 0, 0), P(1, 0, 0), P(0, 0, 0)},
       "A closed path needs at least three segments."},
      {"open path turning back", {P(0, 0, 0), P(1, 0, 0), P(0.5, 0, 0)}, "Path reverses direction."},
      {"closed path turning back at its seam",
       {P(0, 0, 0), P(1, 1, 0), P(1, 2, 0), P(0.5, 0.5, 0), P(0, 0, 0)}, "Path reverses direction.", YzSquare(0.01)},
      {"profile wider than the bend", {P(0, 0, 0), P(0.05, 0, 0), P(0.05, 1, 0)},
       "Profile crosses the inside of this bend or the rotation axis."},
      {"closed path leaving its plane",
       {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0.3), P(0, 1, 1), P(0, 0, 0)}, "This closed path twists the profile.",
       YzSquare(0.01)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OneFace face({c.profile});
    const auto surface = BuildSweepSurface(face.Handle(), c.path, false);
    ASSERT_FALSE(surface.has_value());
    EXPECT_EQ(surface.error().message, c.message);
    EXPECT_EQ(surface.error().code, ModelErrorCode::kGeometry);
    EXPECT_TRUE(surface.error().entities.empty());
  }
}

TEST(SweepSurface, SideFacesDropCoincidentCornersAndRefuseFolds) {
  struct Case {
    const char* name;
    Loop a;
    Loop b;
    // Read only when no message is expected; a refused case is judged by its message alone.
    std::size_t faces;
    std::string message;
  };
  const Loop square{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)};
  const auto shifted = [&](double dz) {
    Loop moved = square;
    for (Point& p : moved) p.z += dz;
    return moved;
  };
  // Corners are paired by index. When one corner stays in place, the two quads that meet there
  // become triangles and still count, giving four faces. When all corners lie within 1e-8, every
  // quad vanishes, which is a success with no faces and not a refusal.
  const Case kCases[] = {
      {"a band", square, shifted(1.0), 4, ""},
      {"sections closer than 1e-8", square, shifted(0.9e-8), 0, ""},
      {"one corner kept in place", square, {P(0, 0, 0), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}, 4, ""},
      // The quad from (0,0,0), (1,0,0) to (0,1,0), (1,1,0) crosses itself: no area, not a line.
      {"crossed corners", square, {P(1, 1, 0), P(0, 1, 0), P(0, 2, 0), P(1, 2, 0)}, 0,
       "Sweep would produce a folded side face."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<PolygonSet> polygons;
    const auto result = detail::CheckSweepSideFaces(polygons, PolygonSet{c.a}, PolygonSet{c.b});
    if (c.message.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(polygons.size(), c.faces);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(SweepSurface, ValidationSpeaksOfTheSweep) {
  const auto degenerate = detail::ValidateSweepPolygons(PolygonSet{{P(0, 0, 0), P(1, 0, 0)}});
  ASSERT_FALSE(degenerate.has_value());
  EXPECT_EQ(degenerate.error().message, "Sweep produces a degenerate polygon");
  // The edges (0,0)-(2,2) and (2,0)-(0,1) cross at (2/3, 2/3). The signed area is -1, not zero, so
  // the loop passes as a polygon with area and is refused for the crossing.
  const auto crossing =
      detail::ValidateSweepPolygons(PolygonSet{{P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 1, 0)}});
  ASSERT_FALSE(crossing.has_value());
  EXPECT_EQ(crossing.error().message, "Sweep produces intersecting polygon boundaries");
  EXPECT_TRUE(detail::ValidateSweepPolygons(PolygonSet{{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}}).has_value());
}

}  // namespace
}  // namespace model::sweep_testing
