// The indexed planar selection, simplicity test and point location against the plain
// quadratic algorithms they replace: every pair of segments, every segment scanned for a
// sample offset, vertices found by a linear search, points tested loop by loop. The results
// must agree to the last bit on random sets with many crossings and near-coincident points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/geometry/PolygonLocator.h"
#include "model/src/polygons/PlanarArrangement.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail {
namespace {

using extrusion::SegmentSplits;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

// Sides and pieces no longer than this are dropped, and a segment no farther than this from a
// sample's midpoint counts as running through it.
constexpr double kDistance = 1e-9;

Plane XyPlane() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

// ---- The plain algorithms ------------------------------------------------------------------

double DistanceToSegment(const P3& p, const SegmentSplits& r) {
  // The projection onto the line is clamped to the segment. For a = (0,0,0), b = (2,0,0) and p =
  // (3,1,0), t is 6/4 = 1.5, clamped to 1, so the distance is taken to b and is the square root of
  // 2.
  const cgmath::Vector3<double> d = r.b - r.a;
  const double lengthSquared = cgmath::Dot(d, d);
  // A record of zero length keeps t at 0 and is measured as the point a, which avoids dividing by
  // zero.
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(p - r.a, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Distance(p, r.a + d * t);
}

// Gives how far to step sideways from a piece's midpoint so that the sample crosses no other
// segment. It starts from a quarter of the piece's length and shrinks to a quarter of the distance
// to the nearest segment that doesn't pass through the midpoint. With length 1 and a neighbour
// 2e-7 away, 0.25 becomes 5e-8.
double PlainSampleOffset(const P3& mid, double length, const std::vector<SegmentSplits>& records) {
  double h = 0.25 * length;
  for (const SegmentSplits& r : records) {
    const double distance = DistanceToSegment(mid, r);
    // The midpoint lies on its own record, at a distance of about zero. Counting that record would
    // shrink the step to nothing and put the samples of both sides on one point.
    if (distance > kDistance) h = std::min(h, 0.25 * distance);
  }
  return std::min(h, 1e-7);
}

// Turns d a quarter turn counterclockwise and scales it to `length`: (3, 4) with length 10 has
// scale 2 and gives (-8, 6). d must not be zero, since its length is the divisor.
cgmath::Vector2<double> LeftNormal(const cgmath::Vector2<double>& d, double length) {
  const double scale = length / cgmath::Length(d);
  return {-d.y * scale, d.x * scale};
}

// Each edge adds only the vertex where the walk enters it, which is its end when the walk runs it
// backwards. The vertex where it leaves is added by the next edge, so the closed loop doesn't
// repeat its first point.
PointLoop PlainLoopPoints(const std::vector<P3>& positions, const std::vector<ArrangementEdge>& edges,
                          const PlanarRegion& region) {
  PointLoop points;
  for (std::size_t k = 0; k < region.boundary.edges.size(); ++k) {
    const ArrangementEdge& e = edges[region.boundary.edges[k].GetValue()];
    points.push_back(positions[(region.boundary.reversed[k] ? e.end : e.start).GetValue()]);
  }
  // The first point on the segment between its neighbours goes, and the search restarts.
  for (bool removed = true; removed && points.size() > 3;) {
    removed = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The size is read again for each i, and n is added before subtracting so that the unsigned
      // index can't wrap below zero: with i = 0 and n = 5 the previous point is 4.
      const std::size_t n = points.size();
      if (PointOnSegment(points[i], points[(i + n - 1) % n], points[(i + 1) % n])) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        break;
      }
    }
  }
  return points;
}

