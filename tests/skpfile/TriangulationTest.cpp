// Face triangulation: areas, containment and ids over a table of polygons with holes, the
// degenerate rings that must end without triangles, and a randomized comparison with earcut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <mapbox/earcut.hpp>

#include "skpfile/Triangulation.h"

namespace {

using skpfile::IdTriangle;
using XY = std::array<double, 2>;
using Loop = std::vector<XY>;

// A polygon with holes in the XY plane; ids are assigned ring after ring from 1, except where
// a case shares ids on purpose.
struct Polygon {
  std::map<std::int64_t, std::array<double, 3>> positions;
  std::vector<std::vector<std::int64_t>> rings;
};

Polygon FromLoops(const std::vector<Loop>& loops) {
  Polygon p;
  std::int64_t next = 1;
  for (const Loop& loop : loops) {
    std::vector<std::int64_t> ring;
    for (const XY& v : loop) {
      p.positions[next] = {v[0], v[1], 0.0};
      ring.push_back(next++);
    }
    p.rings.push_back(ring);
  }
  return p;
}

Loop Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Loop Reversed(Loop l) { return {l.rbegin(), l.rend()}; }
Loop Diamond(double cx, double cy) { return {{cx, cy - 0.5}, {cx + 0.5, cy}, {cx, cy + 0.5}, {cx - 0.5, cy}}; }

double LoopArea(const Loop& l) {
  double s = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    s += l[i][0] * l[(i + 1) % l.size()][1] - l[(i + 1) % l.size()][0] * l[i][1];
  }
  return 0.5 * s;
}

// Crossing-number test written apart from the reader's.
bool Inside(const Loop& l, double x, double y) {
  int crossings = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const XY& a = l[i];
    const XY& b = l[(i + 1) % l.size()];
    if ((a[1] <= y && b[1] > y) || (b[1] <= y && a[1] > y)) {
      const double t = (y - a[1]) / (b[1] - a[1]);
      if (x < a[0] + t * (b[0] - a[0])) ++crossings;
    }
  }
  return crossings % 2 == 1;
}

Loop LoopOf(const Polygon& p, std::size_t ring) {
  Loop l;
  for (const std::int64_t id : p.rings[ring]) l.push_back({p.positions.at(id)[0], p.positions.at(id)[1]});
  return l;
}

