// Planar selection, overlap, coverage, simplicity and the validation gate of planned outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

using extrusion::Covered;
using extrusion::MakeValidPolygons;
using extrusion::Overlap;
using extrusion::RegionSample;
using extrusion::SegmentSplits;
using extrusion::SelectRegions;
using extrusion::SplitSegmentPair;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Plane XyPlane() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

// Counter-clockwise when x0 < x1 and y0 < y1, as an outer loop should be; holes are made with
// Reversed.
PointLoop Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}
// Takes its own copy, so the caller's loop keeps its order.
PointLoop Reversed(PointLoop loop) {
  std::reverse(loop.begin(), loop.end());
  return loop;
}

// Signed: positive for a loop that runs counter-clockwise in the plane's axes, negative for a
// clockwise one. The tests below use the sign to check winding.
double LoopArea(const PointLoop& loop, const Plane& plane) {
  std::vector<P2> projected;
  for (const P3& p : loop) projected.push_back(plane.Project(p));
  return SignedArea2D(projected);
}

// Outer area minus hole areas, from the signed areas (holes are clockwise).
double SetArea(const PolygonSet& set, const Plane& plane) {
  double area = 0.0;
  for (const PointLoop& loop : set) area += LoopArea(loop, plane);
  return area;
}

// Keeps what the first input set holds.
bool InFirst(const RegionSample& s) { return s.Inside(0); }

TEST(PlanarOverlap, SplitSegmentPair) {
  struct Case {
    const char* name;
    P3 a1, b1, a2, b2;
    // Expected cut positions along each segment, 0 at its a end and 1 at its b end. The lists
    // start with these two ends, and cuts follow in the order they are found, unsorted and with
    // repeats.
    std::vector<double> first, second;
  };
  // A cut's parameter is its distance along the segment divided by the length: in the T touch, x =
  // 0.5 on a segment of length 2 gives 0.25. The rows 0.5e-9 and 2e-9 apart enclose the distance
  // up to which a point counts as lying on the other segment, and the skew row shows that height
  // counts as well.
  const Case cases[] = {
      {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0.5}, {0, 1, 0.5}},
      // The touching end is found twice: as a point on the segment, then as the crossing.
      {"T touch", {0, 0, 0}, {2, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {0, 1, 0.25, 0.25}, {0, 1, 0}},
      {"collinear overlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0.5}, {0, 1, 0.5}},
      {"shared end", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}},
      {"parallel 2e-9 apart", {0, 0, 0}, {1, 0, 0}, {0, 2e-9, 0}, {1, 2e-9, 0}, {0, 1}, {0, 1}},
      {"end 0.5e-9 from the other", {0, 0, 0}, {2, 0, 0}, {1, 0.5e-9, 0}, {1, 1, 0}, {0, 1, 0.5}, {0, 1}},
      {"lines cross outside", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, {0, 1}, {0, 1}},
      {"skew lines 1e-6 apart", {0, 0, 0}, {2, 0, 0}, {1, -1, 1e-6}, {1, 1, 1e-6}, {0, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentSplits first{c.a1, c.b1};
    SegmentSplits second{c.a2, c.b2};
    // One call updates both segments, so the cuts of both are checked after it.
    SplitSegmentPair(first, second);
    // The sizes are asserted first because the loops below index `parameters` by the length of the
    // expected list.
    ASSERT_EQ(first.parameters.size(), c.first.size());
    ASSERT_EQ(second.parameters.size(), c.second.size());
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_NEAR(first.parameters[i], c.first[i], 1e-12);
    for (std::size_t i = 0; i < c.second.size(); ++i) EXPECT_NEAR(second.parameters[i], c.second[i], 1e-12);
  }
}

TEST(PlanarOverlap, OverlapAndCoverage) {
  const Plane plane = XyPlane();
  const PolygonSet unit{Rect(0, 0, 1, 1)};
  struct Case {
    const char* name;
    PolygonSet a, b;
    // Overlap has no direction and is checked both ways below; coverage has one, and only a within
    // b is checked.
    bool overlap, aCoveredByB;
  };
  // Touching along an edge or at a corner shares no area and is no overlap. A square inside a
  // ring's hole is neither overlapped nor covered, while a large square covers a ring whatever the
  // hole. The tilted diamond shares with the unit square only the triangle (0,0), (1,1), (0,1), so
  // it overlaps without being covered.
  const Case cases[] = {
      {"shared edge", unit, {Rect(1, 0, 2, 1)}, false, false},
      {"shared corner", unit, {Rect(1, 1, 2, 2)}, false, false},
      {"half strip", unit, {Rect(0.5, 0, 1.5, 1)}, true, false},
      {"itself", unit, unit, true, true},
      {"itself reversed", unit, {Reversed(Rect(0, 0, 1, 1))}, true, true},
      {"inside a larger square", unit, {Rect(-1, -1, 2, 2)}, true, true},
      {"sticking out by 1e-6", {Rect(0, 0, 1 + 1e-6, 1)}, unit, true, false},
      {"inside the hole of a ring", {Rect(1.5, 1.5, 2.5, 2.5)},
       {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))}, false, false},
      {"covering a ring's hole too", {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))},
       {Rect(-1, -1, 5, 5)}, true, true},
      {"a ring over a square in its hole", {Rect(1.5, 1.5, 2.5, 2.5)},
       {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))}, false, false},
      {"a ring over a square touching its hole's corner", {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))},
       {Rect(0, 0, 1, 1)}, true, false},
      {"tilted in its own plane", {{{0, 0, 0}, {1, 1, 0}, {0, 2, 0}, {-1, 1, 0}}}, unit, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Overlap(c.a, c.b, plane), c.overlap);
    EXPECT_EQ(Overlap(c.b, c.a, plane), c.overlap);
    EXPECT_EQ(Covered(c.a, c.b, plane), c.aCoveredByB);
  }
}

