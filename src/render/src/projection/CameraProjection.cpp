// The view projection and the functions built on it.
#include "render/CameraProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewport::detail {
namespace {

using V3 = cgmath::Vector3<double>;

ViewportError Invalid(const char* message) { return {3, message}; }

// Applies a * t + c >= 0 to [lo, hi]; false when nothing of the interval is left.
bool Constrain(double a, double c, double& lo, double& hi) {
  // With a zero the condition does not depend on t, so it either keeps the whole interval or
  // empties it. The negated comparison also turns away a c that is not a number.
  if (a == 0.0) {
    if (!(c >= 0.0)) return false;
  } else {
    // The bound is where a * t + c crosses zero. With a = 2 and c = -6, t must be at least 3 and
    // lo rises; with a = -2 and c = 6, t must be at most 3 and hi falls.
    const double t = -c / a;
    if (a > 0.0) {
      lo = std::max(lo, t);
    } else {
      hi = std::min(hi, t);
    }
  }
  // The comparison is strict, so an interval shrunk to a single point counts as empty.
  return hi > lo;
}

}  // namespace

std::expected<ViewProjection, ViewportError> MakeViewProjection(const model::Camera& camera, ViewSize size) {
  if (size.width < 1 || size.height < 1) return std::unexpected(Invalid("view dimensions must be non-empty"));
  const V3 f = camera.GetTarget() - camera.GetEye();
  // The cross product vanishes when the up vector is parallel to the view direction, so its length
  // tests both vectors at once.
  const V3 r = cgmath::Cross(f, camera.GetUp());
  const double ff = cgmath::LengthSquared(f);
  const double rr = cgmath::LengthSquared(r);
  // A NaN compares false with the thresholds, which is why finiteness is tested as well. Past this
  // check the divisions by the two lengths below are well defined.
  if (!std::isfinite(ff) || rr <= 1e-18 || ff <= 1e-18 || !std::isfinite(rr)) {
    return std::unexpected(Invalid("camera basis is degenerate"));
  }
  const double fov = camera.GetFieldOfView();
  if (!std::isfinite(fov) || fov <= 0.0 || fov >= 180.0) {
    return std::unexpected(Invalid("camera field of view is invalid"));
  }
  ViewProjection p;
  p.camera = camera;
  p.size = size;
  p.forward = f / std::sqrt(ff);
  p.right = r / std::sqrt(rr);
  // Up is derived again from right and forward, because the camera's own up vector may lean
  // towards the view direction. The three axes end up perpendicular to one another.
  const V3 u = cgmath::Cross(p.right, p.forward);
  p.up = u / cgmath::Length(u);
  // The field of view is the full vertical angle in degrees, so dividing by 360 gives half of it
  // in radians: 90 degrees becomes 45 and a tangent of 1.
  p.tanHalfFov = std::tan(fov * M_PI / 360.0);
  p.aspect = static_cast<double>(size.width) / static_cast<double>(size.height);
  p.distance = std::sqrt(ff);
  return p;
}

ProjectedPoint ProjectPoint(const ViewProjection& projection, const cgmath::Point3<double>& p) {
  const V3 d = p - projection.camera.GetEye();
  const double depth = cgmath::Dot(d, projection.forward);
  const bool perspective = projection.camera.IsPerspective();
  // In perspective a point at or behind the eye has no usable image, and dividing by its depth
  // would mirror it or blow up. The depth is still returned with the false flag.
  if (perspective && depth <= 1e-9) return {{0.0f, 0.0f}, depth, false};
  // Half the height the view covers at this point. It grows with depth in perspective; in a
  // parallel view it is fixed by the eye-to-target distance, so depth does not change the size.
  const double h = (perspective ? depth : projection.distance) * projection.tanHalfFov;
  const double nx = cgmath::Dot(d, projection.right) / (projection.aspect * h);
  const double ny = cgmath::Dot(d, projection.up) / h;
  // Maps -1..1 to pixels with y growing downwards. In an 800 by 600 view, nx = 0.5 gives 800 * 1.5
  // * 0.5 = 600 and ny = 0.5 gives 600 * 0.5 * 0.5 = 150.
  return {{static_cast<float>(projection.size.width * (1.0 + nx) * 0.5),
           static_cast<float>(projection.size.height * (1.0 - ny) * 0.5)},
          depth,
          true};
}

