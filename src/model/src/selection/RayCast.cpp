// Ray casting over the occurrences below a path: plane intersection per face, then a
// boundary test within 1e-9 and an even-odd inside test in the face's dominant plane.
#include "model/RayCast.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model {
namespace {

using Loops = std::vector<std::vector<cgmath::Point3<double>>>;

constexpr double kParallelLimit = 1e-12;  // |n · u| at most this: the ray runs along the plane
constexpr double kBehindLimit = 1e-12;    // plane distances at most this lie behind the origin
constexpr double kBoundaryDistance = cgmath::kDistanceTolerance;

bool OnBoundary(const Loops& loops, const cgmath::Point3<double>& p) {
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const cgmath::Point3<double>& a = loop[i == 0 ? loop.size() - 1 : i - 1];
      const cgmath::Point3<double>& b = loop[i];
      const cgmath::Vector3<double> ab = b - a;
      const double lengthSquared = cgmath::LengthSquared(ab);
      // Projects the point onto the side; a side of zero length uses its start, which avoids
      // dividing zero by zero. Between (0, 0, 0) and (4, 0, 0), the point (5, 0, 0) gives s =
      // 1.25, clamped to 1, and so a distance of 1 from the end.
      double s = lengthSquared == 0.0 ? 0.0 : cgmath::Dot(p - a, ab) / lengthSquared;
      s = std::clamp(s, 0.0, 1.0);
      if (cgmath::Length(p - (a + ab * s)) <= kBoundaryDistance) return true;
    }
  }
  return false;
}

/// Even-odd containment in the coordinate plane that drops the normal's largest component.
bool LoopContains(const std::vector<cgmath::Point3<double>>& loop, const cgmath::Point3<double>& p,
                  int h, int v) {
  bool inside = false;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const cgmath::Point3<double>& q = loop[i == 0 ? loop.size() - 1 : i - 1];
    const cgmath::Point3<double>& r = loop[i];
    const double low = std::min(q[v], r[v]);
    const double high = std::max(q[v], r[v]);
    // The range includes its lower end and excludes its upper one, so a corner where two sides
    // continue upwards and downwards counts once. Level sides have an empty range and are skipped,
    // which keeps the divisor below from being zero.
    if (!(p[v] >= low && p[v] < high)) continue;
    const double crossing = r[h] + (p[v] - r[v]) * (q[h] - r[h]) / (q[v] - r[v]);
    if (crossing > p[h]) inside = !inside;
  }
  return inside;
}

bool Inside(const Loops& loops, const cgmath::Vector3<double>& n, const cgmath::Point3<double>& p) {
  const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  int h = 0, v = 1;
  // Dropping the axis with the largest normal component keeps the projected loop from collapsing
  // to a line. A normal of (0, 1, 0) selects x and z, while (0, 0, 1) keeps the initial x and y.
  if (ax >= ay && ax >= az) {
    h = 1;
    v = 2;
  } else if (ay >= az) {
    h = 0;
    v = 2;
  }
  // Reads the first loop without a check, so the caller must make sure that there is one.
  if (!LoopContains(loops[0], p, h, v)) return false;
  for (std::size_t l = 1; l < loops.size(); ++l) {
    if (LoopContains(loops[l], p, h, v)) return false;
  }
  return true;
}

bool StepsShow(const InstancePath& path, HiddenGeometry hidden) {
  for (const DrawingElement& step : path.Steps()) {
    // One step on an invisible layer hides everything beneath it, whatever `hidden` says. The
    // hidden flag of a step counts when hidden geometry is excluded.
    if (!step.IsLayerVisible()) return false;
    if (hidden == HiddenGeometry::Excluded && step.IsHidden()) return false;
  }
  return true;
}

}  // namespace

[[nodiscard]] std::expected<std::optional<RayHit>, ModelError> CastRay(const InstancePath& path,
                                                         const cgmath::Ray<double>& ray,
                                                         HiddenGeometry hidden) {
  const double lengthSquared = cgmath::LengthSquared(ray.direction);
  const double length = std::sqrt(lengthSquared);
  // Also catches NaN components and squared lengths that overflow, since the length is then not
  // finite.
  if (!(lengthSquared != 0.0 && std::isfinite(length))) {
    return std::unexpected(
        ModelError(ModelError::kInvalidOperation, "a ray needs a finite, nonzero direction"));
  }
  const cgmath::Vector3<double> u = ray.direction / length;

  std::optional<RayHit> best;
  auto test = [&](const ContextOccurrence& occurrence) {
    // Skips the faces of this occurrence, not the walk below it. Nested occurrences carry the same
    // step in their paths and fail the test themselves.
    if (!StepsShow(occurrence.path, hidden)) return;
    for (const Face& face : occurrence.context.Faces()) {
      if (!face.IsLayerVisible() || (hidden == HiddenGeometry::Excluded && face.IsHidden())) {
        continue;
      }
      const Loops loops = FaceLoopPoints(face, occurrence.transformation);
      if (loops.empty() || loops[0].empty()) continue;
      const std::optional<cgmath::Vector3<double>> n = detail::NewellNormal(loops[0]);
      if (!n) continue;
      const double denominator = cgmath::Dot(*n, u);
      if (std::abs(denominator) <= kParallelLimit) continue;
      // Reversing the normal flips both numerator and denominator, so faces are hit from either
      // side.
      const double t = cgmath::Dot(loops[0][0] - ray.origin, *n) / denominator;
      if (t <= kBehindLimit) continue;
      // t is a length, while d counts multiples of the given direction, the measure used for
      // `ray.start` and the reported distance. With direction (0, 0, 2) and a plane 6 units ahead,
      // t is 6 and d is 3.
      const double d = t / length;
      // Only strictly nearer candidates replace the best, so ties keep the first met.
      if (d < ray.start || (best && !(d < best->distance))) continue;
      const cgmath::Point3<double> p = ray.origin + u * t;
      // The boundary test covers hole loops too, so a point on the rim of a hole is a hit even
      // where the even-odd test would refuse it.
      if (!OnBoundary(loops, p) && !Inside(loops, *n, p)) continue;
      std::expected<InstancePath, ModelError> complete = occurrence.path.WithLeaf(face);
      // A face whose full path cannot be formed is passed over, and the best hit so far stands.
      if (!complete) continue;
      best = RayHit{std::move(*complete), face, p, d};
    }
  };
  if (auto walked = VisitContextOccurrences(path, test); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  // Empty when nothing was hit, which is a success and not an error.
  return best;
}

}  // namespace model