TEST(PlanarOverlap, SelectRegionsBuildsCounterClockwiseOutlines) {
  const Plane plane = XyPlane();
  {
    SCOPED_TRACE("intersection of [0,2]x[0,1] and [1,3]x[0,1]");
    const PolygonSet a{Rect(0, 0, 2, 1)};
    const PolygonSet b{Rect(1, 0, 3, 1)};
    const PolygonSet sets[] = {a, b};
    const auto result = SelectRegions(sets, plane, [](const RegionSample& s) {
      return s.Inside(0) && s.Inside(1);
    });
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].size(), 1U);
    EXPECT_EQ(result[0][0].size(), 4U);
    EXPECT_DOUBLE_EQ(SetArea(result[0], plane), 1.0);
    // Together with four points and an area of 1, these coordinates leave only the corners of
    // [1,2]x[0,1]. The test need not know which corner the outline starts at.
    for (const P3& p : result[0][0]) {
      EXPECT_TRUE(p.x == 1 || p.x == 2);
      EXPECT_TRUE(p.y == 0 || p.y == 1);
    }
  }
  {
    SCOPED_TRACE("union of two squares sharing an edge, one clockwise");
    const PolygonSet a{Rect(0, 0, 1, 1)};
    // The second square runs clockwise, so the union comes out right only if Inside ignores the
    // winding of the input.
    const PolygonSet b{Reversed(Rect(1, 0, 2, 1))};
    const PolygonSet sets[] = {a, b};
    const auto result = SelectRegions(sets, plane, [](const RegionSample& s) {
      return s.Inside(0) || s.Inside(1);
    });
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].size(), 1U);
    EXPECT_EQ(result[0][0].size(), 4U) << "the points where the squares met are dropped";
    EXPECT_DOUBLE_EQ(LoopArea(result[0][0], plane), 2.0);
  }
  {
    SCOPED_TRACE("a clockwise square with a hole");
    // Both loops are wound the opposite way from the usual. The result must still have a
    // counter-clockwise outer loop of area 16 first and a clockwise hole of area -4 after it.
    const PolygonSet ring{Reversed(Rect(0, 0, 4, 4)), Rect(1, 1, 3, 3)};
    const PolygonSet sets[] = {ring};
    const auto result = SelectRegions(sets, plane, InFirst);
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].size(), 2U);
    EXPECT_DOUBLE_EQ(LoopArea(result[0][0], plane), 16.0);
    EXPECT_DOUBLE_EQ(LoopArea(result[0][1], plane), -4.0);
    // The selected region must also pass the validation gate, which refuses holes wound like their
    // outer loop.
    EXPECT_TRUE(ValidateExtrusionPolygons(result[0]).has_value());
  }
  {
    SCOPED_TRACE("island in the hole: two separate results");
    const PolygonSet ring{Rect(0, 0, 6, 6), Reversed(Rect(1, 1, 5, 5))};
    const PolygonSet island{Rect(2, 2, 4, 4)};
    const PolygonSet sets[] = {ring, island};
    // The island touches nothing, so the union has two outer loops and must come back as two sets.
    // The ring has 36 - 16 = 20 units of area and the island 4.
    const auto result = SelectRegions(sets, plane, [](const RegionSample& s) {
      return s.Inside(0) || s.Inside(1);
    });
    ASSERT_EQ(result.size(), 2U);
    std::vector<double> areas{SetArea(result[0], plane), SetArea(result[1], plane)};
    // Sorted because the test does not depend on the order in which regions are returned.
    std::sort(areas.begin(), areas.end());
    EXPECT_DOUBLE_EQ(areas[0], 4.0);
    EXPECT_DOUBLE_EQ(areas[1], 20.0);
  }
  {
    SCOPED_TRACE("nothing selected");
    const PolygonSet a{Rect(0, 0, 1, 1)};
    const PolygonSet sets[] = {a};
    EXPECT_TRUE(SelectRegions(sets, plane, [](const RegionSample&) { return false; }).empty());
    // No input sets gives an empty result, even though this predicate asks about set 0.
    EXPECT_TRUE(SelectRegions({}, plane, InFirst).empty());
  }
}

