// The planar boundary offset: shapes of mitred and cleaned offsets, concentric arcs and the
// curve identifiers they carry, open chains, every refusal, and areas against python3-shapely.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/PlanarOffset.h"
#include "model/support/SweepSupport.h"

namespace model::sweep_testing {
namespace {

using topology_testing::P;

// The default normal of the tests below. Seen from +z, a counter-clockwise loop is an outline, so
// a positive distance moves its sides away from the interior.
const Vector kUp{0, 0, 1};

// `curves` is either empty, for a loop that carries no identifiers, or holds one entry per
// segment. A closed loop has as many segments as points, entry i naming the segment from point i
// to the next, and the last entry naming the one back to the start.
Contour Closed(Loop points, std::vector<std::uint64_t> curves = {}) {
  return Contour{std::move(points), true, std::move(curves)};
}

// Here no segment leads back to the start, so n points take n - 1 curve entries.
Contour Open(Loop points, std::vector<std::uint64_t> curves = {}) {
  return Contour{std::move(points), false, std::move(curves)};
}

// Counter-clockwise about +z as long as x0 < x1 and y0 < y1, which makes it an outline. Pass it
// through Reversed to get a hole.
Loop Rectangle(double x0, double y0, double x1, double y1) {
  return {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)};
}

// Turns an outline into a hole, since orientation is what tells the two apart here. The copy
// leaves shared constants and the caller's loop as they were.
Loop Reversed(Loop loop) {
  std::reverse(loop.begin(), loop.end());
  return loop;
}

// `normal` is taken by value because OffsetPlanarBoundary writes the normalised vector back into
// its argument. The copy keeps kUp constant, and a test that wants to see the written value has to
// call OffsetPlanarBoundary directly.
std::expected<std::vector<Contour>, ModelError> Offset(const std::vector<Contour>& boundary, double distance,
                                                       bool allowOverlaps = false, Vector normal = kUp) {
  return OffsetPlanarBoundary(boundary, normal, distance, allowOverlaps);
}

// Shoelace area in the xy plane, positive counter-clockwise about +z.
double SignedArea(const Loop& loop) {
  double twice = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % loop.size()];
    // Each side adds twice the signed area of its triangle with the origin; the modulo above
    // closes the loop. For kSquare the four terms are 0, 4, 4 and 0, so `twice` is 8 and the area
    // 4.
    twice += a.x * b.y - b.x * a.y;
  }
  return 0.5 * twice;
}

// The net area comes from a plain sum because holes run clockwise and count as negative. A result
// whose hole had the wrong orientation would therefore show up as too large an area.
double RegionArea(const std::vector<Contour>& contours) {
  double area = 0.0;
  for (const Contour& c : contours) area += SignedArea(c.points);
  return area;
}

// The contour among `contours` that has the shape of `expected`.
bool HasContour(const std::vector<Contour>& contours, const Loop& expected, double tolerance = 1e-9) {
  // Searches the whole list so that tests with several contours don't depend on the order in which
  // outline and holes are returned.
  return std::any_of(contours.begin(), contours.end(),
                     [&](const Contour& c) { return SameLoop(c.points, expected, tolerance); });
}

// With sides of 2, opposite sides meet when each moves inward by 1, which is the limit the
// collapse cases probe.
const Loop kSquare = Rectangle(0, 0, 2, 2);
// Its one inner corner is at (1, 1); the other five are convex.
const Loop kL{P(0, 0), P(2, 0), P(2, 1), P(1, 1), P(1, 2), P(0, 2)};
// A U whose 1 m slot closes when the arms grow by more than 0.5 m.
const Loop kU{P(0, 0), P(3, 0), P(3, 2), P(2, 2), P(2, 1), P(1, 1), P(1, 2), P(0, 2)};

