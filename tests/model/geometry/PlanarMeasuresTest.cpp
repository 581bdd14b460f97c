// Plane frames, 2D polygon measures and the point/loop primitives of the planar kernel.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "model/src/geometry/PlanarFit.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// A comparison with NaN is false, so a check written as !(x > 0) rejects it, while x <= 0 would
// let it through. The tests feed both values in to see that they are refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares component by component with an absolute bound of a few rounding steps at 1, so it suits
// unit vectors only. A NaN component fails it.
void ExpectVector(const V3& actual, const V3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-15);
  EXPECT_NEAR(actual.y, expected.y, 1e-15);
  EXPECT_NEAR(actual.z, expected.z, 1e-15);
}

// Dereferencing without a check holds because the two directions are perpendicular. In this frame
// Project simply drops z, which makes expected values readable.
Plane XyPlane() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

TEST(PlanarMeasures, MakePlaneAcceptsOnlyDirectionsThatSpanAPlane) {
  // Parallel, opposite and zero second directions each give a zero cross product, so there is no
  // normal to build from.
  EXPECT_FALSE(MakePlane({0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
  EXPECT_FALSE(MakePlane({0, 0, 0}, {1, 0, 0}, {-3, 0, 0}));
  EXPECT_FALSE(MakePlane({0, 0, 0}, {1, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(MakePlane({0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}));
  EXPECT_FALSE(MakePlane({0, 0, 0}, {kInf, 0, 0}, {0, 1, 0}));

  // The second direction is deliberately not perpendicular to the first: the y axis must come out
  // as its part perpendicular to x, so (1,1,0) gives (0,1,0), and both axes are scaled to length
  // 1.
  const auto plane = MakePlane({1, 2, 3}, {2, 0, 0}, {1, 1, 0});
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->origin, (P3{1, 2, 3}));
  ExpectVector(plane->normal, {0, 0, 1});
  ExpectVector(plane->xAxis, {1, 0, 0});
  ExpectVector(plane->yAxis, {0, 1, 0});

  // The bound is the sine of the angle, whatever the lengths: sin = 2e-9 passes, 0.5e-9 not.
  for (const double length : {1e-3, 1.0, 1e4}) {
    SCOPED_TRACE(length);
    // The cross product here is 2e-9 times length squared. At length 1e-3 that is 2e-15, which an
    // absolute bound of 1e-9 would refuse; at 1e4 the failing case below has 0.05, which the same
    // bound would accept.
    EXPECT_TRUE(MakePlane({0, 0, 0}, {length, 0, 0}, {length, 2e-9 * length, 0}));
    EXPECT_FALSE(MakePlane({0, 0, 0}, {length, 0, 0}, {length, 0.5e-9 * length, 0}));
  }
}

TEST(PlanarMeasures, ContainsAndCoplanarUseAnAbsoluteTolerance) {
  const Plane plane = XyPlane();
  // The bound is inclusive: exactly 1e-9 off still counts as on the plane. The points at 1e6 show
  // that it does not widen with distance from the origin.
  EXPECT_TRUE(plane.Contains({5, 5, 1e-9}));
  EXPECT_FALSE(plane.Contains({5, 5, 1.1e-9}));
  EXPECT_TRUE(plane.Contains({1e6, -1e6, -1e-9}));
  EXPECT_FALSE(plane.Contains({1e6, -1e6, 1.1e-9}));
  EXPECT_FALSE(plane.Contains({kNaN, 0, 0}));

  // The y axis is turned along with the normal to keep the frame right-handed: (1,0,0) x (0,-1,0)
  // = (0,0,-1). Coplanarity must ignore which side the normal points to.
  Plane flipped = plane;
  flipped.normal = {0, 0, -1};
  flipped.yAxis = {0, -1, 0};
  EXPECT_TRUE(plane.IsCoplanar(flipped));
  Plane lifted = plane;
  lifted.origin = {0, 0, 2e-9};
  EXPECT_FALSE(plane.IsCoplanar(lifted));
  // Both planes pass through the same origin, so only the difference in direction can tell them
  // apart here.
  Plane tilted = *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 1e-4});
  EXPECT_FALSE(plane.IsCoplanar(tilted));

  EXPECT_EQ(plane.Project(plane.origin), (P2{0, 0}));
  // Moving along the normal must not change the 2D coordinates, so points off the plane are
  // projected rather than refused.
  EXPECT_EQ(plane.Project(plane.origin + plane.normal), (P2{0, 0}));
  EXPECT_EQ(plane.Project({3, -4, 7}), (P2{3, -4}));
}

TEST(PlanarMeasures, SignedAreaAndPointInPolygon) {
  const std::vector<P2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<P2> clockwise{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_EQ(SignedArea2D(square), 1.0);
  EXPECT_EQ(SignedArea2D(clockwise), -1.0);
  // Fewer than three points enclose nothing, and the answer is exactly 0 rather than an error.
  EXPECT_EQ(SignedArea2D(std::vector<P2>{{1, 2}}), 0.0);
  EXPECT_EQ(SignedArea2D(std::vector<P2>{{1, 2}, {3, 4}}), 0.0);
  EXPECT_EQ(SignedArea2D(std::vector<P2>{}), 0.0);

  // A sliver 1.8e-9 wide near 1e7, whose exact area is -3.8147e-15: about the origin the
  // products round to 0 or to -9.5e-7, whichever point comes first.
  const std::vector<P2> sliver{{9495071.4376189, 9561270.295285325},
                               {9495071.437622996, 9561270.29528635},
                               {9495071.437622996, 9561270.295286348}};
  // Each corner takes a turn as the first one, since the choice of reference point must not change
  // the answer. By hand: near 1e7 doubles are 2^-29, about 1.86e-9, apart; the last two points
  // differ by one such step in y and lie 4.096e-6 from the first in x, so the area is -4.096e-6 *
  // 1.86e-9 / 2 = -3.81e-15.
  for (std::size_t first = 0; first < sliver.size(); ++first) {
    std::vector<P2> turned(sliver.begin() + static_cast<std::ptrdiff_t>(first), sliver.end());
    turned.insert(turned.end(), sliver.begin(), sliver.begin() + static_cast<std::ptrdiff_t>(first));
    EXPECT_NEAR(SignedArea2D(turned), -3.8147e-15, 1e-19) << "first point " << first;
  }

  struct Case {
    P2 q;
    bool inside;
  };
  // The square is half-open: points on its bottom and left sides are inside, those on its top and
  // right sides are not. A point on the side shared by two adjoining squares therefore belongs to
  // just one of them.
  const Case cases[] = {{{0.5, 0.5}, true}, {{1.5, 0.5}, false}, {{0.5, 0}, true},       {{0.5, 1}, false},
                        {{0, 0.5}, true},   {{1, 0.5}, false},   {{-1e-12, 0.5}, false}, {{0.5, -1e-12}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q.x << ", " << c.q.y);
    EXPECT_EQ(PointInPolygon2D(square, c.q), c.inside);
    // The winding must not matter for containment, although it flips the sign of the area.
    EXPECT_EQ(PointInPolygon2D(clockwise, c.q), c.inside);
  }
  // An empty polygon is valid input and contains nothing.
  EXPECT_FALSE(PointInPolygon2D(std::vector<P2>{}, {0, 0}));
}

TEST(PlanarMeasures, InteriorPointStepsInwardFromTheFirstEdge) {
  // The point starts at the middle of the first edge, (0.5, 0), and moves 1e-7 to the inner side.
  // Which side that is follows from the winding: left of the edge here, right of it for the
  // clockwise square below, whose first edge runs up the y axis.
  const P2 ccw = InteriorPoint2D(std::vector<P2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_DOUBLE_EQ(ccw.x, 0.5);
  EXPECT_DOUBLE_EQ(ccw.y, 1e-7);
  const P2 cw = InteriorPoint2D(std::vector<P2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  EXPECT_DOUBLE_EQ(cw.x, 1e-7);
  EXPECT_DOUBLE_EQ(cw.y, 0.5);
  // A sliver whose far edge passes 2e-7 from the first edge's middle: step 0.5e-7.
  const std::vector<P2> sliver{{0, 0}, {1, 0}, {1, 2e-7}, {0, 2e-7}};
  // The step is shorter than the 1e-7 taken in the unit square, so it shrinks with the room
  // available: here it is a quarter of the 2e-7 gap.
  const P2 inside = InteriorPoint2D(sliver);
  EXPECT_DOUBLE_EQ(inside.x, 0.5);
  EXPECT_NEAR(inside.y, 0.5e-7, 1e-22);
  EXPECT_TRUE(PointInPolygon2D(sliver, inside));
  // Two points: the closing edge runs back over the first, so the middle itself.
  const P2 two = InteriorPoint2D(std::vector<P2>{{0, 0}, {2, 0}});
  EXPECT_EQ(two, (P2{1, 0}));
}

TEST(PlanarPrimitives, SamePointFiniteAndGeometryError) {
  // A distance of exactly 1e-9 still counts as the same point, and a NaN coordinate makes the
  // points differ.
  EXPECT_TRUE(SamePoint({0, 0, 0}, {1e-9, 0, 0}));
  EXPECT_FALSE(SamePoint({0, 0, 0}, {2e-9, 0, 0}));
  EXPECT_FALSE(SamePoint({0, 0, 0}, {kNaN, 0, 0}));
  EXPECT_TRUE(IsFinitePoint(P3{1, 2, 3}));
  // One bad coordinate in any position, and infinity of either sign, is enough to reject the
  // point.
  for (const P3& p : {P3{kNaN, 0, 0}, P3{0, kInf, 0}, P3{0, 0, -kInf}}) EXPECT_FALSE(IsFinitePoint(p));
  EXPECT_FALSE(IsFinitePoint(V3{0, 0, kNaN}));

  // The message passes through unchanged, and the lists of entities and contexts start empty.
  const ModelError error = GeometryError("extrusion produces a degenerate polygon");
  EXPECT_EQ(error.code, model::ModelErrorCode::kGeometry);
  EXPECT_EQ(error.message, "extrusion produces a degenerate polygon");
  EXPECT_TRUE(error.entities.empty());
  EXPECT_TRUE(error.contexts.empty());
}

TEST(PlanarPrimitives, PointOnSegment) {
  // t is the expected position along the segment, 0 at a and 1 at b. In rows with on = false its
  // value is only a filler and is not compared.
  struct Case {
    const char* name;
    P3 p, a, b;
    bool on;
    double t;
  };
  // Points slightly past an end are accepted with t clamped: 0.5e-9 beyond b would give
  // 1.0000000005 unclamped, which the 1e-12 check below tells from 1. A segment no longer than
  // 1e-9 holds no point, not even its own end.
  const Case cases[] = {
      {"middle", {0.5, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 0.5},
      {"0.5e-9 aside", {0.5, 0.5e-9, 0}, {0, 0, 0}, {1, 0, 0}, true, 0.5},
      {"2e-9 aside", {0.5, 2e-9, 0}, {0, 0, 0}, {1, 0, 0}, false, 0},
      {"0.5e-9 beyond b", {1 + 0.5e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 1},
      {"2e-9 beyond b", {1 + 2e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, false, 0},
      {"0.5e-9 before a", {-0.5e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 0},
      {"end a", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 0},
      {"short segment end", {0, 0, 0}, {0, 0, 0}, {1e-9, 0, 0}, false, 0},
      {"short segment middle", {0.5e-9, 0, 0}, {0, 0, 0}, {0.9e-9, 0, 0}, false, 0},
      {"oblique quarter", {1, 1, 1}, {0, 0, 0}, {4, 4, 4}, true, 0.25},
      {"NaN point", {kNaN, 0, 0}, {0, 0, 0}, {1, 0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A start value outside 0 to 1 shows whether a failed call touched the output.
    double t = -42.0;
    EXPECT_EQ(PointOnSegment(c.p, c.a, c.b, &t), c.on);
    if (c.on) {
      EXPECT_NEAR(t, c.t, 1e-12);
    } else {
      EXPECT_EQ(t, -42.0) << "t is written only on success";
    }
    // The output pointer is optional, and leaving it out must not change the answer.
    EXPECT_EQ(PointOnSegment(c.p, c.a, c.b), c.on);
  }
}

TEST(PlanarPrimitives, NewellNormal) {
  // Counter-clockwise as seen from +z gives +z; the same corners in reverse order give the
  // opposite normal.
  const auto up = NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  ASSERT_TRUE(up);
  ExpectVector(*up, {0, 0, 1});
  const auto down = NewellNormal(std::vector<P3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  ASSERT_TRUE(down);
  ExpectVector(*down, {0, 0, -1});
  // Two points, collinear points and non-finite coordinates give an empty result rather than a
  // vector of NaN.
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 0, 0}}));
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 0, 0}, {kNaN, 1, 0}}));
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 0, 0}, {kInf, 1, 0}}));
  // The symmetric bow-tie has a zero sum.
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}));
  // A tiny triangle is kept when its sum is large for its perimeter, dropped when not.
  EXPECT_TRUE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1e-7, 0, 0}, {0, 1e-7, 0}}));
  // The sum is twice the area. Here it is 1e-13 against a perimeter of about 2e-3, whose bound is
  // 2e-12, so the loop is dropped. The triangle before it has a sum of 1e-14 but a perimeter of
  // 3.4e-7, whose bound is only 3.4e-16, so it stays.
  EXPECT_FALSE(NewellNormal(std::vector<P3>{{0, 0, 0}, {1e-3, 0, 0}, {0, 1e-10, 0}}));
}