// Cuts all sides at their meetings, keeps the pieces where `keep` differs between left and right,
// and builds regions from them. `keep` then decides once more, region by region, which of them
// belong to the result. The order of records, vertices and pieces matters, because the tests
// compare the output exactly.
std::vector<PolygonSet> PlainSelectRegions(std::span<const PolygonSet> sets, const Plane& plane,
                                           const std::function<bool(const P2&)>& keep) {
  std::vector<SegmentSplits> records;
  for (const PolygonSet& set : sets) {
    for (const PointLoop& loop : set) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const P3& a = loop[i];
        const P3& b = loop[(i + 1) % loop.size()];
        // The parameters 0 and 1 are the segment's ends. Splitting adds the meeting points between
        // them, and neighbouring parameters later bound one piece.
        if (cgmath::Distance(a, b) > kDistance) records.push_back({a, b, {0.0, 1.0}});
      }
    }
  }
  // Every pair is split before the first piece is made, since a record can be cut by records both
  // before and after it.
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = i + 1; j < records.size(); ++j) extrusion::SplitSegmentPair(records[i], records[j]);
  }
  std::vector<P3> positions;
  // The lowest index within tolerance wins, not the nearest vertex, so the result depends on the
  // order of calls. With a tolerance of 1e-9, points at 0, 0.8e-9 and 1.6e-9 along a line give
  // vertices 0, 0 and 1: the third is compared with the stored point 0, not with the second.
  auto findOrMake = [&](const P3& p) {
    for (std::size_t v = 0; v < positions.size(); ++v) {
      if (SamePoint(positions[v], p)) return v;
    }
    positions.push_back(p);
    return positions.size() - 1;
  };
  std::set<std::pair<std::size_t, std::size_t>> made;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  for (SegmentSplits& r : records) {
    // Cuts were found in the order of the pairs, not along the segment, so they must be sorted
    // before neighbours can bound a piece.
    std::sort(r.parameters.begin(), r.parameters.end());
    const cgmath::Vector3<double> d = r.b - r.a;
    for (std::size_t k = 0; k + 1 < r.parameters.size(); ++k) {
      const P3 p = r.a + d * r.parameters[k];
      const P3 q = r.a + d * r.parameters[k + 1];
      const double length = cgmath::Distance(p, q);
      // Several segments through one point leave repeated parameters: {0, 0.5, 0.5, 1} holds a
      // middle piece without length or direction. The negated comparison also drops a length that
      // is NaN.
      if (!(length > kDistance)) continue;
      const P3 mid = p + (q - p) * 0.5;
      const double h = PlainSampleOffset(mid, length, records);
      const P2 m2 = plane.Project(mid);
      const cgmath::Vector2<double> offset = LeftNormal(plane.Project(q) - plane.Project(p), h);
      // Equal answers on both sides mean that the piece isn't on the boundary. In a union, a side
      // of one polygon running inside the other has both samples kept and is dropped.
      if (keep(m2 + offset) == keep(m2 - offset)) continue;
      // Vertices are made only for pieces that passed the test above. Making them earlier would
      // store extra points, which could then win the search for later ones and change the
      // coordinates.
      const std::size_t from = findOrMake(p);
      const std::size_t to = findOrMake(q);
      // Both ends of a short piece can merge into one vertex, which leaves no edge. The ordered
      // pair makes the key independent of direction, so an overlap shared by two loops, met as (2,
      // 4) and again as (4, 2), is stored once.
      if (from == to || !made.insert(std::minmax(from, to)).second) continue;
      pieces.emplace_back(from, to);
    }
  }
  std::vector<ArrangementEdge> edges;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto [from, to] = pieces[k];
    // Ids equal the indices into `edges` and `positions`, and the lookups by GetValue() here and
    // in PlainLoopPoints depend on that.
    edges.push_back({EntityId(k), EntityId(from), EntityId(to), positions[from], positions[to]});
  }
  std::vector<PolygonSet> result;
  if (edges.empty()) return result;
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(edges, plane);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // One sample settles a whole region, because `keep` changes only across the pieces that became
    // edges. The first edge is taken in the direction in which the boundary walks it, so that the
    // left normal points to the side the walk has on its left.
    const ArrangementEdge& first = edges[regions[i].boundary.edges.front().GetValue()];
    const bool reversed = regions[i].boundary.reversed.front();
    const P3 s = reversed ? first.endPosition : first.startPosition;
    const P3 e = reversed ? first.startPosition : first.endPosition;
    const P3 mid = s + (e - s) * 0.5;
    const double h = PlainSampleOffset(mid, cgmath::Distance(s, e), records);
    if (!keep(plane.Project(mid) + LeftNormal(plane.Project(e) - plane.Project(s), h))) continue;
    PolygonSet set{PlainLoopPoints(positions, edges, regions[i])};
    // Only direct children become holes of this region. Their loops are reversed to run against
    // the outline, and a child is still tested by the outer loop as a region of its own.
    for (std::size_t j = 0; j < regions.size(); ++j) {
      if (regions[j].parent != i) continue;
      PointLoop hole = PlainLoopPoints(positions, edges, regions[j]);
      std::reverse(hole.begin(), hole.end());
      set.push_back(std::move(hole));
    }
    result.push_back(std::move(set));
  }
  return result;
}

