// Plane frames and polygon measures in a plane's 2D coordinates.
#include "model/src/geometry/PlanarMeasures.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"

namespace model::detail {

namespace {

constexpr double kDistance = cgmath::kDistanceTolerance;
constexpr double kParallel = cgmath::kParallelCosine;
constexpr double kMaxInwardStep = cgmath::kMaxSampleOffset;


// A probe point this close to the outline is retried beside the other edges.
constexpr double kClearStep = 10.0 * kDistance;

struct InwardStep {
  cgmath::Point2<double> point{};
  double step = 0.0;
};

// The point beside the middle of edge `edge`, stepped inward by at most a quarter of the edge's
// length and of the distance to the nearest other edge.
InwardStep StepInward(std::span<const cgmath::Point2<double>> points,
                      std::span<const std::vector<cgmath::Point2<double>>> holes, std::size_t edge,
                      bool counterClockwise) {
  const std::size_t n = points.size();
  const cgmath::Point2<double>& p0 = points[edge];
  const cgmath::Point2<double>& p1 = points[(edge + 1) % n];
  const cgmath::Vector2<double> d = p1 - p0;
  const double length = cgmath::Length(d);
  const cgmath::Point2<double> mid = p0 + d * 0.5;
  if (!(length > 0.0)) return {mid, 0.0};
  double nearest = length;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == edge) continue;
    nearest = std::min(nearest, DistanceToSegment2D(mid, points[i], points[(i + 1) % n]));
  }
  for (const std::vector<cgmath::Point2<double>>& hole : holes) {
    for (std::size_t i = 0; i < hole.size(); ++i) {
      nearest = std::min(nearest, DistanceToSegment2D(mid, hole[i], hole[(i + 1) % hole.size()]));
    }
  }
  const double step = std::min({kMaxInwardStep, length * 0.25, nearest * 0.25});
  const double scale = step / length;
  if (counterClockwise) return {{mid.x - scale * d.y, mid.y + scale * d.x}, step};
  return {{mid.x + scale * d.y, mid.y - scale * d.x}, step};
}

}  // namespace

double DistanceToSegment2D(const cgmath::Point2<double>& m, const cgmath::Point2<double>& a,
                           const cgmath::Point2<double>& b) {
  const cgmath::Vector2<double> d = b - a;
  const double lengthSquared = cgmath::LengthSquared(d);
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(m - a, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Length(m - (a + d * t));
}

bool Plane::Contains(const cgmath::Point3<double>& point) const {
  return std::abs(cgmath::Dot(point - origin, normal)) <= kDistance;
}

bool Plane::IsCoplanar(const Plane& other) const {
  return std::abs(cgmath::Dot(normal, other.normal)) >= kParallel &&
         std::abs(cgmath::Dot(other.origin - origin, normal)) <= kDistance;
}

cgmath::Point2<double> Plane::Project(const cgmath::Point3<double>& point) const {
  const cgmath::Vector3<double> d = point - origin;
  return {cgmath::Dot(d, xAxis), cgmath::Dot(d, yAxis)};
}

std::optional<Plane> MakePlane(const cgmath::Point3<double>& origin, const cgmath::Vector3<double>& a,
                               const cgmath::Vector3<double>& b) {
  const cgmath::Vector3<double> c = cgmath::Cross(a, b);
  const double crossLength = cgmath::Length(c);
  const double aLength = cgmath::Length(a);
  const double bLength = cgmath::Length(b);
  if (!(crossLength > kDistance * aLength * bLength)) return std::nullopt;
  Plane plane;
  plane.origin = origin;
  plane.normal = c / crossLength;
  plane.xAxis = a / aLength;
  plane.yAxis = cgmath::Cross(plane.normal, plane.xAxis);
  return plane;
}

double SignedArea2D(std::span<const cgmath::Point2<double>> points) {
  if (points.empty()) return 0.0;
  // Taken about the first point: about the origin, the products of coordinates far from it
  // round by far more than a thin loop's area (a loop 2e-9 wide near 1e7 comes out anywhere
  // from 0 to 1e-6).
  const cgmath::Point2<double>& origin = points.front();
  double sum = 0.0;
  const std::size_t n = points.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const cgmath::Vector2<double> p = points[i] - origin;
    const cgmath::Vector2<double> q = points[i + 1] - origin;
    sum += p.x * q.y - p.y * q.x;
  }
  return 0.5 * sum;
}

bool PointInPolygon2D(std::span<const cgmath::Point2<double>> points, const cgmath::Point2<double>& q) {
  bool inside = false;
  const std::size_t n = points.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const cgmath::Point2<double>& pi = points[i];
    const cgmath::Point2<double>& pj = points[j];
    if ((q.y < pi.y) != (q.y < pj.y)) {
      const double x = (q.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
      if (x > q.x) inside = !inside;
    }
  }
  return inside;
}

cgmath::Point2<double> InteriorPoint2D(std::span<const cgmath::Point2<double>> points) {
  return InteriorPoint2D(points, {});
}

cgmath::Point2<double> InteriorPoint2D(std::span<const cgmath::Point2<double>> points,
                                       std::span<const std::vector<cgmath::Point2<double>>> holes) {
  const bool counterClockwise = SignedArea2D(points) >= 0.0;
  const InwardStep first = StepInward(points, holes, 0, counterClockwise);
  if (first.step >= kClearStep) return first.point;
  // Beside an edge of a few 1e-9 the point would lie within the tolerance of the outline, where
  // telling which face holds it is a coin toss: take the first edge that lets it lie clear.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const InwardStep candidate = StepInward(points, holes, i, counterClockwise);
    if (candidate.step >= kClearStep) return candidate.point;
  }
  return first.point;
}

}  // namespace model::detail
