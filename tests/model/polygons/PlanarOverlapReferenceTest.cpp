// Randomized comparison of the planar selection, overlap, coverage and simplicity test with
// independent brute-force references: exact slab integration of areas and exact integer
// segment predicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

// The origin and axes match the world's, so areas taken through plane.Project can be compared
// directly with the reference areas, which read x and y and ignore z.
Plane XyPlane() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

// ---- Reference: areas by vertical slabs --------------------------------------------------
// Between two consecutive x values of all vertices and edge crossings no boundary edges
// cross, so along a vertical line the selected length varies linearly and the midpoint
// rule integrates it exactly.

struct Segment2 {
  P2 a, b;
};

// The modulo closes each loop with an edge from its last point to its first. The z coordinate is
// dropped, so the result stands for the set only when the set lies in the XY plane.
std::vector<Segment2> SegmentsOf(const PolygonSet& set) {
  std::vector<Segment2> segments;
  for (const PointLoop& loop : set) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const P3& a = loop[i];
      const P3& b = loop[(i + 1) % loop.size()];
      segments.push_back({{a.x, a.y}, {b.x, b.y}});
    }
  }
  return segments;
}

// Whether (x, y) lies in the set by the even-odd rule per loop (outer loop, minus holes),
// evaluated away from every boundary.
bool InsideReference(const PolygonSet& set, double x, double y) {
  for (std::size_t l = 0; l < set.size(); ++l) {
    bool inside = false;
    const PointLoop& loop = set[l];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const P3& a = loop[i];
      const P3& b = loop[(i + 1) % loop.size()];
      // An edge counts only if exactly one of its ends lies strictly left of x. A vertex shared by
      // two edges is therefore not counted twice, and a vertical edge is skipped, which keeps the
      // divisor b.x - a.x below from being zero.
      if ((a.x < x) == (b.x < x)) continue;
      const double yc = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
      // Only crossings below y toggle the flag, so an odd number of them means inside, whichever
      // way the loop winds. In the unit square at (0.5, 0.5) the crossings are at 0 and 1; only 0
      // is below, so the point is inside.
      if (yc < y) inside = !inside;
    }
    if (l == 0 && !inside) return false;
    if (l > 0 && inside) return false;
  }
  // An empty set skips the loop and contains nothing, which lets SetArea pass {} as its second
  // set.
  return !set.empty();
}

// Adds up width times height for each piece of a slab whose midpoint keep accepts, given inside-A
// and inside-B. The triangle (0,0), (2,0), (0,2) has one slab of width 2; at its middle x = 1 the
// height is 1, which gives the exact area 2. Each interval is tested against all the edges again,
// so this suits small sets only.
template <typename Keep>
double ReferenceArea(const PolygonSet& a, const PolygonSet& b, Keep keep) {
  std::vector<Segment2> segments = SegmentsOf(a);
  const std::vector<Segment2> more = SegmentsOf(b);
  segments.insert(segments.end(), more.begin(), more.end());
  std::vector<double> xs;
  for (const Segment2& s : segments) {
    xs.push_back(s.a.x);
    xs.push_back(s.b.x);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      const cgmath::Vector2<double> d1 = segments[i].b - segments[i].a;
      const cgmath::Vector2<double> d2 = segments[j].b - segments[j].a;
      const double denominator = cgmath::Cross(d1, d2);
      // Parallel pairs have no single crossing. Where collinear segments overlap, the overlap
      // starts and stops at end points whose x values are already in the list.
      if (denominator == 0.0) continue;
      const cgmath::Vector2<double> w = segments[j].a - segments[i].a;
      // Solves a1 + s * d1 = a2 + t * d2; the cross product with d2 removes t, and the one with d1
      // removes s. For (0,0)-(2,2) and (0,2)-(2,0) the denominator is -8 and both numerators are
      // -4, so s = t = 0.5 and the crossing is at x = 1.
      const double s = cgmath::Cross(w, d2) / denominator;
      const double t = cgmath::Cross(w, d1) / denominator;
      // The bounds can be strict because a crossing at a segment's end would only repeat an x
      // value collected above.
      if (s > 0 && s < 1 && t > 0 && t < 1) xs.push_back(segments[i].a.x + s * d1.x);
    }
  }
  std::sort(xs.begin(), xs.end());
  double area = 0.0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double width = xs[k + 1] - xs[k];
    // Vertices and crossings that share an x value leave duplicates in the sorted list, and these
    // form slabs without width.
    if (!(width > 0)) continue;
    const double x = 0.5 * (xs[k] + xs[k + 1]);
    std::vector<double> ys;
    for (const Segment2& s : segments) {
      if ((s.a.x < x) == (s.b.x < x)) continue;
      ys.push_back(s.a.y + (x - s.a.x) * (s.b.y - s.a.y) / (s.b.x - s.a.x));
    }
    std::sort(ys.begin(), ys.end());
    for (std::size_t m = 0; m + 1 < ys.size(); ++m) {
      const double y = 0.5 * (ys[m] + ys[m + 1]);
      // Coincident edges, such as a side shared by both sets, give equal heights. The midpoint
      // between them would lie on a boundary, where the inside test means nothing, so such
      // intervals are passed over.
      if (ys[m + 1] > ys[m] && keep(InsideReference(a, x, y), InsideReference(b, x, y))) {
        area += width * (ys[m + 1] - ys[m]);
      }
    }
  }
  return area;
}