// Each side moves by the distance, so the width changes by twice as much: 2 becomes 3 for 0.5 and
// 1 for -0.5. The step of -0.999 leaves a square of side 0.002, which must survive as a region
// just short of collapse.
TEST(PlanarOffset, SquaresGrowAndShrinkWithMitredCorners) {
  struct Case {
    const char* name;
    double distance;
    Loop expected;
  };
  const Case kCases[] = {
      {"outward 0.5", 0.5, Rectangle(-0.5, -0.5, 2.5, 2.5)},
      {"inward 0.5", -0.5, Rectangle(0.5, 0.5, 1.5, 1.5)},
      {"inward 0.999", -0.999, Rectangle(0.999, 0.999, 1.001, 1.001)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = Offset({Closed(kSquare)}, c.distance);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    EXPECT_TRUE(result->front().closed);
    // No curves went in, so none may be made up on the way out.
    EXPECT_TRUE(result->front().curves.empty());
    EXPECT_TRUE(SameLoop(result->front().points, c.expected)) << c.name;
  }
  // At -1.0 the square shrinks to a point, and at -1.5 its sides have passed each other. Both must
  // be reported as a collapse and not returned as an empty or inverted loop.
  for (const double distance : {-1.0, -1.5}) {
    const auto collapsed = Offset({Closed(kSquare)}, distance);
    ASSERT_FALSE(collapsed.has_value());
    EXPECT_EQ(collapsed.error().message, "The offset collapses this boundary. Use a smaller distance.");
  }
}

// One positive distance moves the outline outward and the hole's sides into the hole, since both
// move away from the material. The hole is 2 wide, so it is down to 1 at a distance of 0.5 and
// gone once the distance passes 1.
TEST(PlanarOffset, HolesShrinkWhenTheOutlineGrowsAndVanishPastTheirSize) {
  const std::vector<Contour> face{Closed(Rectangle(0, 0, 4, 4)), Closed(Reversed(Rectangle(1, 1, 3, 3)))};
  const auto grown = Offset(face, 0.5);
  ASSERT_TRUE(grown.has_value()) << grown.error().message;
  ASSERT_EQ(grown->size(), 2u);
  EXPECT_TRUE(HasContour(*grown, Rectangle(-0.5, -0.5, 4.5, 4.5)));
  EXPECT_TRUE(HasContour(*grown, Reversed(Rectangle(1.5, 1.5, 2.5, 2.5))));
  // The outline is now 5 by 5 and the hole 1 by 1.
  EXPECT_NEAR(RegionArea(*grown), 25.0 - 1.0, 1e-12);

  // At 1.2 the hole's sides have crossed over by 0.2 each. The contour must be dropped altogether;
  // if the inverted loop were kept, the result would have two contours.
  const auto past = Offset(face, 1.2);
  ASSERT_TRUE(past.has_value()) << past.error().message;
  ASSERT_EQ(past->size(), 1u);
  EXPECT_TRUE(SameLoop(past->front().points, Rectangle(-1.2, -1.2, 5.2, 5.2)));
}

TEST(PlanarOffset, InnerCornersAreCleanUnlessOverlapsAreAllowed) {
  // The L's inner corner is the meeting point of its two offset sides either way.
  const Loop grownL{P(-0.25, -0.25), P(2.25, -0.25), P(2.25, 1.25), P(1.25, 1.25), P(1.25, 2.25), P(-0.25, 2.25)};
  // At 0.25 the grown L doesn't touch itself, so cleaning has nothing to remove and both settings
  // must give the same six corners.
  for (const bool overlaps : {false, true}) {
    SCOPED_TRACE(overlaps);
    const auto result = Offset({Closed(kL)}, 0.25, overlaps);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    EXPECT_TRUE(SameLoop(result->front().points, grownL));
  }
  // The U's slot: closed over without overlaps, every corner mitred (the loop crossing itself) with.
  const auto cleaned = Offset({Closed(kU)}, 0.75);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message;
  // The slot spans x from 1 to 2, and its two walls move towards each other by 0.75 each, 1.5 in
  // all against a width of 1. The walls overlap over the slot's full height, so the union is a
  // plain rectangle.
  ASSERT_EQ(cleaned->size(), 1u);
  EXPECT_TRUE(SameLoop(cleaned->front().points, Rectangle(-0.75, -0.75, 3.75, 2.75)));
  const auto mitred = Offset({Closed(kU)}, 0.75, true);
  ASSERT_TRUE(mitred.has_value()) << mitred.error().message;
  ASSERT_EQ(mitred->size(), 1u);
  // Compared exactly, so the start point and the order must also match the input corner for
  // corner. The slot's floor corners have changed places: (2, 1) went to (1.25, 1.75) and (1, 1)
  // to (1.75, 1.75), which is why the loop crosses itself. Quarter steps have exact binary values,
  // so no tolerance is needed.
  EXPECT_EQ(mitred->front().points,
            (Loop{P(-0.75, -0.75), P(3.75, -0.75), P(3.75, 2.75), P(1.25, 2.75), P(1.25, 1.75), P(1.75, 1.75),
                  P(1.75, 2.75), P(-0.75, 2.75)}));
}

// A half disc of radius 1 about the origin: 12 arc segments of curve 7, then the diameter.
Contour HalfDisc(std::uint64_t diameterCurve) {
  Loop points;
  std::vector<std::uint64_t> curves;
  // The bound is inclusive: 12 segments of 15 degrees need 13 points, from (1, 0) round to (-1,
  // 0).
  for (int i = 0; i <= 12; ++i) {
    const double a = std::numbers::pi * i / 12.0;
    points.push_back(P(std::cos(a), std::sin(a)));
    // An entry names the segment that starts at its point. Points 0 to 11 start arc segments;
    // point 12 starts the closing segment back to (1, 0), which is the diameter.
    curves.push_back(i < 12 ? 7 : diameterCurve);
  }
  return Closed(points, curves);
}

// Points inside a run of one curve must move along the radius of that curve, to 1.1. Mitring along
// the normals of the 15 degree chords would put them at 1 + 0.1 / cos(7.5°), about 1.10086, well
// outside the tolerance of 1e-8. Running with kNoCurve as well checks that a segment without a
// curve stays without one beside segments that have one.
TEST(PlanarOffset, ArcsStayConcentricAndSegmentsKeepTheirCurves) {
  for (const std::uint64_t diameter : {std::uint64_t{3}, kNoCurve}) {
    SCOPED_TRACE(diameter);
    const auto result = Offset({HalfDisc(diameter)}, 0.1);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    const Contour& c = result->front();
    ASSERT_EQ(c.points.size(), 13u);
    ASSERT_EQ(c.curves.size(), 13u);
    std::size_t onArc = 0;
    std::size_t arcSegments = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const Point& p = c.points[i];
      const Point& q = c.points[(i + 1) % c.points.size()];
      // The diameter lies on y = 0 with the half disc above it, so growing by 0.1 takes it to y =
      // -0.1. That height tells its two corners from the points on the arc.
      if (std::abs(p.y + 0.1) < 1e-12) {
        EXPECT_NEAR(std::abs(p.x), 1.1, 1e-12);  // the mitred corners at the diameter's ends
      } else {
        EXPECT_NEAR(cgmath::Distance(p, P(0, 0)), 1.1, 1e-8);
        ++onArc;
      }
      // Both ends have to be at that height. The first and last arc segments each have one end
      // there, and testing a single end would count them as the diameter.
      const bool alongDiameter = std::abs(p.y + 0.1) < 1e-12 && std::abs(q.y + 0.1) < 1e-12;
      EXPECT_EQ(c.curves[i], alongDiameter ? diameter : 7u) << i;
      if (!alongDiameter) ++arcSegments;
    }
    // Of the 13 points, the two at the diameter's ends are mitred corners, which leaves 11. Of the
    // 13 segments, all but the diameter belong to the arc.
    EXPECT_EQ(onArc, 11u);
    EXPECT_EQ(arcSegments, 12u);
  }
}