// The sum and the perimeter measured in one loop, every edge's length summed whatever the sum:
// what NewellNormal must answer to the bit.
std::optional<V3> NewellNormalMeasuringEveryEdge(const std::vector<P3>& loop) {
  const std::size_t n = loop.size();
  if (n < 3) return std::nullopt;
  V3 sum{0.0, 0.0, 0.0};
  double perimeter = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Working relative to the first corner keeps the factors as small as the loop itself, so a
    // loop far from the origin does not lose its area to rounding. Since results are compared bit
    // by bit, the form and order of this arithmetic matter, not just its mathematical value.
    const V3 p = loop[i] - loop[0];
    const V3 q = loop[(i + 1) % n] - loop[0];
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
    // The modulo brings in the closing edge from the last corner to the first, which counts
    // towards the perimeter like the others.
    perimeter += cgmath::Distance(loop[i], loop[(i + 1) % n]);
  }
  const double length = cgmath::Length(sum);
  // The negated comparison catches NaN as well as zero; the second test catches sums that
  // overflowed to infinity although the corners were finite.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  // The perimeter can change the answer only when the sum is at most 1e-12. For a triangle of
  // length L and small height h the sum is L * h and the perimeter about 2L, so the second
  // condition amounts to h <= 2e-9.
  if (length <= 1e-12 && length <= 1e-9 * perimeter) return std::nullopt;
  return sum / length;
}