TEST(PlanarOverlap, NearlyCoincidentCornersMergeOnlyWithinTolerance) {
  const Plane plane = XyPlane();
  struct Case {
    double gap;
    std::size_t regions;
    std::size_t points;
  };
  // A gap of 0.5e-9 is closed and the union becomes one rectangle, its middle points dropped. A
  // gap of 2e-9 stays open and leaves two squares of four points each.
  for (const Case& c : {Case{0.5e-9, 1, 4}, Case{2e-9, 2, 4}}) {
    SCOPED_TRACE(c.gap);
    const PolygonSet a{Rect(0, 0, 1, 1)};
    const PolygonSet b{Rect(1 + c.gap, 0, 2 + c.gap, 1)};
    const PolygonSet sets[] = {a, b};
    const auto result = SelectRegions(sets, plane, [](const RegionSample& s) {
      return s.Inside(0) || s.Inside(1);
    });
    ASSERT_EQ(result.size(), c.regions);
    for (const PolygonSet& set : result) {
      ASSERT_EQ(set.size(), 1U);
      EXPECT_EQ(set[0].size(), c.points);
      EXPECT_GT(LoopArea(set[0], plane), 0.0);
    }
    // Merging close corners must not create shared area, so the answer is false for both gaps.
    EXPECT_EQ(Overlap(a, b, plane), false);
  }
}

TEST(PlanarOverlap, SelectionInATiltedPlane) {
  // The same ring in a plane through (1, 2, 3) tilted about two axes.
  const Plane plane = *MakePlane({1, 2, 3}, {1, 1, 0}, {0, 1, 1});
  // Turns plane coordinates (u, v) into a point in space using the plane's own axes. The vectors
  // given to MakePlane would not do, as they are neither perpendicular nor of unit length.
  auto at = [&](double u, double v) { return plane.origin + plane.xAxis * u + plane.yAxis * v; };
  // The second loop goes up the v axis first, so it is clockwise in the plane and serves as a
  // hole.
  const PolygonSet ring{{at(0, 0), at(4, 0), at(4, 4), at(0, 4)}, {at(1, 1), at(1, 3), at(3, 3), at(3, 1)}};
  const PolygonSet square{{at(2, 2), at(6, 2), at(6, 6), at(2, 6)}};
  const PolygonSet sets[] = {ring, square};
  const auto both = SelectRegions(sets, plane, [](const RegionSample& s) {
    return s.Inside(0) && s.Inside(1);
  });
  double area = 0.0;
  for (const PolygonSet& set : both) {
    area += SetArea(set, plane);
    // A dot product near 1 means the outer loop runs counter-clockwise as seen from the side the
    // plane's normal points to, not merely that it lies in the plane.
    EXPECT_GT(cgmath::Dot(*NewellNormal(set[0]), plane.normal), 0.999999);
  }
  EXPECT_NEAR(area, 3.0, 1e-12);  // the 2 x 2 overlap less the 1 x 1 of the hole
  EXPECT_TRUE(Overlap(ring, square, plane));
  // The square reaches out to 6 on both axes and the ring ends at 4, so part of it is uncovered.
  EXPECT_FALSE(Covered(square, ring, plane));
}