// A curve of radius 1 moved inward by 1 has no radius left to place points on. Overlaps are
// allowed so that the loop, which has passed through the centre, is returned instead of being
// cleaned away.
TEST(PlanarOffset, ArcShrunkByItsRadiusFallsBackToSegmentNormals) {
  Loop circle = RegularPolygon(P(0, 0), 1.0, 12, Vector{1, 0, 0}, Vector{0, 1, 0});
  const auto result = Offset({Closed(circle, std::vector<std::uint64_t>(12, 5))}, -1.0, true);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Mitred along the sides' normals each corner moves by 1 / cos(15°), past the centre.
  const double radius = 1.0 / std::cos(std::numbers::pi / 12.0) - 1.0;
  ASSERT_EQ(result->front().points.size(), 12u);
  for (const Point& p : result->front().points) EXPECT_NEAR(cgmath::Distance(p, P(0, 0)), radius, 1e-12);
  // A smaller inward step keeps to the radius.
  const auto shrunk = Offset({Closed(circle, std::vector<std::uint64_t>(12, 5))}, -0.4, true);
  ASSERT_TRUE(shrunk.has_value());
  // The radial rule gives 1 - 0.4 = 0.6, whereas mitring by side normals would give about 0.586,
  // so this tells the two rules apart.
  for (const Point& p : shrunk->front().points) EXPECT_NEAR(cgmath::Distance(p, P(0, 0)), 0.6, 1e-12);
}

