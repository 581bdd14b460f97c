// Convex hull reduction checked against a brute-force reference on small point sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

#include "model/src/geometry/ConvexHull.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Points = std::vector<Point>;

bool Less(const Point& a, const Point& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

Points SortedUnique(Points points) {
  std::sort(points.begin(), points.end(), Less);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// --- Brute-force reference ----------------------------------------------------------------
// A point is a hull vertex when it lies on a supporting plane of the set (every point on one
// side) and is a corner of the planar hull of the points on that plane; a planar corner is an
// end of a supporting line. O(n^4), for small sets only.

Points ExtremesAlong(const Points& points, const Vector& direction) {
  auto key = [&](const Point& p) { return cgmath::Dot(p.AsVector(), direction); };
  const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                            [&](const Point& a, const Point& b) { return key(a) < key(b); });
  return {*lo, *hi};
}

Points PlanarCorners(const Points& points, const Vector& normal, double tol) {
  Points corners;
  for (std::size_t a = 0; a < points.size(); ++a) {
    for (std::size_t b = a + 1; b < points.size(); ++b) {
      const Vector along = points[b] - points[a];
      const auto side = cgmath::Normalized(cgmath::Cross(normal, along));
      if (!side || cgmath::Length(along) < tol) continue;
      double lo = 0.0, hi = 0.0;
      Points onLine;
      for (const Point& q : points) {
        const double s = cgmath::Dot(q - points[a], *side);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        if (std::abs(s) <= tol) onLine.push_back(q);
      }
      if (lo < -tol && hi > tol) continue;
      for (const Point& p : ExtremesAlong(onLine, along)) corners.push_back(p);
    }
  }
  return corners;
}

Points ReferenceHull(const Points& input, double tol = 1e-9) {
  const Points points = SortedUnique(input);
  if (points.size() <= 2) return points;
  Points vertices;
  std::optional<Vector> anyNormal;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) {
        const auto normal = cgmath::Normalized(cgmath::Cross(points[j] - points[i], points[k] - points[i]));
        if (!normal || cgmath::Length(cgmath::Cross(points[j] - points[i], points[k] - points[i])) < tol) continue;
        anyNormal = normal;
        double lo = 0.0, hi = 0.0;
        Points onPlane;
        for (const Point& p : points) {
          const double d = cgmath::Dot(p - points[i], *normal);
          lo = std::min(lo, d);
          hi = std::max(hi, d);
          if (std::abs(d) <= tol) onPlane.push_back(p);
        }
        if (lo < -tol && hi > tol) continue;
        if (lo >= -tol && hi <= tol) continue;  // every point on this plane: the set is flat
        for (const Point& p : PlanarCorners(onPlane, *normal, tol)) vertices.push_back(p);
      }
    }
  }
  if (vertices.empty()) {
    if (anyNormal) return SortedUnique(PlanarCorners(points, *anyNormal, tol));
    return SortedUnique(ExtremesAlong(points, points.back() - points.front()));
  }
  return SortedUnique(vertices);
}

Points RandomPoints(std::mt19937_64& rng, std::size_t count, double scale = 1.0) {
  std::uniform_real_distribution<double> coordinate(-scale, scale);
  Points points;
  for (std::size_t i = 0; i < count; ++i) points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
  return points;
}

TEST(ConvexHull, MatchesReferenceOnRandomSets) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<std::size_t> size(5, 30);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const double scale = round % 3 == 0 ? 1000.0 : 1.0;
    const Points points = RandomPoints(rng, size(rng), scale);
    EXPECT_EQ(BuildHullPoints(points), ReferenceHull(points, 1e-9 * scale));
  }
}