// Adds signed areas, so a hole subtracts only if it runs clockwise. A loop that SelectRegions
// winds the wrong way therefore shows up as a wrong total in the comparisons.
double SelectedArea(const std::vector<PolygonSet>& regions, const Plane& plane) {
  double area = 0.0;
  for (const PolygonSet& set : regions) {
    for (const PointLoop& loop : set) {
      std::vector<P2> projected;
      for (const P3& p : loop) projected.push_back(plane.Project(p));
      area += SignedArea2D(projected);
    }
  }
  return area;
}

// ---- Random polygon sets -------------------------------------------------------------------

// A star-shaped loop (always simple), counter-clockwise unless `clockwise`.
PointLoop Star(std::mt19937_64& random, double cx, double cy, double rMin, double rMax, bool clockwise) {
  std::uniform_int_distribution<int> count(3, 9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(random);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(unit(random) * 2 * std::numbers::pi);
  std::sort(angles.begin(), angles.end());
  PointLoop loop;
  for (const double angle : angles) {
    const double r = rMin + (rMax - rMin) * unit(random);
    loop.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
  }
  if (clockwise) std::reverse(loop.begin(), loop.end());
  return loop;
}

PolygonSet RandomStarSet(std::mt19937_64& random) {
  std::uniform_real_distribution<double> position(0.0, 3.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double cx = position(random);
  const double cy = position(random);
  PolygonSet set{Star(random, cx, cy, 0.8, 2.0, unit(random) < 0.3)};
  if (unit(random) < 0.5) {
    // A hole around the same centre, inside the outer loop's smallest radius.
    const bool outerClockwise = NewellNormal(set[0])->z < 0;
    // The outer loop's winding is measured from its normal, not taken from the random draw above,
    // and the hole is asked for with the opposite one.
    set.push_back(Star(random, cx, cy, 0.1, 0.45, !outerClockwise));
  }
  return set;
}

// Axis-aligned rectangles on a half-unit grid: shared edges, collinear overlaps, T-junctions.
PolygonSet RandomGridSet(std::mt19937_64& random) {
  std::uniform_int_distribution<int> coordinate(0, 8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Draws an ordered pair of grid coordinates at least `minimum` steps apart and scales steps to
  // half units: draws of 6 and 1 give 0.5 and 3. Only b is redrawn, so each a from 0 to 8 needs a
  // partner far enough away. That holds for the 3 used here, but with a minimum above 4 the draw a
  // = 4 would loop forever.
  auto span = [&](int minimum) {
    int a = coordinate(random);
    int b = coordinate(random);
    while (std::abs(a - b) < minimum) b = coordinate(random);
    return std::pair{0.5 * std::min(a, b), 0.5 * std::max(a, b)};
  };
  // Three steps make a side at least 1.5 long. A hole inset by 0.5 on both sides then still has a
  // width of at least 0.5.
  const auto [x0, x1] = span(3);
  const auto [y0, y1] = span(3);
  PolygonSet set{{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}};
  if (unit(random) < 0.4) {
    const double hx0 = x0 + 0.5, hx1 = x1 - 0.5, hy0 = y0 + 0.5, hy1 = y1 - 0.5;
    // These points go up the left side first, so the hole runs clockwise against the
    // counter-clockwise outer loop.
    set.push_back({{hx0, hy0, 0}, {hx0, hy1, 0}, {hx1, hy1, 0}, {hx1, hy0, 0}});
  }
  if (unit(random) < 0.3) {
    // Reversing all loops together keeps hole and outer loop opposed while flipping the whole set,
    // so the comparisons also cover clockwise outer loops.
    for (PointLoop& loop : set) std::reverse(loop.begin(), loop.end());
  }
  return set;
}

double SetArea(const PolygonSet& set) {
  return std::abs(ReferenceArea(set, {}, [](bool inA, bool) { return inA; }));
}

// Checks one pair of sets against the slab reference: the area, emptiness and winding of four
// selections, then Overlap and Covered.
void CompareWithReference(const PolygonSet& a, const PolygonSet& b) {
  const Plane plane = XyPlane();
  const PolygonSet sets[] = {a, b};
  const double scale = SetArea(a) + SetArea(b);
  // The tolerance grows with the input areas, so rounding in large sets and slivers in small ones
  // are judged by the same relative measure.
  const double tolerance = 1e-12 * scale;
  struct Operation {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The same
    // function then drives both SelectRegions and the reference, so the two cannot disagree about
    // what an operation means.
    bool (*keep)(bool, bool);
  };
  const Operation operations[] = {
      {"intersection", [](bool inA, bool inB) { return inA && inB; }},
      {"difference", [](bool inA, bool inB) { return inA && !inB; }},
      {"union", [](bool inA, bool inB) { return inA || inB; }},
      {"symmetric difference", [](bool inA, bool inB) { return inA != inB; }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    // The index given to Inside is the position in `sets`: 0 is a and 1 is b.
    const auto selected = extrusion::SelectRegions(sets, plane, [&](const extrusion::RegionSample& s) {
      return op.keep(s.Inside(0), s.Inside(1));
    });
    const double expected = ReferenceArea(a, b, op.keep);
    EXPECT_NEAR(SelectedArea(selected, plane), expected, tolerance);
    // An area within the tolerance counts as nothing, so subtracting a set from itself must return
    // no region at all, not a sliver.
    EXPECT_EQ(selected.empty(), expected <= tolerance);
    for (const PolygonSet& region : selected) {
      ASSERT_FALSE(region.empty());
      EXPECT_GT(NewellNormal(region[0])->z, 0.0) << "outer loops run counter-clockwise";
    }
  }
  const double common = ReferenceArea(a, b, [](bool inA, bool inB) { return inA && inB; });
  const double outside = ReferenceArea(a, b, [](bool inA, bool inB) { return inA && !inB; });
  // Overlap means shared area, so sets that merely touch along an edge or at a corner must answer
  // false. Covered is the directed question whether any of a lies outside b.
  EXPECT_EQ(extrusion::Overlap(a, b, plane), common > tolerance);
  EXPECT_EQ(extrusion::Covered(a, b, plane), outside <= tolerance);
}

TEST(PlanarReference, SelectionOverlapAndCoverageOfRandomStars) {
  std::mt19937_64 random(20261221);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    CompareWithReference(RandomStarSet(random), RandomStarSet(random));
  }
}

TEST(PlanarReference, SelectionOverlapAndCoverageOfGridRectangles) {
  std::mt19937_64 random(4242);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const PolygonSet a = RandomGridSet(random);
    // Trials 0, 5, 10 and so on compare a set with its own copy. All edges then coincide, both
    // differences must be empty and a must count as covered.
    const PolygonSet b = trial % 5 == 0 ? a : RandomGridSet(random);
    CompareWithReference(a, b);
  }
}

// Sloping star edges against axis-aligned rectangles, whose vertical sides the slab reference uses
// only as slab limits.
TEST(PlanarReference, SelectionOverlapAndCoverageOfMixedSets) {
  std::mt19937_64 random(99);
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    CompareWithReference(RandomStarSet(random), RandomGridSet(random));
  }
}

// Stars of 1,000 points whose radii jump at random, around nearby centres, sometimes with a
// jagged hole: two of them cross at hundreds of points.
PolygonSet LargeCrossingStar(std::mt19937_64& random, double cx, double cy) {
  constexpr int kPoints = 1000;
  std::uniform_real_distribution<double> radius(1.0, 2.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Parentheses create one empty loop, the outer one, which the loop below fills
  // counter-clockwise.
  PolygonSet set(1);
  for (int i = 0; i < kPoints; ++i) {
    const double angle = 2 * std::numbers::pi * i / kPoints;
    const double r = radius(random);
    set[0].push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
  }
  if (unit(random) < 0.5) {
    PointLoop hole;
    // The index runs downwards, so the hole's 250 points go clockwise, against the outer loop.
    for (int i = kPoints / 4 - 1; i >= 0; --i) {
      const double angle = 2 * std::numbers::pi * i / (kPoints / 4);
      // Hole radii stay below 0.8 and outer radii start at 1.0, so the two jagged loops cannot
      // meet.
      const double r = 0.2 + 0.6 * unit(random);
      hole.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
    }
    set.push_back(std::move(hole));
  }
  return set;
}

// The slab integration again, for large sets: within a slab the crossings are sorted once and
// each loop's parity toggled on the way up, instead of testing every interval against every
// loop. The intervals and their classification are the same as ReferenceArea's. The result
// holds the area of each of the four cases [inside A][inside B].
struct CaseAreas {
  // Indexed as of[inside A][inside B]. The entry of[0][0] gathers only gaps between crossings,
  // such as an uncovered hole, and not the endless area around the sets.
  double of[2][2] = {{0, 0}, {0, 0}};
  template <typename Keep>
  double Selected(Keep keep) const {
    // Sums the cases that keep accepts, so one costly integration answers all the set operations
    // tested on a pair.
    double area = 0.0;
    for (int inA = 0; inA < 2; ++inA) {
      for (int inB = 0; inB < 2; ++inB) area += keep(inA == 1, inB == 1) ? of[inA][inB] : 0.0;
    }
    return area;
  }
};

CaseAreas LargeReferenceAreas(const PolygonSet& a, const PolygonSet& b) {
  struct Tagged {
    Segment2 s;
    // The set is 0 for a and 1 for b. The sweep needs both numbers to know which loop's parity a
    // crossing changes.
    std::size_t set, loop;
  };
  std::vector<Tagged> segments;
  for (std::size_t k = 0; k < 2; ++k) {
    const PolygonSet& set = k == 0 ? a : b;
    for (std::size_t l = 0; l < set.size(); ++l) {
      // Loops are passed one at a time because SegmentsOf returns a flat list that no longer tells
      // which loop an edge came from.
      for (const Segment2& s : SegmentsOf({set[l]})) segments.push_back({s, k, l});
    }
  }
  std::vector<double> xs;
  for (const Tagged& t : segments) {
    xs.push_back(t.s.a.x);
    xs.push_back(t.s.b.x);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      const Segment2& si = segments[i].s;
      const Segment2& sj = segments[j].s;
      const cgmath::Vector2<double> d1 = si.b - si.a;
      const cgmath::Vector2<double> d2 = sj.b - sj.a;
      const double denominator = cgmath::Cross(d1, d2);
      if (denominator == 0.0) continue;
      const cgmath::Vector2<double> w = sj.a - si.a;
      const double s = cgmath::Cross(w, d2) / denominator;
      const double t = cgmath::Cross(w, d1) / denominator;
      if (s > 0 && s < 1 && t > 0 && t < 1) xs.push_back(si.a.x + s * d1.x);
    }
  }
  std::sort(xs.begin(), xs.end());
  CaseAreas areas;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double width = xs[k + 1] - xs[k];
    if (!(width > 0)) continue;
    const double x = 0.5 * (xs[k] + xs[k + 1]);
    // The pointers refer to elements of `segments`, so that vector must not grow once the slabs
    // are being processed.
    std::vector<std::pair<double, const Tagged*>> ys;
    for (const Tagged& t : segments) {
      const Segment2& s = t.s;
      if ((s.a.x < x) == (s.b.x < x)) continue;
      ys.push_back({s.a.y + (x - s.a.x) * (s.b.y - s.a.y) / (s.b.x - s.a.x), &t});
    }
    // Only heights are compared, which leaves crossings at equal height in no fixed order. That
    // does no harm: no area is added between them, and all are toggled before the next gap with a
    // height.
    std::sort(ys.begin(), ys.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    // Below the lowest crossing a vertical line is outside every loop, so each slab starts with
    // all flags false.
    std::vector<bool> parityA(a.size(), false), parityB(b.size(), false);
    auto inside = [](const PolygonSet& set, const std::vector<bool>& parity) {
      // The same rule as InsideReference: inside loop 0 and outside all later loops. Testing for
      // an empty set first keeps parity[0] from being read from an empty vector.
      if (set.empty() || !parity[0]) return false;
      return std::find(parity.begin() + 1, parity.end(), true) == parity.end();
    };
    for (std::size_t m = 0; m + 1 < ys.size(); ++m) {
      // The crossing is toggled before the gap above it is measured. For a unit square with
      // crossings at 0 and 1, the toggle at 0 turns the flag on and the gap from 0 to 1 counts as
      // inside. The topmost crossing needs no toggle, as nothing is measured above it.
      const Tagged& t = *ys[m].second;
      (t.set == 0 ? parityA : parityB)[t.loop].flip();
      if (ys[m + 1].first > ys[m].first) {
        areas.of[inside(a, parityA)][inside(b, parityB)] += width * (ys[m + 1].first - ys[m].first);
      }
    }
  }
  return areas;
}

TEST(PlanarReference, SelectionOverlapAndCoverageOfLargeCrossingStars) {
  std::mt19937_64 random(1000);
  std::uniform_real_distribution<double> offset(-0.3, 0.3);
  const Plane plane = XyPlane();
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const PolygonSet a = LargeCrossingStar(random, 0, 0);
    const PolygonSet b = LargeCrossingStar(random, offset(random), offset(random));
    const PolygonSet sets[] = {a, b};
    const CaseAreas reference = LargeReferenceAreas(a, b);
    const double scale = reference.Selected([](bool inA, bool inB) { return inA || inB; });
    const double tolerance = 1e-12 * scale;
    bool (*const keeps[])(bool, bool) = {
        [](bool inA, bool inB) { return inA && inB; }, [](bool inA, bool inB) { return inA && !inB; },
        [](bool inA, bool inB) { return inA || inB; }, [](bool inA, bool inB) { return inA != inB; }};
    std::size_t regions = 0;
    for (const auto keep : keeps) {
      const auto selected = extrusion::SelectRegions(
          sets, plane, [&](const extrusion::RegionSample& s) { return keep(s.Inside(0), s.Inside(1)); });
      EXPECT_NEAR(SelectedArea(selected, plane), reference.Selected(keep), tolerance);
      // Regions are counted over all four operations, so the check below fails if the stars stop
      // crossing often enough to be a demanding input.
      regions += selected.size();
    }
    EXPECT_GT(regions, 100u) << "the stars must cross many times";
    const double outside = reference.Selected([](bool inA, bool inB) { return inA && !inB; });
    EXPECT_EQ(extrusion::Covered(a, b, plane), outside <= tolerance);
    // Each set covers the ring from radius 0.8 to just under 1 about its centre. With centres at
    // most 0.3 apart on each axis two such rings cross, so there is shared area in each trial.
    EXPECT_TRUE(extrusion::Overlap(a, b, plane));
  }
}