double TriangleArea(const Polygon& p, const IdTriangle& t) {
  const auto& a = p.positions.at(t[0]);
  const auto& b = p.positions.at(t[1]);
  const auto& c = p.positions.at(t[2]);
  return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Every id is a ring vertex, every triangle turns counter-clockwise, points near its corners
// and its centroid lie inside the outer ring and outside every hole, and the areas add up.
void ExpectTriangulates(const Polygon& p, const std::vector<IdTriangle>& triangles, double area) {
  std::set<std::int64_t> ids;
  for (const auto& ring : p.rings) ids.insert(ring.begin(), ring.end());
  const Loop outer = LoopOf(p, 0);
  double sum = 0;
  for (const IdTriangle& t : triangles) {
    for (const std::int64_t id : t) ASSERT_TRUE(ids.contains(id)) << id;
    const double a = TriangleArea(p, t);
    EXPECT_GE(a, -1e-12);
    sum += a;
    if (a < 1e-9) continue;
    for (const std::array<double, 3> w : {std::array<double, 3>{1 / 3.0, 1 / 3.0, 1 / 3.0},
                                          {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}}) {
      double x = 0, y = 0;
      for (int k = 0; k < 3; ++k) {
        x += w[k] * p.positions.at(t[k])[0];
        y += w[k] * p.positions.at(t[k])[1];
      }
      EXPECT_TRUE(Inside(outer, x, y)) << x << "," << y;
      for (std::size_t h = 1; h < p.rings.size(); ++h) EXPECT_FALSE(Inside(LoopOf(p, h), x, y)) << x << "," << y;
    }
  }
  EXPECT_NEAR(sum, area, 1e-9 * std::max(1.0, std::fabs(area)));
}

std::vector<IdTriangle> Triangulate(const Polygon& p, std::array<double, 3> normal = {0, 0, 1}) {
  return skpfile::triangulate_face(p.positions, p.rings, normal);
}

TEST(Triangulation, PolygonsWithHoles) {
  const Loop concave = {{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}};
  const Loop arrow = {{0, 0}, {6, 0}, {6, -2}, {10, 3}, {6, 8}, {6, 6}, {0, 6}, {2, 3}};
  const Loop collinear = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 3}, {6, 6}, {3, 6}, {0, 6}, {0, 3}};
  struct Case {
    const char* name;
    std::vector<Loop> loops;
    double area;
    std::optional<std::size_t> count;
  };
  const Case cases[] = {
      {"triangle", {{{0, 0}, {4, 0}, {0, 3}}}, 6.0, 1},
      {"convex hexagon", {{{2, 0}, {4, 0}, {6, 2}, {4, 4}, {2, 4}, {0, 2}}}, 16.0, 4},
      {"concave pentagon", {concave}, LoopArea(concave), 3},
      {"concave octagon", {arrow}, LoopArea(arrow), 6},
      {"dart quadrilateral", {{{0, 0}, {5, 2}, {10, 0}, {5, 8}}}, LoopArea({{0, 0}, {5, 2}, {10, 0}, {5, 8}}), 2},
      {"dart concave at r0", {{{5, 2}, {10, 0}, {5, 8}, {0, 0}}}, LoopArea({{5, 2}, {10, 0}, {5, 8}, {0, 0}}), 2},
      {"clockwise outer", {Reversed(concave)}, LoopArea(concave), 3},
      {"square with one hole", {Rect(0, 0, 10, 10), Reversed(Rect(3, 3, 7, 7))}, 84.0, 8},
      {"hole given counter-clockwise", {Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)}, 84.0, 8},
      {"square with two holes", {Rect(0, 0, 20, 10), Rect(2, 2, 8, 8), Rect(12, 2, 18, 8)}, 128.0, {}},
      {"two holes one above the other", {Rect(0, 0, 10, 20), Rect(2, 2, 8, 8), Rect(2, 12, 8, 18)}, 128.0, {}},
      {"hole inside a hole", {Rect(0, 0, 10, 10), Rect(2, 2, 8, 8), Rect(4, 4, 6, 6)}, 64.0, {}},
      {"collinear points", {collinear}, 36.0, {}},
      {"hole with collinear points", {Rect(0, 0, 10, 10), {{3, 3}, {5, 3}, {7, 3}, {7, 7}, {3, 7}}}, 84.0, {}},
      // Holes that see no corner of the outline past the two bars, which are bridged after
      // them: v + 2h − 2 triangles all the same.
      {"hole between two bars",
       {Rect(0, 0, 10, 10), Rect(4.5, 4.5, 5.5, 5.5), Rect(7, 1, 8, 9), Rect(2, 1, 3, 9)}, 83.0, 20},
      {"hole between two bars across",
       {Rect(0, 0, 10, 10), Rect(4.5, 4.5, 5.5, 5.5), Rect(1, 7, 9, 8), Rect(1, 2, 9, 3)}, 83.0, 20},
      {"two holes between two bars",
       {Rect(0, 0, 10, 10), Rect(3.5, 4.5, 4.5, 5.5), Rect(5.5, 4.5, 6.5, 5.5), Rect(7, 1, 8, 9),
        Rect(2, 1, 3, 9)},
       82.0, 26},
      {"two holes between two bars across",
       {Rect(0, 0, 10, 10), Rect(4.5, 3.5, 5.5, 4.5), Rect(4.5, 5.5, 5.5, 6.5), Rect(1, 7, 9, 8),
        Rect(1, 2, 9, 3)},
       82.0, 26},
      // Three diamonds with their corners on one line, the middle one bridged last: the
      // bridge from the second to the first must not run through its two corners.
      {"diamonds in a row", {Rect(0, 0, 10, 10), Diamond(5, 7.5), Diamond(5, 1.5), Diamond(5, 4.5)}, 98.5, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Polygon p = FromLoops(c.loops);
    const std::vector<IdTriangle> triangles = Triangulate(p);
    ExpectTriangulates(p, triangles, std::fabs(c.area));
    if (c.count) EXPECT_EQ(triangles.size(), *c.count);
  }
}

TEST(Triangulation, HoleTouchingTheOutline) {
  // The hole shares vertex 2 of the outline.
  Polygon p;
  const Loop outer = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (std::size_t i = 0; i < outer.size(); ++i) p.positions[std::int64_t(i + 1)] = {outer[i][0], outer[i][1], 0};
  p.positions[10] = {6, 4, 0};
  p.positions[11] = {4, 4, 0};
  p.rings = {{1, 2, 3, 4, 5}, {2, 11, 10}};
  ExpectTriangulates(p, Triangulate(p), 100.0 - 4.0);
}