/// Loops for comparing two ways of working out one answer: a square, a thin triangle far from
/// the origin, slivers whose perimeter decides their normal, degenerate and non-finite loops,
/// and random loops of 3 to 40 corners at sizes from 1e-9 to 1e3, some nearly flat or folded.
std::vector<std::vector<P3>> SampleLoops() {
  // The crossed square is here for its sum of exactly zero, and the 1e300 triangle because its
  // products overflow to infinity.
  std::vector<std::vector<P3>> loops = {
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      {{1e7, 1e7, 3}, {1e7 + 0.5, 1e7, 3}, {1e7 + 0.5, 1e7 + 2e-6, 3.0000001}},
      // Slivers 1e-4 long whose sums (1e-4 times the height) are below 1e-12, so that the
      // perimeter decides: kept above a height of 2e-9, where the closing edge is needed to
      // drop the one of 1.5e-9, and dropped below.
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 1.5e-9, 0}},
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 2.5e-9, 0}},
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 0.5e-9, 0}},
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 1.5e-9, 0}, {0, 1.5e-9, 0}},
      {{0, 0, 0}, {1e-7, 0, 0}, {0, 1e-7, 0}},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1, 0, 0}, {kNaN, 1, 0}},
      {{0, 0, 0}, {kInf, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1e300, 0, 0}, {0, 1e300, 0}},
  };
  // The seed fixes the generator's sequence, but the standard leaves the distribution's algorithm
  // to the library, so the exact corners may differ between platforms. Checks on these loops
  // should not rely on exact counts.
  std::mt19937_64 rng(110);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 3000; ++k) {
    const std::size_t n = 3 + rng() % 38;
    const double size = std::pow(10.0, -9.0 + double(rng() % 13));
    // Every third loop is exactly flat; the others have heights scattered by 1 down to 1e-11 of
    // their size, which puts some within the 1e-9 tolerance and some outside it.
    const double lift = (k % 3 == 0) ? 0.0 : size * std::pow(10.0, -double(rng() % 12));
    std::vector<P3> loop;
    for (std::size_t i = 0; i < n; ++i) {
      // The angle is shifted by up to 0.1 either way. From 32 corners on, the regular step is
      // below 0.2, so neighbours can swap places and the loop folds back on itself.
      const double angle = 6.283185307179586 * double(i) / double(n) + 0.1 * unit(rng);
      // Every fifth loop is squashed to a millionth of its height, which makes a sliver. As 3 and
      // 5 share no factor, flat and lifted loops both occur among these.
      loop.push_back({size * std::cos(angle), size * std::sin(angle) * (k % 5 == 0 ? 1e-6 : 1.0), lift * unit(rng)});
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

// Compares doubles by representation: 0.0 and -0.0 differ, though == calls them equal, and a NaN
// equals another with the same bits. T must be trivially copyable and a multiple of 8 bytes in
// size, or the cast does not compile.
template <typename T>
std::array<std::uint64_t, sizeof(T) / 8> BitsOf(const T& value) {
  return std::bit_cast<std::array<std::uint64_t, sizeof(T) / 8>>(value);
}

TEST(PlanarPrimitives, NewellNormalAnswersAsWhenEveryEdgeIsMeasured) {
  const std::vector<std::vector<P3>> loops = SampleLoops();
  int tinyKept = 0;
  int tinyDropped = 0;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    SCOPED_TRACE(k);
    const std::optional<V3> expected = NewellNormalMeasuringEveryEdge(loops[k]);
    const std::optional<V3> actual = NewellNormal(loops[k]);
    // Must stop the test on a mismatch, because the next lines dereference both values once the
    // expected one is present.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(BitsOf(*actual), BitsOf(*expected));
    }
  }
  // Both answers of the perimeter's test are met.
  for (const auto& loop : loops) {
    // The sum is worked out again because the reference returns only the unit normal, from which
    // the length can no longer be read.
    V3 sum{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const V3 p = loop[i] - loop[0];
      const V3 q = loop[(i + 1) % loop.size()] - loop[0];
      sum += V3{(p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y)};
    }
    const double length = cgmath::Length(sum);
    // Keeps just the loops whose answer hangs on the perimeter. Zero and NaN sums are skipped too,
    // as they are refused before the perimeter is looked at.
    if (!(length > 0.0 && length <= 1e-12)) continue;
    (NewellNormalMeasuringEveryEdge(loop) ? tinyKept : tinyDropped) += 1;
  }
  // The hand-written loops alone give three kept and two dropped, so these bounds do not depend on
  // the random ones.
  EXPECT_GE(tinyKept, 2);
  EXPECT_GE(tinyDropped, 2);
}