TEST(PlanarOverlap, SelectionsRunOnManyThreadsAtOnce) {
  // Each call owns its scratch state: concurrent calls give the answers of serial ones.
  const Plane plane = XyPlane();
  std::vector<std::pair<PolygonSet, PolygonSet>> pairs;
  for (int i = 0; i < 16; ++i) {
    const double shift = 0.25 * i;
    // The first set is a ring with walls 0.5 thick; the second is a strip 1 wide and 0.5 high that
    // moves right by 0.25 each time. At shift 0 it lies half in the left wall, at 0.5 it fits
    // within the hole, and from 2 on it is clear of the ring.
    pairs.push_back({{Rect(0, 0, 2, 2), Reversed(Rect(0.5, 0.5, 1.5, 1.5))}, {Rect(shift, 0.75, shift + 1, 1.25)}});
  }
  std::vector<int> serial;
  // Packs two answers into one number: 0 for neither, 2 for overlap alone and 3 for overlap with
  // the strip covered. The strip is wider than the walls, so 3 does not occur here.
  for (const auto& [a, b] : pairs) serial.push_back(Overlap(a, b, plane) * 2 + Covered(b, a, plane));
  // Sized in advance so that the threads write to existing elements and never make the vector
  // grow.
  std::vector<int> parallel(pairs.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop variable changes while threads run.
    // The rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Thread t takes the pairs t, t + 4, t + 8 and t + 12, so no two threads write the same
      // element and no lock is needed.
      for (std::size_t i = t; i < pairs.size(); i += 4) {
        parallel[i] = Overlap(pairs[i].first, pairs[i].second, plane) * 2 + Covered(pairs[i].second, pairs[i].first, plane);
      }
    });
  }
  // All threads must have finished before `parallel` is read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(parallel, serial);
  // These two checks make sure the pairs give different answers; equal lists of one constant value
  // would prove little.
  EXPECT_NE(std::count(serial.begin(), serial.end(), 2), 0);  // overlapping, not covered
  EXPECT_NE(std::count(serial.begin(), serial.end(), 0), 0);  // inside the hole
}

TEST(PlanarOverlap, IsSimplePolygonSet) {
  const Plane plane = XyPlane();
  struct Case {
    const char* name;
    PolygonSet set;
    bool simple;
  };
  // In the bow-tie the edges (0,0)-(2,2) and (2,0)-(0,1) cross at x = y = 2/3. Points 0.5e-9 apart
  // count as repeated, while points 2e-9 apart are distinct. A straight angle is accepted, but a
  // path that runs back over itself is not, and loops may not touch even at one point.
  const Case cases[] = {
      {"square", {Rect(0, 0, 1, 1)}, true},
      {"bow-tie", {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 1, 0}}}, false},
      {"repeated point", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, false},
      {"points 0.5e-9 apart", {{{0, 0, 0}, {1, 0, 0}, {1, 0.5e-9, 0}, {1, 1, 0}, {0, 1, 0}}}, false},
      {"points 2e-9 apart", {{{0, 0, 0}, {1, 0, 0}, {1, 2e-9, 0}, {1, 1, 0}, {0, 1, 0}}}, true},
      {"spike", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 1, 0}, {0, 1, 0}}}, false},
      {"spike out and back along a side", {{{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, false},
      {"straight-angle point", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}, true},
      {"ring", {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))}, true},
      {"hole touching the outer loop at a point", {Rect(0, 0, 4, 4), Reversed(Rect(0, 1, 2, 3))}, false},
      {"hole touching at one corner", {Rect(0, 0, 4, 4), {{0, 0, 0}, {1, 2, 0}, {2, 1, 0}}}, false},
      {"hole outside", {Rect(0, 0, 1, 1), Reversed(Rect(2, 2, 3, 3))}, false},
      {"hole inside another hole", {Rect(0, 0, 10, 10), Reversed(Rect(1, 1, 9, 9)), Reversed(Rect(2, 2, 3, 3))}, false},
      {"two holes side by side", {Rect(0, 0, 10, 10), Reversed(Rect(1, 1, 4, 4)), Reversed(Rect(5, 5, 8, 8))}, true},
      {"two holes touching", {Rect(0, 0, 10, 10), Reversed(Rect(1, 1, 4, 4)), Reversed(Rect(4, 1, 8, 4))}, false},
      {"empty hole loop", {Rect(0, 0, 1, 1), {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSimplePolygonSet(c.set, plane), c.simple);
  }
}