// With +z as normal, a negative distance moves an open chain to the left of its direction of
// travel. Inner corners are mitred, while the two ends have no neighbour to meet and move straight
// along the normal of their own segment: (2, 2) goes to (1.5, 2).
TEST(PlanarOffset, OpenChainsMitreAndCutOutTheirSelfCrossings) {
  const auto corner = Offset({Open({P(0, 0), P(2, 0), P(2, 2)}, {1, 2})}, -0.5);
  ASSERT_TRUE(corner.has_value()) << corner.error().message;
  ASSERT_EQ(corner->size(), 1u);
  EXPECT_FALSE(corner->front().closed);
  EXPECT_EQ(corner->front().points, (Loop{P(0, 0.5), P(1.5, 0.5), P(1.5, 2)}));
  EXPECT_EQ(corner->front().curves, (std::vector<std::uint64_t>{1, 2}));

  // A hook whose inside offset crosses its first stretch: the loop between is cut out.
  const Contour hook = Open({P(0, 0), P(3, 0), P(3, 1), P(2, 1), P(2, 0.2)}, {1, 2, 3, 4});
  const auto cut = Offset({hook}, -0.4);
  ASSERT_TRUE(cut.has_value()) << cut.error().message;
  ASSERT_EQ(cut->size(), 1u);
  // The moved sides lie on y = 0.4, x = 2.6, y = 0.6 and x = 2.4. The last one runs down from
  // (2.4, 0.6) to (2.4, 0.2) and crosses the first at (2.4, 0.4), which becomes the new corner
  // between them.
  const Loop& points = cut->front().points;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(cgmath::Distance(points[0], P(0, 0.4)), 0.0, 1e-12);
  EXPECT_NEAR(cgmath::Distance(points[1], P(2.4, 0.4)), 0.0, 1e-12);
  EXPECT_NEAR(cgmath::Distance(points[2], P(2.4, 0.2)), 0.0, 1e-12);
  // The identifiers have to be cut along with the points: segments 2 and 3 formed the loop that
  // was removed, so 1 is now followed directly by 4.
  EXPECT_EQ(cut->front().curves, (std::vector<std::uint64_t>{1, 4}));
  // With overlaps allowed the loop stays.
  const auto kept = Offset({hook}, -0.4, true);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->front().points.size(), 5u);
}

// u and v are perpendicular unit vectors, and the normal is built from their cross product, so a
// loop that is counter-clockwise in (u, v) is an outline about it. The factor 3 makes its length
// wrong on purpose: the distance must still be measured in true length, giving sides at -0.5 and
// 2.5.
TEST(PlanarOffset, WorksInAnyPlaneAndNormalisesTheNormal) {
  const Vector u = cgmath::Normalized(Vector{1, -1, 0}).value();
  const Vector v = cgmath::Normalized(Vector{1, 1, -2}).value();
  Vector normal = cgmath::Cross(u, v) * 3.0;
  const Point origin = P(10, -4, 7);
  Loop square;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}}) {
    square.push_back(origin + u * x + v * y);
  }
  const auto result = OffsetPlanarBoundary({Closed(square)}, normal, 0.5, false);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The caller's vector itself has been scaled to unit length, which is why the call above
  // bypasses the Offset helper.
  EXPECT_NEAR(cgmath::Length(normal), 1.0, 1e-15);
  Loop expected;
  for (const auto& [x, y] : {std::pair{-0.5, -0.5}, {2.5, -0.5}, {2.5, 2.5}, {-0.5, 2.5}}) {
    expected.push_back(origin + u * x + v * y);
  }
  ASSERT_EQ(result->size(), 1u);
  EXPECT_TRUE(SameLoop(result->front().points, expected, 2e-8));
}