TEST(PlanarPrimitives, AnOuterLoopsSumWorkedOutBeforeGivesTheSamePlaneAndTest) {
  const std::vector<std::vector<P3>> loops = SampleLoops();
  // This hole lies in z = 0, so it stays within tolerance of flat loops there but can fall outside
  // the plane of a tilted one.
  const std::vector<P3> hole = {{0.1, 0.1, 0}, {0.2, 0.1, 0}, {0.1, 0.2, 0}};
  int lying = 0;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<P3>& outer = loops[k];
    // The sum must come from the same loop it is later passed with; the overloads taking it have
    // to agree with those that work it out themselves.
    const V3 sum = NewellSum(outer);
    EXPECT_EQ(NewellNormal(outer).has_value(), NewellNormalOfSum(outer, sum).has_value());
    const Plane own = PlaneOfOuterLoop(outer);
    const Plane shared = PlaneOfOuterLoop(outer, sum);
    // Bits are compared rather than values so that the frames of degenerate loops are covered as
    // well, whatever they hold.
    EXPECT_EQ(BitsOf(own.origin), BitsOf(shared.origin));
    EXPECT_EQ(BitsOf(own.normal), BitsOf(shared.normal));
    EXPECT_EQ(BitsOf(own.xAxis), BitsOf(shared.xAxis));
    EXPECT_EQ(BitsOf(own.yAxis), BitsOf(shared.yAxis));
    // The outer loop alone, and with a hole after it.
    std::vector<P3> points = outer;
    EXPECT_EQ(LiesInOuterLoopPlane(points, outer.size(), sum), LiesInOuterLoopPlane(points, outer.size()));
    lying += LiesInOuterLoopPlane(points, outer.size()) ? 1 : 0;
    // The hole goes after the outer loop because the size argument marks how many leading points
    // form the outer loop.
    points.insert(points.end(), hole.begin(), hole.end());
    EXPECT_EQ(LiesInOuterLoopPlane(points, outer.size(), sum), LiesInOuterLoopPlane(points, outer.size()));
  }
  // Both answers must turn up often; if nearly every loop gave the same one, the comparisons above
  // would prove little.
  EXPECT_GT(lying, 100);
  EXPECT_LT(lying, static_cast<int>(loops.size()) - 100);
}