// Whether `p` lies on the boundary of the hull of `points`: on a plane through three of them
// that has every point on one side.
bool OnHullBoundary(const Point& p, const Points& points, double tol) {
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) {
        const auto normal = cgmath::Normalized(cgmath::Cross(points[j] - points[i], points[k] - points[i]));
        if (!normal || std::abs(cgmath::Dot(p - points[i], *normal)) > tol) continue;
        double lo = 0.0, hi = 0.0;
        for (const Point& q : points) {
          const double d = cgmath::Dot(q - points[i], *normal);
          lo = std::min(lo, d);
          hi = std::max(hi, d);
        }
        if (lo >= -tol || hi <= tol) return true;
      }
    }
  }
  return false;
}

// Integer lattices put many points exactly on faces and edges of the hull. A face may then be
// triangulated through such a point, which is kept; every true corner must be there, and no
// point inside the hull.
TEST(ConvexHull, LatticesKeepEveryCornerAndNoInteriorPoint) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> coordinate(-3, 3);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Points points;
    for (int i = 0; i < 25; ++i) points.push_back({double(coordinate(rng)), double(coordinate(rng)), double(coordinate(rng))});
    const Points hull = BuildHullPoints(points);
    EXPECT_TRUE(std::is_sorted(hull.begin(), hull.end(), Less));
    const Points corners = ReferenceHull(points);
    EXPECT_TRUE(std::includes(hull.begin(), hull.end(), corners.begin(), corners.end(), Less));
    for (const Point& p : hull) {
      EXPECT_NE(std::find(points.begin(), points.end(), p), points.end());
      EXPECT_TRUE(OnHullBoundary(p, SortedUnique(points), 1e-9)) << p.x << " " << p.y << " " << p.z;
    }
  }
}

TEST(ConvexHull, CoplanarSetsGiveThePlanarCorners) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> coordinate(-4, 4);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    Points points;
    for (int i = 0; i < 20; ++i) {
      const double a = coordinate(rng), b = coordinate(rng);
      // Exactly on the tilted plane x = z, or on z = 2 for even rounds.
      points.push_back(round % 2 ? Point{a, b, a} : Point{a, b, 2.0});
    }
    const Points hull = BuildHullPoints(points);
    EXPECT_EQ(hull, ReferenceHull(points));
    EXPECT_TRUE(std::is_sorted(hull.begin(), hull.end(), Less));
  }
  // A square with points on its edges keeps only its corners.
  const Points square{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}, {1, 1, 0}};
  EXPECT_EQ(BuildHullPoints(square), (Points{{0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {2, 2, 0}}));
}

TEST(ConvexHull, CollinearSetsGiveTheirEnds) {
  Points points;
  for (int t : {3, -2, 7, 0, 5, 1, -1}) points.push_back({double(t), 2.0 * t, -double(t)});
  EXPECT_EQ(BuildHullPoints(points), (Points{{-2, -4, 2}, {7, 14, -7}}));
}

// Clusters of points within 1e-13 of one another: every cluster must be represented, every
// result must be an input point, and no input point may lie outside the result's hull.
TEST(ConvexHull, NearDuplicateClustersStillEncloseTheInput) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> jitter(-1e-13, 1e-13);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const Points centres = RandomPoints(rng, 8);
    Points points;
    for (const Point& c : centres) {
      for (int k = 0; k < 4; ++k) points.push_back({c.x + jitter(rng), c.y + jitter(rng), c.z + jitter(rng)});
    }
    const Points hull = BuildHullPoints(points);
    for (const Point& p : hull) EXPECT_NE(std::find(points.begin(), points.end(), p), points.end());
    const Points clusterHull = ReferenceHull(centres);
    for (const Point& corner : clusterHull) {
      EXPECT_TRUE(std::any_of(hull.begin(), hull.end(), [&](const Point& p) { return cgmath::Distance(p, corner) < 1e-12; }));
    }
    // Every input point is within 1e-9 of the inside of the result's hull.
    const Points resultCorners = ReferenceHull(hull);
    for (std::size_t i = 0; i < resultCorners.size(); ++i) {
      for (std::size_t j = i + 1; j < resultCorners.size(); ++j) {
        for (std::size_t k = j + 1; k < resultCorners.size(); ++k) {
          const auto normal = cgmath::Normalized(cgmath::Cross(resultCorners[j] - resultCorners[i], resultCorners[k] - resultCorners[i]));
          if (!normal) continue;
          double lo = 0, hi = 0;
          for (const Point& p : hull) {
            const double d = cgmath::Dot(p - resultCorners[i], *normal);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
          }
          if (lo < -1e-9 && hi > 1e-9) continue;  // not a supporting plane
          const double sign = hi > 1e-9 ? 1.0 : -1.0;
          for (const Point& p : points) EXPECT_LE(-sign * cgmath::Dot(p - resultCorners[i], *normal), 1e-9);
        }
      }
    }
  }
}