TEST(Triangulation, QuadrilateralShortcut) {
  // Both orientations split along r0–r2, and positions are not needed.
  for (const std::vector<std::int64_t> ring : {std::vector<std::int64_t>{1, 2, 3, 4}, {1, 4, 3, 2}}) {
    const Polygon p = FromLoops({Rect(0, 0, 1, 1)});
    const auto triangles = skpfile::triangulate_face(p.positions, {ring}, {0, 0, 1});
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0], (IdTriangle{ring[0], ring[1], ring[2]}));
    EXPECT_EQ(triangles[1], (IdTriangle{ring[0], ring[2], ring[3]}));
  }
  EXPECT_EQ(skpfile::triangulate_face({}, {{7, 8, 9, 10}}, {0, 0, 1}).size(), 2u);
  EXPECT_EQ(skpfile::triangulate_face({}, {{7, 8, 9}}, {0, 0, 1}).size(), 1u);
}

TEST(Triangulation, ProjectionFollowsTheNormal) {
  // A face in the XZ plane seen along −Y, and a zero normal projecting onto XY.
  Polygon vertical;
  const Loop l = {{0, 0}, {4, 0}, {4, 1}, {2, 3}, {0, 1}};
  for (std::size_t i = 0; i < l.size(); ++i) vertical.positions[std::int64_t(i + 1)] = {l[i][0], 0, l[i][1]};
  vertical.rings = {{1, 2, 3, 4, 5}};
  double sum = 0;
  for (const IdTriangle& t : Triangulate(vertical, {0, -1, 0})) {
    const auto& a = vertical.positions.at(t[0]);
    const auto& b = vertical.positions.at(t[1]);
    const auto& c = vertical.positions.at(t[2]);
    // Counter-clockwise seen from −Y: (b − a) × (c − a) points along −Y.
    const double ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
    EXPECT_LT(ny, 0.0);
    sum += -0.5 * ny;
  }
  EXPECT_NEAR(sum, LoopArea(l), 1e-12);
  const Polygon flat = FromLoops({{{0, 0}, {4, 0}, {4, 1}, {2, 3}, {0, 1}}});
  ExpectTriangulates(flat, Triangulate(flat, {0, 0, 0}), LoopArea(l));
}

TEST(Triangulation, DegenerateRingsEndWithFewerTriangles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Loop> loops;
    std::size_t maxTriangles;
    std::optional<double> area;  // when the ring still has a definite area
  };
  const Case cases[] = {
      {"two vertices", {{{0, 0}, {1, 0}}}, 0, 0.0},
      {"one vertex", {{{0, 0}}}, 0, 0.0},
      {"five collinear points", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}}, 0, 0.0},
      {"zero area, one point", {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}, 0, 0.0},
      {"there and back", {{{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}}}, 0, 0.0},
      {"repeated vertex", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}}, 3, 16.0},
      {"NaN position", {{{0, 0}, {4, 0}, {nan, 2}, {4, 4}, {0, 4}}}, 0, {}},
      {"infinite position", {{{0, 0}, {4, 0}, {INFINITY, 2}, {4, 4}, {0, 4}}}, 0, {}},
      {"NaN in a hole", {Rect(0, 0, 10, 10), {{3, 3}, {nan, 3}, {7, 7}}}, 0, {}},
      {"bow tie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-1, 2}}}, 3, {}},
      {"hole of two vertices", {Rect(0, 0, 10, 10), {{3, 3}, {5, 5}}}, 8, 100.0},
      {"hole of zero area", {Rect(0, 0, 10, 10), {{3, 3}, {4, 4}, {5, 5}}}, 8, 100.0},
      {"overlapping holes", {Rect(0, 0, 10, 10), Rect(2, 2, 6, 6), Rect(4, 4, 8, 8)}, 8, {}},
      {"hole equal to the outline", {Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)}, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Polygon p = FromLoops(c.loops);
    const std::vector<IdTriangle> triangles = Triangulate(p);
    EXPECT_LE(triangles.size(), c.maxTriangles);
    std::set<std::int64_t> ids;
    for (const auto& ring : p.rings) ids.insert(ring.begin(), ring.end());
    for (const IdTriangle& t : triangles) {
      for (const std::int64_t id : t) EXPECT_TRUE(ids.contains(id));
    }
    if (c.area) ExpectTriangulates(p, triangles, *c.area);
  }
  // A vertex without a position gives nothing; so do no rings at all.
  Polygon missing = FromLoops({{{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}}});
  missing.positions.erase(3);
  EXPECT_TRUE(Triangulate(missing).empty());
  EXPECT_TRUE(skpfile::triangulate_face({}, {}, {0, 0, 1}).empty());
  EXPECT_TRUE(skpfile::clip_ears({}).empty());
  EXPECT_TRUE(skpfile::triangulate_rings({}).empty());
}