// A side of length 1e-10 counts as having no direction, so no mitre can be worked out for it. Open
// chains and offsets with overlaps allowed must report this. A closed boundary that is to be
// cleaned has a fallback that still gives the region.
TEST(PlanarOffset, ZeroLengthEdgesFailOpenChainsButClosedFacesFallBack) {
  const auto open = Offset({Open({P(0, 0), P(1, 0), P(1, 1e-10), P(1, 1)})}, 0.1);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().message, "Offset boundary contains a zero-length edge.");
  const auto allowed = Offset({Closed({P(0, 0), P(2, 0), P(2, 1e-10), P(2, 2), P(0, 2)})}, 0.5, true);
  ASSERT_FALSE(allowed.has_value());
  EXPECT_EQ(allowed.error().message, "Offset boundary contains a zero-length edge.");

  const auto closed =
      Offset({Closed({P(0, 0), P(2, 0), P(2, 1e-10), P(2, 2), P(0, 2)}, {1, 2, 3, 4, 5})}, 0.5);
  ASSERT_TRUE(closed.has_value()) << closed.error().message;
  ASSERT_EQ(closed->size(), 1u);
  EXPECT_TRUE(SameLoop(closed->front().points, Rectangle(-0.5, -0.5, 2.5, 2.5)));
  // The fallback gives up the curve identifiers: five went in, but the result carries none.
  // Callers must be ready for an empty list even when they passed a full one.
  EXPECT_TRUE(closed->front().curves.empty());

  // The second side runs back over the first, a turn of 180 degrees, where the two offset lines
  // are parallel and have no meeting point.
  const auto back = Offset({Open({P(0, 0), P(1, 0), P(0.5, 0)})}, 0.1);
  ASSERT_FALSE(back.has_value());
  EXPECT_EQ(back.error().message, "Offset cannot turn back along the same line.");
}