// Refuses loops of fewer than three points, sides within the tolerance, neighbouring sides that
// fold back, and other sides that meet. Only then does it check how the holes lie. An empty set
// passes.
bool PlainIsSimple(const PolygonSet& polygons, const Plane& plane) {
  std::vector<std::pair<SegmentSplits, std::pair<std::size_t, std::size_t>>> edges;
  for (std::size_t l = 0; l < polygons.size(); ++l) {
    const std::size_t n = polygons[l].size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const P3& a = polygons[l][i];
      const P3& b = polygons[l][(i + 1) % n];
      if (!(cgmath::Distance(a, b) > kDistance)) return false;
      edges.push_back({{a, b, {0.0, 1.0}}, {l, i}});
    }
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const auto [li, ii] = edges[i].second;
      const auto [lj, ij] = edges[j].second;
      const std::size_t n = polygons[li].size();
      // Neighbouring sides share a corner and would always count as meeting, so they get a test of
      // their own. The modulo joins the last side to the first: with n = 4, side 3 is followed by
      // side 0.
      if (li == lj && (ij == (ii + 1) % n || ii == (ij + 1) % n)) {
        const cgmath::Vector3<double> di = edges[i].first.b - edges[i].first.a;
        const cgmath::Vector3<double> dj = edges[j].first.b - edges[j].first.a;
        // The cross product's length divided by the longer side is how far the shorter side strays
        // from the longer one's line. Sides (2,0,0) and (-1,0,0) have cross product 0 and dot
        // product -2, so they fold back and fail; (2,0,0) and (1,0,0) merely go straight on and
        // pass.
        const double longer = std::max(cgmath::Length(di), cgmath::Length(dj));
        if (cgmath::Length(cgmath::Cross(di, dj)) <= kDistance * longer && cgmath::Dot(di, dj) < 0.0) return false;
        continue;
      }
      // Splitting writes into its arguments, so it works on copies. The stored sides must keep
      // exactly two parameters, or a cut would be counted again in later pairs.
      SegmentSplits first = edges[i].first;
      SegmentSplits second = edges[j].first;
      extrusion::SplitSegmentPair(first, second);
      if (first.parameters.size() > 2 || second.parameters.size() > 2) return false;
    }
  }
  // One corner of each hole is enough, since no sides meet by now and a loop therefore lies wholly
  // on one side of any other. With no holes the body is skipped, so polygons[0] isn't read for an
  // empty set.
  for (std::size_t h = 1; h < polygons.size(); ++h) {
    const P2 q = plane.Project(polygons[h].front());
    if (!PointInPolygonSet({polygons[0]}, plane, q)) return false;
    for (std::size_t k = 1; k < polygons.size(); ++k) {
      if (k != h && PointInPolygonSet({polygons[k]}, plane, q)) return false;
    }
  }
  return true;
}

// ---- Random inputs -------------------------------------------------------------------------