// A star polygon around (cx, cy): n corners at increasing angles, radii in [r0, r1].
Loop Star(std::mt19937_64& rng, double cx, double cy, std::size_t n, double r0, double r1) {
  std::uniform_real_distribution<double> radius(r0, r1);
  Loop l;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (double(i) + 0.5 * (rng() % 1000) / 1000.0) / double(n);
    const double r = radius(rng);
    l.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return l;
}

TEST(Triangulation, RandomStarsWithHolesAgreeWithEarcut) {
  std::mt19937_64 rng(43);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<Loop> loops = {Star(rng, 0, 0, 8 + rng() % 60, 6.0, 10.0)};
    const std::size_t holes = rng() % 5;
    double area = std::fabs(LoopArea(loops[0]));
    for (std::size_t h = 0; h < holes; ++h) {
      const double a = 2 * M_PI * double(h) / 5.0;
      loops.push_back(Star(rng, 3.5 * std::cos(a), 3.5 * std::sin(a), 3 + rng() % 12, 0.4, 1.1));
      area -= std::fabs(LoopArea(loops.back()));
    }
    const Polygon p = FromLoops(loops);
    const std::vector<IdTriangle> ours = Triangulate(p);
    ExpectTriangulates(p, ours, area);

    std::vector<std::vector<std::array<double, 2>>> input(loops.begin(), loops.end());
    const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(input);
    std::vector<XY> flat;
    for (const Loop& l : loops) flat.insert(flat.end(), l.begin(), l.end());
    double theirs = 0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
      const XY& a = flat[indices[i]];
      const XY& b = flat[indices[i + 1]];
      const XY& c = flat[indices[i + 2]];
      theirs += std::fabs(0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])));
    }
    double sum = 0;
    for (const IdTriangle& t : ours) sum += TriangleArea(p, t);
    EXPECT_NEAR(sum, theirs, 1e-9 * theirs);
  }
}

