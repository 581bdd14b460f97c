// A face's rings projected onto its plane, with the shortcuts for triangles and quadrilaterals.
#include <cmath>
#include <optional>

#include "skpfile/Triangulation.h"
#include "skpfile/src/triangulation/RingGeometry.h"

namespace skpfile {

namespace {

using Vec = std::array<double, 3>;

// A normal shorter than this projects onto the XY plane.
constexpr double kShortNormal = 1e-6;
// A first axis shorter than this (normal along the helper axis) falls back to X.
constexpr double kShortAxis = 1e-12;

[[nodiscard]] Vec CrossProduct(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
[[nodiscard]] double Length(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
[[nodiscard]] double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Axes u and w of the plane; counter-clockwise in (u, w) is counter-clockwise seen from the
// side the normal points to.
struct PlaneAxes {
  Vec u;
  Vec w;

  explicit PlaneAxes(Vec n) {
    const double length = Length(n);
    n = length < kShortNormal ? Vec{0, 0, 1} : Vec{n[0] / length, n[1] / length, n[2] / length};
    const Vec helper = std::fabs(n[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
    const Vec first = CrossProduct(n, helper);
    const double firstLength = Length(first);
    u = firstLength < kShortAxis ? Vec{1, 0, 0}
                                 : Vec{first[0] / firstLength, first[1] / firstLength,
                                       first[2] / firstLength};
    w = CrossProduct(n, u);
  }

  [[nodiscard]] ProjectedPoint Project(const Vec& p, std::int64_t id) const {
    return {Dot(p, u), Dot(p, w), id};
  }
};

// Projected ring, or empty when a vertex has no position.
[[nodiscard]] std::optional<ProjectedRing> ProjectRing(
    const std::map<std::int64_t, Vec>& positions, const std::vector<std::int64_t>& ids,
    const PlaneAxes& axes) {
  ProjectedRing ring;
  ring.reserve(ids.size());
  for (const std::int64_t id : ids) {
    const auto it = positions.find(id);
    if (it == positions.end()) return std::nullopt;
    ring.push_back(axes.Project(it->second, id));
  }
  return ring;
}

// Two triangles along the diagonal r0–r2, unless the quadrilateral is concave at r1 or r3:
// then that diagonal runs outside and r1–r3 is taken.
[[nodiscard]] std::vector<IdTriangle> SplitQuadrilateral(
    const std::map<std::int64_t, Vec>& positions, const std::vector<std::int64_t>& r,
    const PlaneAxes& axes) {
  const std::vector<IdTriangle> first = {{r[0], r[1], r[2]}, {r[0], r[2], r[3]}};
  const std::optional<ProjectedRing> p = ProjectRing(positions, r, axes);
  if (!p) return first;
  const auto separates = [&](int a, int b, int c, int d) {
    return detail::Cross((*p)[a], (*p)[b], (*p)[c]) * detail::Cross((*p)[a], (*p)[b], (*p)[d]) < 0.0;
  };
  if (!separates(0, 2, 1, 3) && separates(1, 3, 0, 2)) {
    return {{r[1], r[2], r[3]}, {r[1], r[3], r[0]}};
  }
  return first;
}

}  // namespace

std::vector<IdTriangle> triangulate_face(const std::map<std::int64_t, Vec>& positions,
                                         const std::vector<std::vector<std::int64_t>>& rings,
                                         Vec normal) {
  if (rings.empty()) return {};
  const PlaneAxes axes(normal);
  if (rings.size() == 1 && rings[0].size() == 3) return {{rings[0][0], rings[0][1], rings[0][2]}};
  if (rings.size() == 1 && rings[0].size() == 4) return SplitQuadrilateral(positions, rings[0], axes);
  std::vector<ProjectedRing> projected;
  projected.reserve(rings.size());
  for (const std::vector<std::int64_t>& ids : rings) {
    std::optional<ProjectedRing> ring = ProjectRing(positions, ids, axes);
    if (!ring) return {};
    projected.push_back(std::move(*ring));
  }
  return triangulate_rings(std::move(projected));
}

}  // namespace skpfile