// Thin loops in the plane z = x, which holds every double point (x, y, x) exactly, near the
// origin and near 1e7: the normal stays within 1e-9 of the plane's where a sum over absolute
// coordinates loses it to their size.
TEST(PlanarPrimitives, NewellNormalOfAThinLoopFarFromTheOrigin) {
  struct Row {
    const char* name;
    double offset;
    double width;
  };
  const Row rows[] = {
      {"a sliver 3e-5 wide at the origin", 0.0, 3e-5},
      {"a sliver 3e-5 wide near 1e7", 1e7, 3e-5},
      {"a sliver 1e-6 wide near 1e7", 1e7, 1e-6},
      {"a sliver 1e-6 wide near -1e7", -1e7, 1e-6},
  };
  // The plane is z - x = 0, and both loops below run counter-clockwise about this direction, so
  // the sign is checked along with the tilt.
  const V3 expected = V3{-1, 0, 1} / std::sqrt(2.0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // x and z come from the same expression and round alike. Near 1e7 rounding can shift a corner
    // by up to about 0.9e-9, but only within the plane, so any error in the normal comes from the
    // calculation and not from the input.
    auto at = [&](double x, double y) { return P3{row.offset + x, row.offset + y, row.offset + x}; };
    const std::vector<std::vector<P3>> loops = {
        {at(0.1, 0.3), at(7.3, 0.3), at(3.7, 0.3 + row.width)},
        {at(0.1, 0.3), at(5.9, 0.3 + row.width / 3), at(11.3, 0.3 + row.width), at(6.1, 0.3 + 2 * row.width)},
    };
    for (const std::vector<P3>& loop : loops) {
      const auto normal = NewellNormal(loop);
      ASSERT_TRUE(normal);
      EXPECT_LT(cgmath::Length(*normal - expected), 1e-9) << normal->x << " " << normal->y << " " << normal->z;
    }
  }
}