TEST(ExtrusionValidation, RefusalsInOrder) {
  const PointLoop square = Rect(0, 0, 1, 1);
  struct Case {
    const char* name;
    PolygonSet set;
    const char* message;  // null: valid
  };
  // Rows with several faults fix the order of the checks: a hole both wound wrongly and off the
  // plane reports its winding, so that check comes before planarity. The symmetric bow-tie has a
  // signed area of zero and is refused as degenerate; the uneven one has an area of -1, gets past
  // that check and is refused for its crossing. A corner lifted 1e-9 still passes, one lifted 4e-9
  // does not.
  const Case cases[] = {
      {"empty set", {}, "extrusion produces a degenerate polygon"},
      {"two points", {{{0, 0, 0}, {1, 0, 0}}}, "extrusion produces a degenerate polygon"},
      {"collinear triangle", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, "extrusion produces a degenerate polygon"},
      {"symmetric bow-tie", {{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}}, "extrusion produces a degenerate polygon"},
      {"NaN in the outer loop", {{{0, 0, 0}, {1, 0, 0}, {1, kNaN, 0}, {0, 1, 0}}}, "extrusion produces a degenerate polygon"},
      {"hole wound like the outer loop", {Rect(0, 0, 4, 4), Rect(1, 1, 3, 3)}, "extrusion produces invalid loop winding"},
      {"hole of two points", {Rect(0, 0, 4, 4), {{1, 1, 0}, {2, 2, 0}}}, "extrusion produces invalid loop winding"},
      {"NaN in a hole", {Rect(0, 0, 4, 4), {{1, 1, 0}, {1, 3, 0}, {kNaN, 3, 0}, {3, 1, 0}}}, "extrusion produces invalid loop winding"},
      {"hole perpendicular", {Rect(0, 0, 4, 4), {{1, 1, 0}, {3, 1, 0}, {3, 1, 1}}}, "extrusion produces invalid loop winding"},
      {"corner lifted 4e-9", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 4e-9}}}, "extrusion produces nonfinite or nonplanar geometry"},
      {"corner lifted 1e-9", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1e-9}}}, nullptr},
      {"hole wound wrongly and off the plane", {Rect(0, 0, 4, 4), {{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}}}, "extrusion produces invalid loop winding"},
      {"hole reversed but lifted", {Rect(0, 0, 4, 4), Reversed({{1, 1, 1e-6}, {3, 1, 1e-6}, {3, 3, 1e-6}, {1, 3, 1e-6}})}, "extrusion produces nonfinite or nonplanar geometry"},
      {"bow-tie", {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 1, 0}}}, "extrusion produces intersecting polygon boundaries"},
      {"repeated point", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, "extrusion produces intersecting polygon boundaries"},
      {"hole touching the outer loop", {Rect(0, 0, 4, 4), Reversed(Rect(0, 1, 2, 3))}, "extrusion produces intersecting polygon boundaries"},
      {"square", {square}, nullptr},
      {"ring", {Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ValidateExtrusionPolygons(c.set);
    if (c.message == nullptr) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a valid result.
      EXPECT_TRUE(result.has_value()) << result.error().message;
      continue;
    }
    // Must be an assertion that ends the test, since the lines below read error(), which exists
    // only on failure.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, ModelError::kGeometry);
    EXPECT_EQ(result.error().message, c.message);
    // The gate sees bare loops, so its error is expected to name no entities and carry no
    // contexts.
    EXPECT_TRUE(result.error().entities.empty());
    EXPECT_TRUE(result.error().contexts.empty());
  }
}

TEST(ExtrusionValidation, MakeValidPolygons) {
  const Plane plane = XyPlane();
  const PolygonSet a{Rect(0, 0, 2, 2)};
  const PolygonSet b{Rect(1, 1, 3, 3)};
  const PolygonSet sets[] = {a, b};
  // Taking [1,2]x[1,2] out of the 2 x 2 square leaves an L of area 4 - 1 = 3 with six corners,
  // among them the inner one at (1,1).
  const auto difference = MakeValidPolygons(sets, plane, [](const RegionSample& s) {
    return s.Inside(0) && !s.Inside(1);
  });
  ASSERT_TRUE(difference.has_value());
  ASSERT_EQ(difference->size(), 1U);
  EXPECT_DOUBLE_EQ(SetArea((*difference)[0], plane), 3.0);
  EXPECT_EQ((*difference)[0][0].size(), 6U);

  // Selecting nothing is a success with no regions. The gate's refusal of an empty set applies to
  // a region, not to an empty list of regions.
  const auto none = MakeValidPolygons(sets, plane, [](const RegionSample&) { return false; });
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  // A ring minus a square touching its hole at a corner leaves a region whose hole touches
  // its outer loop: the gate refuses it with its own message.
  const PolygonSet ring{Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))};
  // The square takes the ring's lower left corner away, which moves the outer loop's boundary in
  // to (1,1), the point where the hole has its own corner.
  const PolygonSet notch{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  const PolygonSet pair[] = {ring, notch};
  const auto touching = MakeValidPolygons(pair, plane, [](const RegionSample& s) {
    return s.Inside(0) && !s.Inside(1);
  });
  // Asserted before error() is read on the next line.
  ASSERT_FALSE(touching.has_value());
  EXPECT_EQ(touching.error().message, "extrusion produces intersecting polygon boundaries");
}

}  // namespace
}  // namespace model::detail