// Each row differs from a valid request in what its name says, so the message shows which check
// refused it. Several causes share a text: a missing contour and an unusable normal are both
// answered with the message about a nonzero distance, and a point that isn't finite counts as off
// the plane.
TEST(PlanarOffset, RefusedRequests) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::string nonzero = "Enter a nonzero offset distance for a planar boundary.";
  const std::string select = "Select at least two connected coplanar edges or a face.";
  struct Case {
    const char* name;
    std::vector<Contour> boundary;
    double distance;
    Vector normal;
    std::string message;
  };
  // Tiny values are refused like zero, as the rows with 1e-10 show. The last two rows pin the
  // length of `curves`: three entries are too few for four closed sides, and six are too many for
  // an open chain of six points, which has five.
  const Case kCases[] = {
      {"no contour", {}, 0.5, kUp, nonzero},
      {"distance 1e-10", {Closed(kSquare)}, 1e-10, kUp, nonzero},
      {"distance not finite", {Closed(kSquare)}, kNaN, kUp, nonzero},
      {"zero normal", {Closed(kSquare)}, 0.5, Vector{0, 0, 0}, nonzero},
      {"tiny normal", {Closed(kSquare)}, 0.5, Vector{0, 0, 1e-10}, nonzero},
      {"first contour empty", {Closed({})}, 0.5, kUp, "Offset boundary is empty."},
      {"closed and open", {Closed(kSquare), Open(kL)}, 0.5, kUp, select},
      {"two open chains", {Open(kL), Open(kL)}, 0.5, kUp, select},
      {"two points", {Open({P(0, 0), P(1, 0)})}, 0.5, kUp, select},
      {"a point 1e-6 off the plane", {Closed({P(0, 0), P(2, 0), P(2, 2, 1e-6), P(0, 2)})}, 0.5, kUp,
       "Offset edges must lie in one plane."},
      {"a point not finite", {Closed({P(0, 0), P(2, 0), P(kNaN, 2), P(0, 2)})}, 0.5, kUp,
       "Offset edges must lie in one plane."},
      {"distance 1001 m", {Closed(kSquare)}, 1001.0, kUp, "Offset is outside the supported coordinate range."},
      {"coordinates past 1e9", {Closed(Rectangle(0, 0, 2e9, 2))}, 0.5, kUp,
       "Offset is outside the supported coordinate range."},
      {"one curve too few", {Closed(kSquare, {1, 2, 3})}, 0.5, kUp,
       "Offset curves must name one curve per boundary segment."},
      {"open chain with a curve per point", {Open(kL, {1, 2, 3, 4, 5, 6})}, 0.5, kUp,
       "Offset curves must name one curve per boundary segment."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh modifiable copy for each row, as the function takes the normal by reference and the
    // table is const.
    Vector normal = c.normal;
    const auto result = OffsetPlanarBoundary(c.boundary, normal, c.distance, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
    // A refusal names no entities, since the input is bare points with no model behind it.
    EXPECT_TRUE(result.error().entities.empty());
  }
}

TEST(PlanarOffset, CornersTurningBackFailOpenOrOverlappingOffsetsButClosedFacesFallBack) {
  // The corner at (1, 0) turns by 1e-7 rad: its mitre would turn back along the same line.
  const Contour sliver = Closed({P(0, 0), P(1, 0), P(0, 1e-7)}, {1, 2, 3});
  const auto allowed = Offset({sliver}, 0.1, true);
  ASSERT_FALSE(allowed.has_value());
  EXPECT_EQ(allowed.error().message, "Offset cannot turn back along the same line.");
  const auto cleaned = Offset({sliver}, 0.1);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message;
  ASSERT_EQ(cleaned->size(), 1u);
  EXPECT_TRUE(cleaned->front().curves.empty());
  // Without any thickness, the sliver is a segment 1 long, and a band of 0.1 on either side of it
  // already covers 0.2. The caps at the ends must add to that, so a fallback that lost one side or
  // an end would fall below the bound.
  EXPECT_GT(SignedArea(cleaned->front().points), 0.1 * 2.0);
}

// Each input line holds a distance and then the rings, separated by bars, with points separated by
// blanks; the answer is one area per line in the same order. Numbers pass both ways as hexadecimal
// floats, so no digits are lost. Join style 2 is the mitre, and the huge limit stops sharp corners
// from being bevelled, which would give a smaller area than the offset tested here.
constexpr const char* kShapelyScript = R"PY(
import sys
from shapely.geometry import Polygon
with open(sys.argv[1]) as source, open(sys.argv[2], "w") as target:
    for line in source:
        fields = line.split("|")
        distance = float.fromhex(fields[0])
        rings = [[tuple(float.fromhex(v) for v in point.split(",")) for point in ring.split()]
                 for ring in fields[1:]]
        polygon = Polygon(rings[0], rings[1:])
        area = polygon.buffer(distance, join_style=2, mitre_limit=1e6).area
        target.write(float.hex(area) + "\n")
)PY";

// The order of `loops` matters: the script takes the first as the shell and the rest as holes, and
// RegionArea relies on the orientations.
struct ReferenceCase {
  const char* name;
  std::vector<Loop> loops;  // outline counter-clockwise, holes clockwise
  double distance;
};