// The bridging rule by whole scans: for each hole in turn (clockwise), from its rightmost
// vertex (lowest on a tie) to the ring vertex nearest to it (the earliest in the ring on a
// tie) that it sees, among those at or right of it first, up to 64 tries each way; seeing
// means pointing into the ring's corner, properly crossing no edge of the ring or of any
// hole, and passing through no vertex whose edges leave it to both sides. Written apart from
// the reader's, which must choose the same bridges.
namespace reference {

using skpfile::ProjectedPoint;
using skpfile::ProjectedRing;

double Cross(const ProjectedPoint& a, const ProjectedPoint& b, const ProjectedPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Area(const ProjectedRing& r) {
  double s = 0;
  for (std::size_t i = 0; i < r.size(); ++i) s += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
  return 0.5 * s;
}

// Vertices strictly inside the segment p1–p2, each with the sides of p1–p2 that the edges
// through it leave to.
using Through = std::map<std::pair<double, double>, std::set<bool>>;

bool Crosses(const ProjectedPoint& p1, const ProjectedPoint& p2, const ProjectedRing& ring, Through& through) {
  const auto inside = [&](const ProjectedPoint& q) {
    const double along = (q.x - p1.x) * (p2.x - p1.x) + (q.y - p1.y) * (p2.y - p1.y);
    return Cross(p1, p2, q) == 0 && along > 0 && along < (p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y);
  };
  for (std::size_t i = 0, prev = ring.size() - 1; i < ring.size(); prev = i++) {
    const ProjectedPoint& q1 = ring[prev];
    const ProjectedPoint& q2 = ring[i];
    const double d1 = Cross(q1, q2, p1), d2 = Cross(q1, q2, p2);
    const double d3 = Cross(p1, p2, q1), d4 = Cross(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    if (inside(q1) && d4 != 0) through[{q1.x, q1.y}].insert(d4 > 0);
    if (inside(q2) && d3 != 0) through[{q2.x, q2.y}].insert(d3 > 0);
  }
  return std::any_of(through.begin(), through.end(), [](const auto& t) { return t.second.size() == 2; });
}

ProjectedRing Bridge(ProjectedRing outer, std::vector<ProjectedRing> holes) {
  if (Area(outer) < 0) std::reverse(outer.begin(), outer.end());
  for (ProjectedRing& hole : holes) {
    if (Area(hole) > 0) std::reverse(hole.begin(), hole.end());
  }
  const auto rightmost = [](const ProjectedRing& hole) {
    std::size_t b = 0;
    for (std::size_t i = 1; i < hole.size(); ++i) {
      if (hole[i].x > hole[b].x || (hole[i].x == hole[b].x && hole[i].y < hole[b].y)) b = i;
    }
    return b;
  };
  // Holes whose tries all fail wait, then go rightmost first to the node the ray finds.
  std::vector<bool> bridged(holes.size(), false);
  std::vector<std::size_t> order(holes.size());
  for (std::size_t h = 0; h < holes.size(); ++h) order[h] = h;
  std::vector<std::size_t> waiting;
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (const std::size_t h : pass == 0 ? order : waiting) {
      ProjectedRing& hole = holes[h];
      const std::size_t b = rightmost(hole);
      const ProjectedPoint from = hole[b];
      const auto locallyInside = [&](std::size_t t) {
        const std::size_t n = outer.size();
        const ProjectedPoint &p = outer[(t + n - 1) % n], &c = outer[t], &next = outer[(t + 1) % n];
        const bool left = Cross(p, c, from) >= 0, leftNext = Cross(c, next, from) >= 0;
        return Cross(p, c, next) >= 0 ? left && leftNext : left || leftNext;
      };
      const auto sees = [&](std::size_t t) {
        if (!locallyInside(t)) return false;
        Through through;
        if (Crosses(from, outer[t], outer, through)) return false;
        for (std::size_t k = 0; k < holes.size(); ++k) {
          if (!bridged[k] && Crosses(from, outer[t], holes[k], through)) return false;
        }
        return true;
      };
      // The ray to the right: the nearest edge of the ring it meets (the one whose end is
      // further right, lower on a tie, among those met at the same place), then the node at the
      // smallest angle to the ray in the triangle of from, the meeting point and that end.
      const auto further = [](const ProjectedPoint& a, const ProjectedPoint& c) {
        return a.x > c.x || (a.x == c.x && a.y < c.y) ? a : c;
      };
      const auto alongRay = [&]() -> std::optional<std::size_t> {
        double hitX = INFINITY;
        ProjectedPoint far{};
        for (std::size_t i = 0; i < outer.size(); ++i) {
          const ProjectedPoint& e0 = outer[i];
          const ProjectedPoint& e1 = outer[(i + 1) % outer.size()];
          const ProjectedPoint& a = e0.y < e1.y ? e0 : e1;
          const ProjectedPoint& c = e0.y < e1.y ? e1 : e0;
          if (a.y == c.y || from.y < a.y || from.y > c.y) continue;
          const double x = a.x + (from.y - a.y) * (c.x - a.x) / (c.y - a.y);
          const ProjectedPoint end = further(a, c);
          const ProjectedPoint best = further(far, end);
          if (x >= from.x && (x < hitX || (x == hitX && best.x == end.x && best.y == end.y))) {
            hitX = x;
            far = end;
          }
        }
        if (!(hitX < INFINITY)) return std::nullopt;
        const ProjectedPoint hit{hitX, from.y, 0};
        const ProjectedPoint p1 = far.y < from.y ? far : hit, p2 = far.y < from.y ? hit : far;
        std::optional<std::size_t> chosen;
        double chosenTan = INFINITY, chosenDistance = INFINITY;
        for (std::size_t t = 0; t < outer.size(); ++t) {
          const ProjectedPoint& q = outer[t];
          if (!(q.x > from.x) || Cross(from, p1, q) < 0 || Cross(p1, p2, q) < 0 || Cross(p2, from, q) < 0) continue;
          if (!locallyInside(t)) continue;
          const double tan = std::fabs(q.y - from.y) / (q.x - from.x);
          const double distance = (q.x - from.x) * (q.x - from.x) + (q.y - from.y) * (q.y - from.y);
          if (tan < chosenTan || (tan == chosenTan && distance < chosenDistance)) {
            chosen = t;
            chosenTan = tan;
            chosenDistance = distance;
          }
        }
        if (chosen && sees(*chosen)) return chosen;
        return std::nullopt;
      };
      std::optional<std::size_t> chosen, plain;
      if (pass == 1) chosen = alongRay();
      for (const bool rightOnly : {true, false}) {
        if (chosen) break;
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t t = 0; t < outer.size(); ++t) {
          if (rightOnly && !(outer[t].x >= from.x)) continue;
          const double dx = outer[t].x - from.x, dy = outer[t].y - from.y;
          order.push_back({dx * dx + dy * dy, t});
        }
        std::sort(order.begin(), order.end());
        if (rightOnly && !order.empty()) plain = order.front().second;
        for (std::size_t k = 0; k < order.size() && k < 64 && !chosen; ++k) {
          if (sees(order[k].second)) chosen = order[k].second;
        }
        if (chosen) break;
      }
      if (pass == 0 && !chosen) {
        waiting.push_back(h);
        continue;
      }
      const std::size_t j = chosen ? *chosen : plain.value_or(0);
      ProjectedRing joined(outer.begin(), outer.begin() + std::ptrdiff_t(j) + 1);
      for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(b + k) % hole.size()]);
      joined.push_back(outer[j]);
      joined.insert(joined.end(), outer.begin() + std::ptrdiff_t(j) + 1, outer.end());
      outer = std::move(joined);
      bridged[h] = true;
    }
    std::stable_sort(waiting.begin(), waiting.end(), [&](std::size_t a, std::size_t c) {
      const ProjectedPoint &pa = holes[a][rightmost(holes[a])], &pc = holes[c][rightmost(holes[c])];
      return pa.x > pc.x || (pa.x == pc.x && pa.y < pc.y);
    });
  }
  return outer;
}

}  // namespace reference