TEST(PlanarPrimitives, PlaneOfPolygonUsesTheOuterLoopOnly) {
  const PointLoop square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const PointLoop hole{{0.2, 0.2, 0}, {0.2, 0.8, 0}, {0.8, 0.8, 0}, {0.8, 0.2, 0}};
  const Plane up = PlaneOfPolygon({square, hole});
  EXPECT_EQ(up.origin, (P3{0, 0, 0}));
  ExpectVector(up.normal, {0, 0, 1});
  ExpectVector(up.xAxis, {1, 0, 0});
  ExpectVector(up.yAxis, {0, 1, 0});
  // Exact equality, not a tolerance: the hole must not enter the calculation at all.
  EXPECT_EQ(PlaneOfPolygon({square}).normal, up.normal);

  // Reversing also changes which corner comes first, so the origin moves to (0,1,0). The y axis
  // turns with the normal, since normal x xAxis = (0,0,-1) x (1,0,0) = (0,-1,0).
  PointLoop reversed(square.rbegin(), square.rend());
  const Plane down = PlaneOfPolygon({reversed});
  EXPECT_EQ(down.origin, (P3{0, 1, 0}));
  ExpectVector(down.normal, {0, 0, -1});
  ExpectVector(down.xAxis, {1, 0, 0});
  ExpectVector(down.yAxis, {0, -1, 0});

  // Without a Newell normal nothing can be tested against the frame.
  EXPECT_FALSE(PlaneOfPolygon({{{0, 0, 0}, {1, 0, 0}}}).Contains({0, 0, 0}));
  // Even an empty set yields a frame, one that does not contain the origin. A caller testing
  // points against it gets a plain refusal.
  EXPECT_FALSE(PlaneOfPolygon({}).Contains({0, 0, 0}));
}