std::vector<ReferenceCase> ReferenceCases() {
  const Loop arrow{P(0, 0), P(60, 0), P(60, -20), P(100, 30), P(60, 80), P(60, 60), P(0, 60)};
  // The corner at (100, 0) is about 5.7 degrees sharp. Grown by 2, its mitre reaches about 40 from
  // the corner, some 20 times the distance, so it would expose a mitre limit on either side.
  const Loop sliver{P(0, 0), P(100, 0), P(0, 10)};
  // Ten corners alternate between radius 100 and 45, so convex tips and inner corners take turns.
  // The 0.1 rad turns the sides away from the axes.
  const Loop star = [] {
    Loop points;
    for (int i = 0; i < 10; ++i) {
      const double a = std::numbers::pi * i / 5.0 + 0.1;
      const double r = i % 2 == 0 ? 100.0 : 45.0;
      points.push_back(P(r * std::cos(a), r * std::sin(a)));
    }
    return points;
  }();
  const std::vector<Loop> holed{Rectangle(0, 0, 4, 4), Reversed(Rectangle(1, 1, 3, 3))};
  // The slots are 15 and 20 wide with 15 between them. Growing the plate by 8 takes 16 off each
  // width, which closes the first and leaves the second 4 wide. Shrinking it by 8 widens both
  // slots by 8 on each side, so they overlap by 1 and merge into one hole.
  const std::vector<Loop> slotted{Rectangle(0, 0, 90, 70), Reversed(Rectangle(20, 20, 35, 50)),
                                  Reversed(Rectangle(50, 20, 70, 50))};
  return {
      {"square out", {kSquare}, 0.5},         {"square in", {kSquare}, -0.5},
      {"holed out", holed, 0.5},              {"holed past the hole", holed, 1.2},
      {"holed in", holed, -0.3},              {"L out", {kL}, 0.25},
      {"L far out", {kL}, 0.75},              {"L in", {kL}, -0.25},
      {"U slot closing", {kU}, 0.75},         {"U in", {kU}, -0.2},
      {"arrow out", {arrow}, 3.0},            {"arrow in", {arrow}, -3.0},
      {"arrow far out", {arrow}, 10.0},       {"sliver out", {sliver}, 2.0},
      {"sliver in", {sliver}, -1.0},          {"star out", {star}, 7.0},
      {"star in", {star}, -9.0},              {"slots closing", slotted, 8.0},
      {"slots merging", slotted, -8.0},
  };
}

TEST(PlanarOffset, AreasMatchShapelyMitredBuffers) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    fmt::format("plenora_offset_{}", static_cast<long>(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "reference.py";
  const std::filesystem::path input = dir / "input.txt";
  const std::filesystem::path output = dir / "output.txt";
  std::ofstream(script) << kShapelyScript;
  const std::vector<ReferenceCase> cases = ReferenceCases();
  {
    // The surrounding block closes the stream, and so flushes it, before the script opens the
    // file.
    std::ofstream in(input);
    for (const ReferenceCase& c : cases) {
      in << fmt::format("{:a}", c.distance);
      for (const Loop& loop : c.loops) {
        in << "|";
        for (const Point& p : loop) in << fmt::format("{:a},{:a} ", p.x, p.y);
      }
      in << "\n";
    }
  }
  // python3-shapely serves Debian's own interpreter, which may not be the first python3 on PATH.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command =
      fmt::format("{} '{}' '{}' '{}'", python, script.string(), input.string(), output.string());
  // A missing interpreter or library fails the test instead of skipping it, so the comparison
  // can't drop out unnoticed.
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 with python3-shapely is needed for the reference";
  std::ifstream out(output);
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    // Answers are matched to cases by position alone, so the script must write one line for each
    // input line.
    ASSERT_TRUE(std::getline(out, line));
    const double reference = std::strtod(line.c_str(), nullptr);
    std::vector<Contour> boundary;
    for (const Loop& loop : c.loops) boundary.push_back(Closed(loop));
    const auto result = Offset(boundary, c.distance);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // The tolerance is relative because the areas range from about 1 to many thousands.
    EXPECT_NEAR(RegionArea(*result), reference, 1e-9 * reference);
  }
  std::filesystem::remove_all(dir);
}