// ---- Reference: simplicity by exact integer predicates -------------------------------------

long Orientation(const P3& a, const P3& b, const P3& c) {
  // Twice the signed area of the triangle abc, positive when c lies left of the line from a to b:
  // (0,0), (2,0), (1,1) gives 2. With integer coordinates from 0 to 5 the products are small
  // integers, so the sign is exact.
  const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// True for the end points too: p must be on the line through a and b and within their bounding
// box.
bool OnSegment(const P3& p, const P3& a, const P3& b) {
  return Orientation(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool SegmentsMeet(const P3& a, const P3& b, const P3& c, const P3& d) {
  const long o1 = Orientation(a, b, c), o2 = Orientation(a, b, d);
  const long o3 = Orientation(c, d, a), o4 = Orientation(c, d, b);
  // A proper crossing, where each segment has its ends strictly on opposite sides of the other.
  // Touching ends and collinear overlaps have a zero orientation and are left to the next line.
  if (o1 != o2 && o3 != o4 && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0) return true;
  return OnSegment(c, a, b) || OnSegment(d, a, b) || OnSegment(a, c, d) || OnSegment(b, c, d);
}

bool InsideLoopExact(const PointLoop& loop, const P3& q) {
  bool inside = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const P3& pi = loop[i];
    const P3& pj = loop[j];
    // One end must be above q and the other not, so horizontal edges are skipped and the division
    // by pj.y - pi.y never meets a zero.
    if ((pi.y > q.y) != (pj.y > q.y) &&
        q.x < (pj.x - pi.x) * (q.y - pi.y) / (pj.y - pi.y) + pi.x) {
      inside = !inside;
    }
  }
  return inside;
}

bool SimpleReference(const PolygonSet& set) {
  struct Edge {
    P3 a, b;
    std::size_t loop, index;
  };
  std::vector<Edge> edges;
  for (std::size_t l = 0; l < set.size(); ++l) {
    for (std::size_t i = 0; i < set[l].size(); ++i) {
      const P3& a = set[l][i];
      const P3& b = set[l][(i + 1) % set[l].size()];
      // Two equal neighbouring points make the set not simple. Leaving here also means that later
      // steps can tell the two ends of an edge apart by value.
      if (a == b) return false;
      edges.push_back({a, b, l, i});
    }
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const Edge& e = edges[i];
      const Edge& f = edges[j];
      const std::size_t n = set[e.loop].size();
      // The modulo makes the last and the first edge of a loop neighbours as well. In a triangle
      // all pairs are neighbours.
      if (e.loop == f.loop && (f.index == (e.index + 1) % n || e.index == (f.index + 1) % n)) {
        // Neighbours share one end; anything more is a fold back along the line.
        const P3& shared = f.index == (e.index + 1) % n ? e.b : e.a;
        const P3& farE = shared == e.b ? e.a : e.b;
        const P3& farF = shared == f.a ? f.b : f.a;
        // For (0,0), (2,0), (1,0) the far end (1,0) lies on the first edge, so the loop folds back
        // and is refused. For (0,0), (1,0), (2,0) neither far end lies on the other edge, so a
        // straight angle is allowed.
        if (OnSegment(farE, f.a, f.b) || OnSegment(farF, e.a, e.b)) return false;
        continue;
      }
      // Edges that are not neighbours may not even touch, so a hole resting on the outer loop at
      // one point is refused.
      if (SegmentsMeet(e.a, e.b, f.a, f.b)) return false;
    }
  }
  // This must follow the edge checks. Once no edges of different loops meet, a hole lies entirely
  // on one side of any other loop, and its first point decides for all of it.
  for (std::size_t h = 1; h < set.size(); ++h) {
    if (!InsideLoopExact(set[0], set[h][0])) return false;
    for (std::size_t k = 1; k < set.size(); ++k) {
      if (k != h && InsideLoopExact(set[k], set[h][0])) return false;
    }
  }
  return true;
}

TEST(PlanarReference, SimplicityOfRandomIntegerLoops) {
  std::mt19937_64 random(5);
  // Only 36 grid points are possible, so repeated points, touching corners and collinear edges
  // turn up often.
  std::uniform_int_distribution<int> coordinate(0, 5);
  std::uniform_int_distribution<int> count(3, 6);
  std::uniform_int_distribution<int> holes(0, 2);
  const Plane plane = XyPlane();
  int simple = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    PolygonSet set;
    // One to three loops, with winding left to chance. SimpleReference does not look at winding,
    // so IsSimplePolygonSet is expected not to depend on it either.
    const int loops = 1 + holes(random);
    for (int l = 0; l < loops; ++l) {
      PointLoop loop;
      const int n = count(random);
      for (int i = 0; i < n; ++i) loop.push_back({double(coordinate(random)), double(coordinate(random)), 0});
      set.push_back(std::move(loop));
    }
    const bool expected = SimpleReference(set);
    simple += expected ? 1 : 0;
    ASSERT_EQ(IsSimplePolygonSet(set, plane), expected);
  }
  // The sample must hold both answers in number, or it tests nothing.
  EXPECT_GT(simple, 200);
  EXPECT_LT(simple, 2800);
}

}  // namespace
}  // namespace model::detail
