// Point, loop and polygon-set primitives of the planar kernel.
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/LoopNormal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cgmath/Tolerance.h"

namespace model::detail {

namespace {

// Gives the planar code its tolerant point tests, loop normals and plane frames. A loop's normal
// takes two steps, NewellSum and then NewellNormalOfSum, and PlaneWithNormal turns the result into
// a frame whose 2D coordinates PointInPolygonSet uses. A loop without a normal travels as an empty
// optional until the frame is built, and as NaN axes from there on.
constexpr double kDistance = cgmath::kDistanceTolerance;

}  // namespace

bool SamePoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  // Not transitive: of points at 0, 0.8e-9 and 1.6e-9 on a line, the middle one matches both
  // others, which do not match each other.
  return cgmath::Distance(a, b) <= kDistance;
}

bool IsFinitePoint(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool IsFinitePoint(const cgmath::Vector3<double>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool PointOnSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                    const cgmath::Point3<double>& b, double* t) {
  const cgmath::Vector3<double> d = b - a;
  const double lengthSquared = cgmath::Dot(d, d);
  const double length = std::sqrt(lengthSquared);
  // Written as a negation so that a NaN length is refused too; past this line both divisions by
  // the length are sound.
  if (!(length > kDistance)) return false;
  const double parameter = cgmath::Dot(p - a, d) / lengthSquared;
  // The parameter counts in segment lengths, so the distance is rescaled: on a segment of length 2
  // the slack is 5e-10.
  const double tolerance = kDistance / length;
  if (!(parameter >= -tolerance && parameter <= 1.0 + tolerance)) return false;
  // The foot uses the unclamped parameter, so overshoot past an end is judged by the range test
  // alone and this distance is purely sideways.
  const cgmath::Point3<double> foot = a + d * parameter;
  if (!(cgmath::Distance(p, foot) <= kDistance)) return false;
  if (t != nullptr) *t = std::clamp(parameter, 0.0, 1.0);
  return true;
}

Plane PlaneOfPolygon(const PolygonSet& polygons) {
  if (polygons.empty()) return PlaneOfOuterLoop({});
  return PlaneOfOuterLoop(polygons.front());
}

namespace {

/// The frame of an outer loop with the given Newell normal, or none.
Plane PlaneWithNormal(std::span<const cgmath::Point3<double>> outer,
                      const std::optional<cgmath::Vector3<double>>& normal) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Plane plane{{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}};
  if (outer.empty()) return plane;
  plane.origin = outer.front();
  // The origin is already set here, so a non-empty loop without a normal keeps a real origin
  // beside NaN normal and axes; comparisons with those still fail.
  if (!normal) return plane;
  // Branchless orthonormal basis (Duff et al. 2017): s + nz is at least 1 in magnitude.
  const double nx = normal->x;
  const double ny = normal->y;
  const double nz = normal->z;
  const double s = std::copysign(1.0, nz);
  const double a = -1.0 / (s + nz);
  const double b = nx * ny * a;
  plane.normal = *normal;
  // For the normal (0, 0, -1), s is -1 and a is 0.5, giving the axes (1, 0, 0) and (0, -1, 0). The
  // axes flip where nz changes sign, so 2D coordinates from two frames compare only if the frames
  // are the same.
  plane.xAxis = {1.0 + s * nx * nx * a, s * b, -s * nx};
  plane.yAxis = {b, s + ny * ny * a, -ny};
  return plane;
}

}  // namespace

Plane PlaneOfOuterLoop(std::span<const cgmath::Point3<double>> outer) {
  return PlaneWithNormal(outer, NewellNormal(outer));
}

Plane PlaneOfOuterLoop(std::span<const cgmath::Point3<double>> outer, const cgmath::Vector3<double>& sum) {
  return PlaneWithNormal(outer, NewellNormalOfSum(outer, sum));
}

bool PointInPolygonSet(const PolygonSet& polygons, const Plane& plane,
                       const cgmath::Point2<double>& q) {
  if (polygons.empty()) return false;
  std::vector<cgmath::Point2<double>> projected;
  bool insideOuter = false;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    projected.clear();
    projected.reserve(polygons[i].size());
    for (const cgmath::Point3<double>& p : polygons[i]) projected.push_back(plane.Project(p));
    const bool inside = PointInPolygon2D(projected, q);
    if (i == 0) {
      if (!inside) return false;
      insideOuter = true;
    } else if (inside) {
      // Even-odd testing ignores winding, so only a loop's place in the set makes it a hole.
      return false;
    }
  }
  return insideOuter;
}

void ReverseLoops(PolygonSet& polygons) {
  // The outer loop's former last point comes first afterwards, so PlaneOfPolygon's origin moves as
  // well as its normal turning round.
  for (PointLoop& loop : polygons) std::reverse(loop.begin(), loop.end());
}

PolygonSet TranslatePolygonSet(PolygonSet polygons, const cgmath::Vector3<double>& offset) {
  for (PointLoop& loop : polygons) {
    for (cgmath::Point3<double>& p : loop) p += offset;
  }
  return polygons;
}

[[nodiscard]] ModelError GeometryError(std::string message) {
  return ModelError(ModelError::kGeometry, std::move(message));
}

}  // namespace model::detail

namespace model {

std::optional<cgmath::Vector3<double>> NewellNormal(std::span<const cgmath::Point3<double>> loop) {
  // Must precede NewellSum, which reads the first point unchecked.
  if (loop.size() < 3) return std::nullopt;
  return detail::NewellNormalOfSum(loop, detail::NewellSum(loop));
}

}  // namespace model

namespace model::detail {

cgmath::Vector3<double> NewellSum(std::span<const cgmath::Point3<double>> loop) {
  const std::size_t n = loop.size();
  // Summed about the first point: the sums of coordinates would otherwise carry their size
  // into every term, which a thin loop far from the origin cannot afford.
  const cgmath::Point3<double>& origin = loop[0];
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    const cgmath::Vector3<double> p = loop[i] - origin;
    const cgmath::Vector3<double> q = loop[i + 1 == n ? 0 : i + 1] - origin;
    // Each component adds up to twice the loop's area projected along that axis: a
    // counter-clockwise unit square in the xy plane gives (0, 0, 2).
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
  }
  return sum;
}

std::optional<cgmath::Vector3<double>> NewellNormalOfSum(std::span<const cgmath::Point3<double>> loop,
                                                       const cgmath::Vector3<double>& sum) {
  const std::size_t n = loop.size();
  const double length = cgmath::Length(sum);
  // Zero arises for collinear points, and also where the lobes of a figure-eight cancel; the
  // negation catches NaN.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  // The perimeter only decides for a tiny sum, so it is measured only then.
  if (length <= detail::kTinyNewellSum) {
    double perimeter = 0.0;
    for (std::size_t i = 0; i < n; ++i) perimeter += cgmath::Distance(loop[i], loop[i + 1 == n ? 0 : i + 1]);
    // A right triangle with legs of 1e-7 has a sum of 1e-14 against a limit near 3.4e-16 and keeps
    // its normal; with a perimeter of 1e-3 or more, every sum that gets here is refused.
    if (length <= cgmath::kDistanceTolerance * perimeter) return std::nullopt;
  }
  return sum / length;
}

}  // namespace model::detail