// Mitred buffer areas of `cases` by python3-shapely, in order; empty when it cannot run.
std::vector<double> ShapelyAreas(const std::vector<ReferenceCase>& cases) {
  // The name differs from the directory of the test above, so both can run in one process without
  // sharing files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    fmt::format("plenora_offset_dense_{}", static_cast<long>(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "reference.py") << kShapelyScript;
  {
    std::ofstream in(dir / "input.txt");
    for (const ReferenceCase& c : cases) {
      in << fmt::format("{:a}", c.distance);
      for (const Loop& loop : c.loops) {
        in << "|";
        for (const Point& p : loop) in << fmt::format("{:a},{:a} ", p.x, p.y);
      }
      in << "\n";
    }
  }
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = fmt::format("{} '{}' '{}' '{}'", python, (dir / "reference.py").string(),
                                          (dir / "input.txt").string(), (dir / "output.txt").string());
  std::vector<double> areas;
  // On failure `areas` stays empty, and the caller notices this by comparing the count with its
  // number of cases.
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(dir / "output.txt");
    for (std::string line; std::getline(out, line);) areas.push_back(std::strtod(line.c_str(), nullptr));
  }
  std::filesystem::remove_all(dir);
  return areas;
}

// A loop of `points` corners about the origin whose radius waves 64 times by `amplitude`.
Loop Wavy(int points, double radius, double amplitude, bool clockwise = false) {
  Loop loop;
  for (int i = 0; i < points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / points;
    const double r = radius + amplitude * std::sin(64.0 * a);
    loop.push_back(P(r * std::cos(a), r * std::sin(a)));
  }
  // Reversing keeps the same points, so an outline and a hole built with the same count and
  // amplitude have their waves in step.
  return clockwise ? Reversed(loop) : loop;
}

// Dense runs of corners turning against the offset: gentle waves, whose troughs are rounder
// than the offset, and tight ones, where the offset folds; with a hole whose waves come
// within the offset of the outline's. The regions are the mitred buffers either way, and on
// the gentle waves every corner gives one corner of the result.
TEST(PlanarOffset, DenseRunsOfInnerCornersGiveTheMitredBuffer) {
  // At a trough, the gentle waves have a radius of curvature of about 0.245, just above the offset
  // of 0.2, so the offset doesn't fold. With amplitude 1 it is about 0.02, and the offset folds at
  // each trough. The holed ring is 1 thick, and shrinking by 0.3 from both sides leaves about 0.4.
  const std::vector<ReferenceCase> cases = {
      {"gentle out", {Wavy(2'000, 10.0, 0.1)}, 0.2},
      {"gentle in", {Wavy(2'000, 10.0, 0.1)}, -0.2},
      {"tight out", {Wavy(2'000, 10.0, 1.0)}, 0.2},
      {"tight in", {Wavy(2'000, 10.0, 1.0)}, -0.2},
      {"holed, shrinking", {Wavy(1'500, 10.0, 0.1), Wavy(1'500, 9.0, 0.1, true)}, -0.3},
      {"holed, growing", {Wavy(1'500, 10.0, 0.1), Wavy(1'500, 9.0, 0.1, true)}, 0.3},
      {"dense tight out", {Wavy(8'000, 10.0, 1.0)}, 0.2},
      {"dense tight in", {Wavy(8'000, 10.0, 1.0)}, -0.2},
  };
  // One run of the script serves all the cases, so the interpreter starts just once.
  const std::vector<double> reference = ShapelyAreas(cases);
  ASSERT_EQ(reference.size(), cases.size()) << "python3 with python3-shapely is needed for the reference";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const ReferenceCase& c = cases[k];
    SCOPED_TRACE(c.name);
    std::vector<Contour> boundary;
    for (const Loop& loop : c.loops) boundary.push_back(Closed(loop));
    const auto result = Offset(boundary, c.distance);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_NEAR(RegionArea(*result), reference[k], 1e-9 * reference[k]);
    // Picks the two gentle cases by their position, so they must stay first in the table. With no
    // folds, nothing is cut away and 2,000 corners must come back as 2,000.
    if (k < 2) {
      ASSERT_EQ(result->size(), 1u);
      EXPECT_EQ(result->front().points.size(), c.loops.front().size());
    }
  }
}

}  // namespace
}  // namespace model::sweep_testing