// A star-shaped loop of `n` points whose radius jumps at random: two of them with the same
// centre cross at about as many points as they have.
PointLoop JaggedStar(std::mt19937_64& random, int n, double cx, double cy, double phase) {
  std::uniform_real_distribution<double> radius(0.5, 1.5);
  PointLoop loop;
  for (int i = 0; i < n; ++i) {
    // The product is a double before the division by n, so the steps are even: with n = 8 and i =
    // 2 the angle is the phase plus a quarter turn. Rising angles keep the star from crossing
    // itself and make it run counterclockwise.
    const double angle = phase + 2 * std::numbers::pi * i / n;
    const double r = radius(random);
    loop.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
  }
  return loop;
}

// Loops on a coarse integer grid: self-crossings, shared vertices, collinear overlaps.
PointLoop GridLoop(std::mt19937_64& random, int n) {
  std::uniform_int_distribution<int> coordinate(0, 6);
  PointLoop loop;
  // A braced list is evaluated from left to right, so x is drawn before y. With only 49 grid
  // positions a point can repeat, which gives sides of zero length.
  for (int i = 0; i < n; ++i) loop.push_back({double(coordinate(random)), double(coordinate(random)), 0});
  return loop;
}

// Every point moved by less than the point tolerance, so that the vertex search must merge
// pieces' ends that differ in their last digits.
PolygonSet Jittered(std::mt19937_64& random, PolygonSet set) {
  // Each axis moves by at most 4e-10, so a point moves by at most about 5.7e-10 and stays within
  // 1e-9 of where it was.
  std::uniform_real_distribution<double> jitter(-4e-10, 4e-10);
  for (PointLoop& loop : set) {
    for (P3& p : loop) p = {p.x + jitter(random), p.y + jitter(random), 0};
  }
  return set;
}

struct Pair {
  PolygonSet a, b;
};

// The trial number picks one of four kinds in turn: shifted stars, stars about one centre with the
// second jittered, grid loops, and a grid loop against its own jittered copy, whose sides nearly
// coincide along their whole length.
Pair RandomPair(std::mt19937_64& random, int trial) {
  std::uniform_int_distribution<int> size(20, 120);
  switch (trial % 4) {
    case 0:
      return {{JaggedStar(random, size(random), 0, 0, 0)}, {JaggedStar(random, size(random), 0.2, 0.1, 0.3)}};
    case 1: {
      PolygonSet a{JaggedStar(random, size(random), 0, 0, 0)};
      PolygonSet b{JaggedStar(random, size(random), 0, 0, 0.01)};
      return {a, Jittered(random, b)};
    }
    case 2:
      return {{GridLoop(random, 7), GridLoop(random, 5)}, {GridLoop(random, 8)}};
    default: {
      PolygonSet a{GridLoop(random, 9)};
      return {a, Jittered(random, a)};
    }
  }
}

TEST(PlanarSelectionIndex, SelectionEqualsThePlainAlgorithmExactly) {
  // The seed is fixed, so the trial number in a failure's trace leads back to the same input.
  std::mt19937_64 random(20261227);
  const Plane plane = XyPlane();
  // Set once a selection yields more than one region. Without this check, the comparisons could
  // pass on empty or single results alone.
  bool bitten = false;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const Pair pair = RandomPair(random, trial);
    const PolygonSet sets[] = {pair.a, pair.b};
    struct Operation {
      const char* name;
      bool (*keep)(bool, bool);
    };
    const Operation operations[] = {
        {"intersection", [](bool inA, bool inB) { return inA && inB; }},
        {"difference", [](bool inA, bool inB) { return inA && !inB; }},
        {"union", [](bool inA, bool inB) { return inA || inB; }},
    };
    for (const Operation& op : operations) {
      SCOPED_TRACE(op.name);
      // The indexed side answers by set number, 0 for pair.a and 1 for pair.b, while the plain
      // side tests the sample's coordinates against each set.
      const auto indexed = extrusion::SelectRegions(sets, plane, [&](const extrusion::RegionSample& s) {
        return op.keep(s.Inside(0), s.Inside(1));
      });
      const auto plain = PlainSelectRegions(sets, plane, [&](const P2& p) {
        return op.keep(PointInPolygonSet(pair.a, plane, p), PointInPolygonSet(pair.b, plane, p));
      });
      // Equality here covers the order of regions, loops and points as well as every coordinate.
      ASSERT_EQ(indexed, plain);
      bitten = bitten || plain.size() > 1;
    }
    EXPECT_EQ(IsSimplePolygonSet(pair.a, plane), PlainIsSimple(pair.a, plane));
    EXPECT_EQ(IsSimplePolygonSet(pair.b, plane), PlainIsSimple(pair.b, plane));
  }
  EXPECT_TRUE(bitten) << "the sample must hold selections of several regions";
}