TEST(PlanarPrimitives, PlaneOfPolygonFrameIsRightHandedForAnyNormal) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss;
  // The fixed normals cover axis directions and one tilted by just 1e-12 from -z, where choosing a
  // helper axis for the frame is most delicate.
  std::vector<V3> normals{{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1e-12, -1}};
  for (int i = 0; i < 200; ++i) normals.push_back(*cgmath::Normalized(V3{gauss(random), gauss(random), gauss(random)}));
  for (const V3& n : normals) {
    // A triangle around the origin whose Newell normal is n.
    const Plane frame =
        *MakePlane({0, 0, 0}, std::abs(n.x) < 0.9 ? cgmath::Cross(n, V3{1, 0, 0}) : cgmath::Cross(n, V3{0, 1, 0}), n);
    // MakePlane is given n and a vector perpendicular to it, so its normal is perpendicular to n.
    // The helper axis switches to y once n.x reaches 0.9, as crossing n with a nearly parallel
    // axis would leave no direction to span a plane.
    const V3 u = frame.normal;  // a unit vector perpendicular to n
    const V3 v = cgmath::Cross(n, u);
    // The corners add up to zero, which centres the triangle on the origin, and u x v = n makes
    // the order u, v, -u-v counter-clockwise about n.
    const PointLoop triangle{cgmath::AsPoint(u), cgmath::AsPoint(v), cgmath::AsPoint(-u - v)};
    const Plane plane = PlaneOfPolygon({triangle});
    SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
    EXPECT_NEAR(cgmath::Dot(plane.normal, n), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Length(plane.xAxis), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Length(plane.yAxis), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(plane.xAxis, plane.yAxis), 0.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(plane.xAxis, plane.normal), 0.0, 1e-12);
    // The check for handedness: a mirrored frame would pass the length and perpendicularity checks
    // above but give the opposite normal here.
    EXPECT_NEAR(cgmath::Length(cgmath::Cross(plane.xAxis, plane.yAxis) - plane.normal), 0.0, 1e-12);
    // Counter-clockwise in the frame means the plane's normal.
    std::vector<P2> projected;
    for (const P3& p : triangle) projected.push_back(plane.Project(p));
    EXPECT_GT(SignedArea2D(projected), 0.0);
  }
}

TEST(PlanarPrimitives, PolygonSetContainmentReverseAndTranslate) {
  const PolygonSet ring{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}}};
  const Plane plane = PlaneOfPolygon(ring);
  // The three points lie between outline and hole, within the hole, and beyond the outline; only
  // the first belongs to the set.
  EXPECT_TRUE(PointInPolygonSet(ring, plane, {0.5, 2}));
  EXPECT_FALSE(PointInPolygonSet(ring, plane, {2, 2}));
  EXPECT_FALSE(PointInPolygonSet(ring, plane, {5, 2}));
  EXPECT_FALSE(PointInPolygonSet({}, plane, {2, 2}));
  // A set whose outer loop has no points behaves like an empty set.
  EXPECT_FALSE(PointInPolygonSet({{}}, plane, {2, 2}));

  // Each loop is reversed in place from end to end, so the first point changes too. Loops need not
  // be valid polygons: collinear points and a single point are handled alike.
  PolygonSet loops{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{5, 5, 5}}};
  ReverseLoops(loops);
  EXPECT_EQ(loops[0], (PointLoop{{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(loops[1], (PointLoop{{5, 5, 5}}));

  // Passing the constant ring copies it, so the original stays put. The shift applies to holes as
  // well: (1,1,0) becomes (2,-1,0.5).
  PolygonSet moved = TranslatePolygonSet(ring, {1, -2, 0.5});
  ASSERT_EQ(moved.size(), 2U);
  EXPECT_EQ(moved[0][2], (P3{5, 2, 0.5}));
  EXPECT_EQ(moved[1][0], (P3{2, -1, 0.5}));
  // The set's own storage is reused.
  const P3* storage = loops[0].data();
  PolygonSet same = TranslatePolygonSet(std::move(loops), {1, 0, 0});
  EXPECT_EQ(same[0].data(), storage);
}

}  // namespace
}  // namespace model::detail