// Faces with many holes, some on an integer grid where distances tie and bridges share
// vertices, some random: the triangles are those of the reference bridging, one for one.
TEST(Triangulation, ManyHolesBridgeAsWholeScansWould) {
  using skpfile::ProjectedPoint;
  using skpfile::ProjectedRing;
  std::mt19937_64 rng(11);
  std::int64_t id = 1;
  const auto star = [&](double cx, double cy, std::size_t n, double r0, double r1, bool grid) {
    std::uniform_real_distribution<double> radius(r0, r1);
    ProjectedRing ring;
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 2 * M_PI * double(i) / double(n), r = radius(rng);
      double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
      if (grid) x = std::round(x), y = std::round(y);
      ring.push_back({x, y, id++});
    }
    return ring;
  };
  const auto rect = [&](double x0, double y0, double x1, double y1) {
    ProjectedRing r{{x0, y0, id++}, {x1, y0, id++}, {x1, y1, id++}, {x0, y1, id++}};
    if (rng() % 2) std::reverse(r.begin(), r.end());
    return r;
  };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::vector<ProjectedRing> rings;
    const int g = 2 + int(rng() % 7);
    if (round % 3 == 0) {
      rings.push_back(rect(0, 0, 4.0 * g, 4.0 * g));
      for (int y = 0; y < g; ++y) {
        for (int x = 0; x < g; ++x) {
          if (rng() % 4 != 0) rings.push_back(rect(4.0 * x + 1, 4.0 * y + 1, 4.0 * x + 3, 4.0 * y + 3));
        }
      }
    } else {
      const bool grid = round % 3 == 1;
      rings.push_back(star(0, 0, 8 + rng() % 300, grid ? 60.0 : 45.0, grid ? 70.0 : 50.0, grid));
      const double cell = 60.0 / g;
      for (int y = 0; y < g; ++y) {
        for (int x = 0; x < g; ++x) {
          if (rng() % 5 == 0) continue;
          const double cx = -30 + cell * (x + 0.5), cy = -30 + cell * (y + 0.5);
          rings.push_back(grid ? rect(std::round(cx) - 1, std::round(cy) - 1, std::round(cx) + 1, std::round(cy) + 1)
                               : star(cx, cy, 3 + rng() % 30, 0.1 * cell, 0.45 * cell, false));
        }
      }
    }
    const std::vector<ProjectedRing> holes(rings.begin() + 1, rings.end());
    const std::vector<IdTriangle> expected = skpfile::clip_ears(reference::Bridge(rings[0], holes));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(skpfile::triangulate_rings(rings), expected);
    // Every vertex and two bridge corners per hole in the ring, none of them left over.
    std::size_t vertices = 0;
    for (const ProjectedRing& ring : rings) vertices += ring.size();
    EXPECT_EQ(expected.size(), vertices + 2 * holes.size() - 2);
  }
}

}  // namespace