TEST(PlanarSelectionIndex, SimplicityEqualsThePlainTestOnSimpleAndTouchingSets) {
  std::mt19937_64 random(77);
  const Plane plane = XyPlane();
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int simple = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    // A star with star holes: simple unless a hole reaches the outline or another hole.
    PolygonSet set{JaggedStar(random, 200, 0, 0, 0)};
    // Truncation gives 0 to 3 holes: a draw of 0.8 becomes 3.2 and then 3.
    const int holes = static_cast<int>(unit(random) * 4);
    for (int h = 0; h < holes; ++h) {
      PointLoop hole = JaggedStar(random, 12, unit(random) * 0.6 - 0.3, unit(random) * 0.6 - 0.3, 0);
      // Centre and radius shrink together. A centre is then at most 0.075 off on each axis and a
      // radius at most 0.375, so a hole reaches about 0.48 from the origin, while the outline's
      // corners start at 0.5. Whether holes meet each other is what decides these sets.
      for (P3& p : hole) p = {p.x * 0.25, p.y * 0.25, 0};
      std::reverse(hole.begin(), hole.end());
      set.push_back(std::move(hole));
    }
    const bool expected = PlainIsSimple(set, plane);
    simple += expected ? 1 : 0;
    ASSERT_EQ(IsSimplePolygonSet(set, plane), expected);
  }
  // Both answers must be common among the 200 sets, or a test that always returned the same one
  // could pass.
  EXPECT_GT(simple, 20);
  EXPECT_LT(simple, 180);
}

TEST(PlanarSelectionIndex, SimplicityOfShortLoopsEqualsThePlainTest) {
  // Points on a coarse grid, so that sides cross, touch, fold back and run along each other;
  // loops of 3 to 10 points, on both sides of the length where the index takes over.
  std::mt19937_64 random(91);
  const Plane plane = XyPlane();
  std::uniform_int_distribution<int> cell(0, 3);
  std::uniform_int_distribution<int> length(3, 10);
  int simple = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    SCOPED_TRACE(trial);
    PointLoop loop;
    const int n = length(random);
    for (int i = 0; i < n; ++i)
      loop.push_back({static_cast<double>(cell(random)), static_cast<double>(cell(random)), 0});
    const PolygonSet set{loop};
    const bool expected = PlainIsSimple(set, plane);
    simple += expected ? 1 : 0;
    ASSERT_EQ(IsSimplePolygonSet(set, plane), expected);
  }
  EXPECT_GT(simple, 200);
  EXPECT_LT(simple, 3800);
}