cgmath::Point3<double> PointAtScreenFraction(const ViewProjection& projection, const cgmath::Point3<double>& a,
                                             const cgmath::Point3<double>& b, double t) {
  double s = t;
  if (projection.camera.IsPerspective()) {
    const double za = cgmath::Dot(a - projection.camera.GetEye(), projection.forward);
    const double zb = cgmath::Dot(b - projection.camera.GetEye(), projection.forward);
    // Equal steps on screen are not equal steps in space under perspective, so t is weighted by
    // the depths of the ends. With za = 1, zb = 3 and t = 0.5, s is 0.5 / (1.5 + 0.5) = 0.25,
    // nearer to a. Both ends must lie in front of the eye.
    s = t * za / ((1.0 - t) * zb + t * za);
  }
  return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

std::expected<cgmath::Ray<double>, ViewportError> UnprojectPoint(const ViewProjection& projection,
                                                                 cgmath::Point2<float> screen) {
  // Inverts the pixel mapping of ProjectPoint. A zero view size divides to infinity or NaN here
  // and is caught by the check below.
  const double nx = 2.0 * screen.x / projection.size.width - 1.0;
  const double ny = 1.0 - 2.0 * screen.y / projection.size.height;
  if (!std::isfinite(nx) || !std::isfinite(ny)) return std::unexpected(Invalid("view projection is invalid"));
  // The sideways offset from the view axis at depth 1. The perspective ray adds it to forward,
  // while the parallel ray scales it by the target distance and keeps its direction.
  const V3 o = projection.right * (nx * projection.tanHalfFov * projection.aspect) + projection.up * (ny * projection.tanHalfFov);
  cgmath::Ray<double> ray;
  if (projection.camera.IsPerspective()) {
    ray.origin = projection.camera.GetEye();
    const V3 direction = projection.forward + o;
    ray.direction = direction / cgmath::Length(direction);
  } else {
    // The origin is pulled far back along the view direction, so that geometry behind the eye
    // plane of a parallel view can still lie on the ray.
    ray.origin = projection.camera.GetEye() + o * projection.distance - projection.forward * 100000.0;
    ray.direction = projection.forward;
  }
  ray.start = 0.0;
  return ray;
}

std::optional<ClippedSegment> ClipLineToView(const OverlayLine& line, const model::Camera& camera, ViewSize size,
                                             double nearDepth) {
  const double length = cgmath::Length(line.direction);
  // The squared length is tested because a tiny direction can underflow to zero when squared.
  if (!std::isfinite(length) || !(length * length > 0.0) || size.width < 1 || size.height < 1) return std::nullopt;
  const V3 forward = (camera.GetTarget() - camera.GetEye()) / cgmath::Distance(camera.GetTarget(), camera.GetEye());
  const V3 rightRaw = cgmath::Cross(forward, camera.GetUp());
  const V3 right = rightRaw / cgmath::Length(rightRaw);
  const V3 up = cgmath::Cross(right, forward);
  const double halfHeight = size.height * 0.5;
  // Half the view height at depth 1. The parallel case multiplies it by the target distance,
  // making it a fixed half height in model units.
  double k = std::tan(camera.GetFieldOfView() / 180.0 * M_PI * 0.5);
  const bool perspective = camera.IsPerspective();
  if (!perspective) k *= cgmath::Distance(camera.GetEye(), camera.GetTarget());
  const V3 u = line.direction / length;
  const V3 o = line.point - camera.GetEye();
  const double x = cgmath::Dot(u, right), y = cgmath::Dot(u, up), z = cgmath::Dot(u, forward);
  const double ox = cgmath::Dot(o, right), oy = cgmath::Dot(o, up), oz = cgmath::Dot(o, forward);
  // Half extents widened by 16 pixels, so that cut ends fall outside the visible rectangle. For
  // 800 by 600 and k = 1, sx is 416 / 300, about 1.387, and sy is 316 / 300, about 1.053.
  const double sx = (size.width * 0.5 + 16.0) * k / halfHeight;
  const double sy = (16.0 + halfHeight) * k / halfHeight;
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  if (perspective) {
    // The near plane comes first, then the four sides. A side such as x <= sx * depth becomes
    // linear in t once the line's position o + t * u is put in. The parallel branch has no depth
    // limit and does not use nearDepth.
    const bool kept = Constrain(z, oz - nearDepth, lo, hi) && Constrain(sx * z - x, sx * oz - ox, lo, hi) &&
                      Constrain(sx * z + x, sx * oz + ox, lo, hi) && Constrain(sy * z - y, sy * oz - oy, lo, hi) &&
                      Constrain(sy * z + y, sy * oz + oy, lo, hi);
    if (!kept) return std::nullopt;
    // An end still at infinity stops where the line comes within a quarter pixel of its
    // vanishing point.
    const double m = std::max(std::abs(z * ox - x * oz), std::abs(z * oy - y * oz));
    // At depth d the line is pixelsPerUnit * m / (|z| * d) pixels from its vanishing point on the
    // worse axis. Setting that to 0.25 and solving for t gives the end: with 300 pixels per unit,
    // m = 1, z = 0.5 and oz = 0, the depth is 2400 and t is 4800.
    const double pixelsPerUnit = halfHeight / k;
    if (std::isinf(hi)) hi = std::max((pixelsPerUnit * m / (0.25 * z) - oz) / z, lo);
    if (std::isinf(lo)) lo = std::min((pixelsPerUnit * m / (-0.25 * z) - oz) / z, hi);
  } else {
    // A line along the view direction of a parallel view shows as a point, and the sides would
    // leave its ends at infinity.
    if (std::hypot(x, y) < 1e-12) return std::nullopt;
    const bool kept = Constrain(-x, sx - ox, lo, hi) && Constrain(x, sx + ox, lo, hi) &&
                      Constrain(-y, sy - oy, lo, hi) && Constrain(y, sy + oy, lo, hi);
    if (!kept) return std::nullopt;
  }
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) return std::nullopt;
  return ClippedSegment{line.point + u * lo, line.point + u * hi};
}

}  // namespace viewport::detail