TEST(ConvexHull, SmallAndDegenerateSetsComeBackSorted) {
  struct Case {
    const char* name;
    Points input;
    Points expected;
  };
  const double next = std::nextafter(1.0, 2.0);
  const Case cases[] = {
      {"one point", {{1, 2, 3}}, {{1, 2, 3}}},
      {"duplicates of four", {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}},
       {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
      {"last-bit neighbours both kept", {{1, 0, 0}, {next, 0, 0}}, {{1, 0, 0}, {next, 0, 0}}},
      {"all within eps", {{0, 0, 0}, {1e-12, 0, 0}, {0, 1e-12, 0}, {0, 0, 1e-12}, {1e-12, 1e-12, 0}},
       {{0, 0, 0}, {0, 0, 1e-12}, {0, 1e-12, 0}, {1e-12, 0, 0}, {1e-12, 1e-12, 0}}},
      {"cube and centre",
       {{0.5, 0.5, 0.5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},
       {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildHullPoints(c.input), c.expected);
  }
}

// Large sets take the culling path: 40 points on a sphere around 3000 points well inside.
TEST(ConvexHull, CulledLargeSetsKeepExactlyTheOuterVertices) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> gaussian;
  Points outer;
  for (int i = 0; i < 40; ++i) {
    const Vector v{gaussian(rng), gaussian(rng), gaussian(rng)};
    outer.push_back(cgmath::AsPoint(*cgmath::Normalized(v) * 10.0));
  }
  Points points = outer;
  for (const Point& p : RandomPoints(rng, 3000, 3.0)) points.push_back(p);
  std::shuffle(points.begin(), points.end(), rng);
  EXPECT_EQ(BuildHullPoints(points), ReferenceHull(outer, 1e-8));
}

// The reduction works on one copy of the points, culled and compacted in place: it must give
// what the steps give one after another on fresh lists.
TEST(ConvexHull, InPlaceReductionMatchesTheStepsOneByOne) {
  std::mt19937_64 rng(17);
  std::normal_distribution<double> gaussian;
  auto onSphere = [&](std::size_t count, double noise) {
    Points points;
    for (std::size_t i = 0; i < count; ++i) {
      const Vector v{gaussian(rng), gaussian(rng), gaussian(rng)};
      points.push_back(cgmath::AsPoint(*cgmath::Normalized(v) * (1.0 + noise * gaussian(rng))));
    }
    return points;
  };
  Points lattice;
  for (int x = 0; x < 12; ++x) {
    for (int y = 0; y < 12; ++y) {
      for (int z = 0; z < 12; ++z) lattice.push_back({double(x), double(y), double(z)});
    }
  }
  Points withDuplicates = RandomPoints(rng, 1500);
  withDuplicates.insert(withDuplicates.end(), withDuplicates.begin(), withDuplicates.begin() + 700);
  const std::vector<Points> sets{onSphere(5000, 0.0), onSphere(3000, 1e-3), RandomPoints(rng, 4000), lattice,
                                 withDuplicates};
  for (const Points& points : sets) {
    Points steps = CullInteriorPoints(points, kHullCullDirections);
    steps = CullInteriorPoints(steps, FibonacciHullDirections());
    std::sort(steps.begin(), steps.end(), Less);
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    HullBuilder builder(steps);
    const std::optional<Points> hull = builder.Build();
    ASSERT_TRUE(hull.has_value());
    EXPECT_EQ(BuildHullPoints(points), *hull);

    const std::optional<std::vector<bool>> mask = HullBuilder(steps).BuildVertexMask();
    ASSERT_TRUE(mask.has_value());
    Points masked;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if ((*mask)[i]) masked.push_back(steps[i]);
    }
    EXPECT_EQ(masked, *hull);
  }
}

TEST(ConvexHull, CullingKeepsPointsOnOrBarelyInsideTheExtremePolytope) {
  // The 13 directions' extremes of this set are the corners of the cube [-1, 1]^3.
  Points points;
  for (int i = 0; i < 8; ++i) points.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  const Point onFace{1.0, 0.25, -0.5};
  const Point barelyInside{1.0 - 5e-10, 0.0, 0.3};
  const Point inside{1.0 - 1e-8, 0.0, 0.3};
  const Point centre{0, 0, 0};
  points.insert(points.end(), {onFace, barelyInside, inside, centre});
  const Points kept = CullInteriorPoints(points, kHullCullDirections);
  Points expected(points.begin(), points.begin() + 8);
  expected.push_back(onFace);
  expected.push_back(barelyInside);
  EXPECT_EQ(kept, expected);
}

TEST(ConvexHull, CullingKeepsEverythingWhenTheExtremesAreFlat) {
  Points flat;
  for (int i = 0; i < 50; ++i) flat.push_back({double(i % 7), double(i / 7), 0.0});
  EXPECT_EQ(CullInteriorPoints(flat, kHullCullDirections), flat);
}

TEST(ConvexHull, FibonacciDirections) {
  const std::vector<Vector> directions = FibonacciHullDirections();
  ASSERT_EQ(directions.size(), 64u);
  EXPECT_DOUBLE_EQ(directions.front().x, 0.9999694819561995);
  EXPECT_DOUBLE_EQ(directions.front().y, 0.0);
  EXPECT_DOUBLE_EQ(directions.front().z, 0.0078125);
  EXPECT_NEAR(directions.back().x, 0.11484739564873941, 1e-15);
  EXPECT_NEAR(directions.back().y, 0.04872412704658658, 1e-15);
  EXPECT_DOUBLE_EQ(directions.back().z, 0.9921875);
  for (const Vector& d : directions) EXPECT_NEAR(cgmath::Length(d), 1.0, 1e-15);
}

// Non-finite coordinates admit no hull; the points come back sorted, and nothing is lost.
TEST(ConvexHull, NonFiniteCoordinatesKeepAllPoints) {
  std::mt19937_64 rng(3);
  Points points = RandomPoints(rng, 1500);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  points[10] = {nan, 0, 0};
  points[20] = {0, inf, 1};
  points[30] = {0, nan, nan};
  const Points result = BuildHullPoints(points);
  EXPECT_EQ(result.size(), points.size());
  for (const Point& p : points) {
    if (cgmath::IsFinite(p)) {
      EXPECT_NE(std::find(result.begin(), result.end(), p), result.end());
    }
  }
}

TEST(ConvexHull, BuilderReportsItsFullHull) {
  const Points tetrahedron{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1, 0.1, 0.1}};
  HullBuilder builder(tetrahedron);
  const auto hull = builder.Build();
  ASSERT_TRUE(hull.has_value());
  EXPECT_TRUE(builder.IsValid());
  EXPECT_EQ(*hull, (Points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  const std::vector<HullBuilder::Plane> planes = builder.LivePlanes();
  EXPECT_EQ(planes.size(), 4u);
  for (const HullBuilder::Plane& plane : planes) {
    // Every live face has every input point on or below it.
    for (const Point& p : tetrahedron) EXPECT_LE(cgmath::Dot(plane.normal, p.AsVector()) - plane.offset, 1e-12);
  }

  const Points segment{{0, 0, 0}, {2, 2, 2}, {1, 1, 1}};
  HullBuilder segmentBuilder(segment);
  EXPECT_EQ(segmentBuilder.Build(), (Points{{0, 0, 0}, {2, 2, 2}}));
  EXPECT_FALSE(segmentBuilder.IsValid());
}

// Points on a sphere of `radius` around `centre`, all of them hull vertices.
Points SpherePoints(std::mt19937_64& rng, std::size_t count, const Point& centre, double radius) {
  std::normal_distribution<double> gaussian;
  Points points;
  while (points.size() < count) {
    const Vector v{gaussian(rng), gaussian(rng), gaussian(rng)};
    const double length = cgmath::Length(v);
    if (length > 1e-3) points.push_back(centre + v * (radius / length));
  }
  return points;
}

// The neighbours kept beside the faces find the same faces as the edge map, on surfaces that
// stay regular and on those whose horizons pinch or turn (where the build moves to the map).
TEST(ConvexHull, NeighboursAndEdgeMapBuildTheSameHull) {
  std::mt19937_64 rng(5);
  struct Case {
    const char* name;
    Points points;
    HullBuilder::Adjacency endsWith;
  };
  Points lattice;
  for (int x = 0; x < 6; ++x) {
    for (int y = 0; y < 6; ++y) {
      for (int z = 0; z < 6; ++z) lattice.push_back({double(x), double(y), double(z)});
    }
  }
  Points rounded = SpherePoints(rng, 600, {0, 0, 0}, 1.0);
  for (Point& p : rounded) p = {std::round(p.x * 8) / 8, std::round(p.y * 8) / 8, std::round(p.z * 8) / 8};
  const std::vector<Case> cases{
      {"sphere", SpherePoints(rng, 2000, {0, 0, 0}, 1.0), HullBuilder::Adjacency::Neighbours},
      {"cube", RandomPoints(rng, 2000), HullBuilder::Adjacency::Neighbours},
      {"lattice", lattice, HullBuilder::Adjacency::Neighbours},
      {"rounded sphere", rounded, HullBuilder::Adjacency::Neighbours},
      // Far from the origin the tolerance is 1e-3, near the points' spacing: faces turn.
      {"far sphere", SpherePoints(rng, 300, {1e8, -3e7, 0}, 0.2), HullBuilder::Adjacency::EdgeMap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HullBuilder neighbours(c.points);
    HullBuilder edgeMap(c.points, HullBuilder::Adjacency::EdgeMap);
    const auto a = neighbours.Build();
    const auto b = edgeMap.Build();
    EXPECT_EQ(neighbours.AdjacencyInUse(), c.endsWith);
    EXPECT_EQ(a, b);
    EXPECT_EQ(neighbours.IsValid(), edgeMap.IsValid());
    if (c.endsWith == HullBuilder::Adjacency::Neighbours) {
      EXPECT_TRUE(a.has_value());
    }
    const std::vector<HullBuilder::Plane> pa = neighbours.LivePlanes();
    const std::vector<HullBuilder::Plane> pb = edgeMap.LivePlanes();
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
      EXPECT_EQ(pa[i].normal, pb[i].normal) << i;
      EXPECT_EQ(pa[i].offset, pb[i].offset) << i;
    }
  }
}

// The faces left after a build are the 2v − 4 triangles of a closed surface over the v
// vertices (points in general position), with every point on or below each of them: on a
// sphere around points inside it (more than one page of face slots) and on small random sets
// (where some slots may be free at the end).
TEST(ConvexHull, FacesLeftAreAClosedSurfaceOverTheVertices) {
  std::mt19937_64 rng(9);
  const Point centre{1, 2, 3};
  struct Case {
    Points points;
    std::size_t vertices;  // 0: not known beforehand
  };
  std::vector<Case> cases;
  Points sphere = SpherePoints(rng, 3000, centre, 2.0);
  for (const Point& p : SpherePoints(rng, 3000, centre, 1.9)) sphere.push_back(p);
  cases.push_back({sphere, 3000});
  std::uniform_int_distribution<std::size_t> size(8, 40);
  for (int round = 0; round < 40; ++round) cases.push_back({RandomPoints(rng, size(rng)), 0});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Points& points = cases[i].points;
    HullBuilder builder(points);
    const auto hull = builder.Build();
    ASSERT_TRUE(hull.has_value());
    EXPECT_TRUE(builder.IsValid());
    if (cases[i].vertices != 0) {
      EXPECT_EQ(hull->size(), cases[i].vertices);
    }
    const std::vector<HullBuilder::Plane> planes = builder.LivePlanes();
    EXPECT_EQ(planes.size(), 2 * hull->size() - 4);
    std::size_t above = 0;
    for (const HullBuilder::Plane& plane : planes) {
      for (const Point& p : points) above += cgmath::Dot(plane.normal, p.AsVector()) - plane.offset > 2 * builder.Tolerance() ? 1 : 0;
    }
    EXPECT_EQ(above, 0u);
  }
}

// Fields of any width across word and page boundaries read back what was written, also after
// their neighbours change and after widening (where all ones stay all ones).
TEST(PackedRows, FieldsReadBackWhatWasWrittenAndSurviveWidening) {
  std::mt19937_64 rng(3);
  for (const int fields : {1, 3, 4}) {
    for (const int width : {1, 5, 20, 21, 31, 32}) {
      SCOPED_TRACE(testing::Message() << fields << " fields of " << width << " bits");
      PackedRows rows(fields, width);
      const std::uint64_t count = 9000;  // three pages
      rows.Grow(count);
      const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
      std::uniform_int_distribution<std::uint64_t> value(0, mask);
      std::vector<std::uint32_t> expected(count * static_cast<std::uint64_t>(fields));
      for (std::uint64_t row = 0; row < count; ++row) {
        for (int field = 0; field < fields; ++field) {
          // Every fifth value is all ones, the caller's mark.
          const auto v = static_cast<std::uint32_t>((row + static_cast<std::uint64_t>(field)) % 5 == 0 ? mask : value(rng));
          expected[row * static_cast<std::uint64_t>(fields) + static_cast<std::uint64_t>(field)] = v;
          rows.Set(row, field, v);
        }
      }
      // Rewrite every other row: its neighbours in the same words must keep their bits.
      for (std::uint64_t row = 0; row < count; row += 2) {
        for (int field = 0; field < fields; ++field) {
          const auto v = static_cast<std::uint32_t>(value(rng));
          expected[row * static_cast<std::uint64_t>(fields) + static_cast<std::uint64_t>(field)] = v;
          rows.Set(row, field, v);
        }
      }
      EXPECT_EQ(rows.AllOnes(), mask);
      auto readsBack = [&](std::uint32_t oldOnes, std::uint32_t newOnes) {
        for (std::uint64_t row = 0; row < count; ++row) {
          for (int field = 0; field < fields; ++field) {
            const std::uint32_t v = expected[row * static_cast<std::uint64_t>(fields) + static_cast<std::uint64_t>(field)];
            if (rows.Get(row, field) != (v == oldOnes ? newOnes : v)) return false;
          }
        }
        return true;
      };
      EXPECT_TRUE(readsBack(rows.AllOnes(), rows.AllOnes()));
      if (width < 32) {
        const std::uint32_t oldOnes = rows.AllOnes();
        rows.Widen(width + 1);
        EXPECT_EQ(rows.Width(), width + 1);
        EXPECT_EQ(rows.AllOnes(), 2 * std::uint64_t{oldOnes} + 1);
        EXPECT_TRUE(readsBack(oldOnes, rows.AllOnes()));
        // The wider field takes values the narrower one could not.
        rows.Set(count - 1, fields - 1, oldOnes + 1);
        EXPECT_EQ(rows.Get(count - 1, fields - 1), oldOnes + 1);
      }
    }
  }
}

TEST(PointTree, LeavesPartitionThePointsAndBoxesHoldThem) {
  std::mt19937_64 rng(11);
  const Points points = RandomPoints(rng, 1000);
  const PointTree tree(points);
  std::vector<int> seen(points.size(), 0);
  for (const PointTree::Node& node : tree.Nodes()) {
    for (std::uint64_t i = node.begin; i < node.end; ++i) {
      const Point& p = points[tree.Permutation()[i]];
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_LE(std::abs(p[axis] - node.center[axis]), node.half_extent[axis] + 1e-15);
      }
    }
    if (node.end - node.begin <= PointTree::kLeafSize) {
      for (std::uint64_t i = node.begin; i < node.end; ++i) ++seen[tree.Permutation()[i]];
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
}

// The greatest height of a point above a plane, over every pair: planes and points as plain
// arrays, so that the scan stays quick under the sanitizers.
double HighestAbove(const std::vector<HullBuilder::Plane>& planes, const Points& points) {
  std::vector<double> rows;
  rows.reserve(4 * planes.size());
  for (const HullBuilder::Plane& plane : planes) {
    rows.insert(rows.end(), {plane.normal.x, plane.normal.y, plane.normal.z, plane.offset});
  }
  const double* row = rows.data();
  const std::size_t count = planes.size();
  double worst = -std::numeric_limits<double>::infinity();
  for (const Point& p : points) {
    const double x = p.x, y = p.y, z = p.z;
    double highest = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < count; ++k) {
      const double* r = row + 4 * k;
      highest = std::max(highest, r[0] * x + r[1] * y + r[2] * z - r[3]);
    }
    worst = std::max(worst, highest);
  }
  return worst;
}

// Sets of up to 10,000 points whose hulls have many near-flat edges (a sphere, where every point is
// a vertex), few faces (a cube), a ruled surface (a cylinder) or no thickness (a tilted plane,
// given exactly and with 1e-13 of noise): the builder gives its own hull, not the fallback,
// and every input point lies on or below every face by a brute-force scan of all of them.
TEST(ConvexHull, LargeSetsEncloseEveryPointByBruteForce) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto cube = [&](std::size_t count) {
    Points points(count);
    for (Point& p : points) p = {unit(rng), unit(rng), unit(rng)};
    return points;
  };
  const auto cylinder = [&](std::size_t count) {
    Points points(count);
    for (Point& p : points) {
      const double a = std::numbers::pi * unit(rng);
      p = {std::cos(a), std::sin(a), 2.0 * unit(rng)};
    }
    return points;
  };
  const auto plane = [&](std::size_t count, double noise) {
    Points points(count);
    for (Point& p : points) {
      const double x = unit(rng), y = unit(rng);
      p = {x, y, 0.3 * x - 0.2 * y + noise * unit(rng)};
    }
    return points;
  };
  struct Case {
    const char* name;
    Points points;
    bool full;  // a three-dimensional hull
  };
  const Case cases[] = {
      {"sphere", SpherePoints(rng, 10'000, {0.5, -0.25, 2.0}, 1.0), true},
      {"cube", cube(10'000), true},
      {"cylinder", cylinder(3'000), true},
      {"plane", plane(10'000, 0.0), false},
      {"plane with noise", plane(10'000, 1e-13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HullBuilder builder(c.points);
    const std::optional<std::vector<bool>> mask = builder.BuildVertexMask();
    ASSERT_TRUE(mask.has_value());
    ASSERT_EQ(builder.IsValid(), c.full);
    if (!c.full) continue;
    EXPECT_LE(HighestAbove(builder.LivePlanes(), c.points), 2.0 * builder.Tolerance());
    // On the sphere every point is a vertex, unless it lies within the tolerance of a face.
    if (std::string_view(c.name) == "sphere") {
      EXPECT_GT(std::count(mask->begin(), mask->end(), true), 9'990);
    }
  }
}

}  // namespace
}  // namespace model::detail