TEST(PlanarSelectionIndex, LocatorAnswersAsThePlainTests) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> coordinate(-1.6, 1.6);
  const Plane plane = XyPlane();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  std::vector<PolygonSet> sets;
  // Three sets have stars of 300 points and three have stars of 8, so long and short loops are
  // both asked. The grid loop is a second loop in each set.
  for (int s = 0; s < 6; ++s) sets.push_back({JaggedStar(random, s < 3 ? 300 : 8, 0, 0, s), GridLoop(random, 4)});
  sets.push_back({});                                     // empty set
  sets.push_back({{}});                                   // empty outer loop
  sets.push_back({{{0, 0, 0}, {kNaN, 1, 0}, {1, 1, 0}}});  // a NaN corner
  const PolygonSetLocator locator(sets, plane);
  std::vector<P2> points;
  for (int i = 0; i < 3000; ++i) points.push_back({coordinate(random), coordinate(random)});
  // Vertices and edge midpoints: the half-open crossing rule decides them.
  for (const PolygonSet& set : sets) {
    for (const PointLoop& loop : set) {
      // An empty loop never enters the body, so the modulo by its size isn't evaluated with zero.
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const P3& a = loop[i];
        const P3& b = loop[(i + 1) % loop.size()];
        points.push_back({a.x, a.y});
        points.push_back({0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
      }
    }
  }
  points.push_back({kNaN, 0});
  points.push_back({0, kNaN});
  points.push_back({-kInf, 0.5});
  points.push_back({0.5, kInf});
  for (const P2& q : points) {
    bool any = false;
    std::vector<std::size_t> containing;
    for (std::size_t s = 0; s < sets.size(); ++s) {
      const bool expected = PointInPolygonSet(sets[s], plane, q);
      any = any || expected;
      // Sets are visited in rising order, so SetsContaining must also return its indices in rising
      // order.
      if (expected) containing.push_back(s);
      ASSERT_EQ(locator.Contains(s, q), expected) << "set " << s << " at " << q.x << ", " << q.y;
    }
    ASSERT_EQ(locator.ContainsAny(q), any);
    ASSERT_EQ(locator.SetsContaining(q), containing) << "at " << q.x << ", " << q.y;
  }
}

// Points in tight clusters straddling cell borders, exact repeats, far points and points that
// are not finite, against a linear search in making order: the first vertex within 1e-9 wins,
// through every growth of the cell table.
TEST(PlanarSelectionIndex, VertexTableFindsTheFirstMadeAsALinearSearch) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  for (const double magnitude : {1.0, 1e6}) {
    SCOPED_TRACE(magnitude);
    extrusion::VertexTable table(magnitude);
    std::vector<P3> made;
    std::vector<P3> centres;
    std::size_t repeats = 0;
    for (int i = 0; i < 6000; ++i) {
      P3 p;
      // One draw chooses the kind: about 1% not finite, 39% new centres, 50% near an earlier
      // centre and 10% exact repeats of one. While there is no centre yet, any finite draw makes
      // one, so the pick below never indexes an empty list.
      const double pick = unit(random);
      if (pick < 0.01) {
        p = {pick < 0.005 ? kNaN : kInf, 0, 0};
      } else if (pick < 0.4 || centres.empty()) {
        // The z of 0 or 1 lets points that agree in x and y still be different vertices.
        p = {(unit(random) - 0.5) * magnitude, (unit(random) - 0.5) * magnitude, unit(random) < 0.5 ? 0.0 : 1.0};
        centres.push_back(p);
      } else {
        // Within a few tolerances of an earlier centre, on any side of it.
        const P3& c = centres[static_cast<std::size_t>(unit(random) * static_cast<double>(centres.size()))];
        // The spread is 3e-9 at both magnitudes, so a point lies up to 1.5e-9 from its centre on
        // each axis, which falls on both sides of the 1e-9 tolerance. Near 5e5 doubles are about
        // 6e-11 apart, so clusters still hold distinct points.
        const double spread = 3e-9 * std::max(1.0, magnitude * 1e-6);
        p = {c.x + (unit(random) - 0.5) * spread, c.y + (unit(random) - 0.5) * spread, c.z};
        if (pick > 0.9) p = c;
      }
      // Starts as the index a new vertex would get, so it is right without a special case when the
      // search finds nothing.
      std::size_t expected = made.size();
      for (std::size_t v = 0; v < made.size(); ++v) {
        if (SamePoint(made[v], p)) {
          expected = v;
          break;
        }
      }
      if (expected < made.size()) {
        ++repeats;
      } else {
        made.push_back(p);
      }
      ASSERT_EQ(table.FindOrMake(p), expected) << i;
    }
    ASSERT_EQ(table.Positions().size(), made.size());
    EXPECT_GT(repeats, 1000U) << "the sample must find many earlier vertices";
    EXPECT_GT(made.size(), 2500U) << "the sample must grow the table several times";
  }
}

}  // namespace
}  // namespace model::detail
