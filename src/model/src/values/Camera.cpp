// Camera validity, scene and transition validity, and camera interpolation.
#include "model/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cgmath/Tolerance.h"
#include "model/Scene.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Azimuth differences at or below −π + 1e-12 count as a half turn in the positive sense.
constexpr double kNegativeHalfTurn = -3.141592653588793;

// Counterclockwise seen from +z, with z unchanged: a quarter turn takes (1, 0, 0) to (0, 1, 0).
Vector RotateAboutZ(const Vector& v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Removes the part of `u` along `direction`, which must have unit length for the result to be
// perpendicular.
Vector RejectFrom(const Vector& u, const Vector& direction) {
  return u - direction * cgmath::Dot(u, direction);
}

// Rounding can push the quotient just past 1, where asin returns NaN, hence the clamp. `v` must
// not be zero.
double Elevation(const Vector& v) {
  return std::asin(std::clamp(v.z / cgmath::Length(v), -1.0, 1.0));
}

}  // namespace

bool Camera::IsValid() const {
  if (!cgmath::IsFinite(eye_) || !cgmath::IsFinite(target_) || !cgmath::IsFinite(up_) ||
      !std::isfinite(field_of_view_)) {
    return false;
  }
  if (!(field_of_view_ > 0.0 && field_of_view_ < 180.0)) return false;
  const Vector view = target_ - eye_;
  const double viewSquared = cgmath::LengthSquared(view);
  const double upSquared = cgmath::LengthSquared(up_);
  // Finite coordinates can still square to infinity, as 1e200 does, or to zero, as 1e-200 does;
  // both are rejected.
  if (!(viewSquared > 0.0) || !std::isfinite(std::sqrt(viewSquared))) return false;
  if (!(upSquared > 0.0) || !std::isfinite(std::sqrt(upSquared))) return false;
  const double crossLength = cgmath::Length(cgmath::Cross(view, up_));
  // Compares the sine of the angle between view and up with the tolerance, so the lengths cancel.
  // With lengths 10 and 2 the cross product must exceed 20 times the tolerance.
  return crossLength > std::sqrt(viewSquared) * cgmath::kDistanceTolerance * std::sqrt(upSquared);
}

bool Scene::IsValid() const { return !name.empty() && camera.IsValid(); }

bool SceneTransition::IsValid() const {
  // Both limits are included, and NaN fails both comparisons.
  auto inRange = [](double seconds) { return seconds >= 0.0 && seconds <= 60.0; };
  return (motion == 0 || motion == 1) && inRange(glide_time) && inRange(pause_time);
}

Camera InterpolateCamera(const Camera& from, const Camera& to, double t, std::int32_t mode) {
  // A NaN t stays NaN here and then returns `from` below.
  const double s = t > 1.0 ? 1.0 : (t < 0.0 ? 0.0 : t);
  if (!(s > 0.0)) return from;
  if (s >= 1.0) return to;
  // Eases in and out: s = 0.25 gives 2.5 * 0.0625 = 0.15625, and s = 0.5 gives 0.5.
  const double w = (3.0 - 2.0 * s) * s * s;

  const Point target = from.GetTarget() + (to.GetTarget() - from.GetTarget()) * w;
  const double fieldOfView =
      from.GetFieldOfView() + (to.GetFieldOfView() - from.GetFieldOfView()) * w;

  if (mode != 1) {
    const Point eye = from.GetEye() + (to.GetEye() - from.GetEye()) * w;
    const Vector u = from.GetUp() + (to.GetUp() - from.GetUp()) * w;
    // Opposite up vectors cancel halfway, so the target camera's up steps in.
    const Vector up = cgmath::Length(u) > cgmath::kDistanceTolerance ? u : to.GetUp();
    return Camera(eye, target, up, from.IsPerspective(), fieldOfView);
  }

  const Vector a = from.GetEye() - from.GetTarget();
  const Vector b = to.GetEye() - to.GetTarget();
  const double lengthA = cgmath::Length(a);
  const double lengthB = cgmath::Length(b);
  double azimuthA = std::atan2(a.y, a.x);
  double azimuthB = std::atan2(b.y, b.x);
  const double elevationA = Elevation(a);
  const double elevationB = Elevation(b);
  // A vertical view has no usable azimuth, so it borrows the other camera's and the path does not
  // spin.
  if (std::hypot(a.x, a.y) <= lengthA * cgmath::kDistanceTolerance) {
    azimuthA = azimuthB;
  } else if (std::hypot(b.x, b.y) <= lengthB * cgmath::kDistanceTolerance) {
    azimuthB = azimuthA;
  }
  // Takes the shorter way round: from 170° to -170° the difference of -340° becomes +20°.
  double turn = std::remainder(azimuthB - azimuthA, 2.0 * std::numbers::pi);
  if (turn <= kNegativeHalfTurn) turn = std::numbers::pi;

  const double azimuth = azimuthA + turn * w;
  const double elevation = elevationA + (elevationB - elevationA) * w;
  // Distance changes by equal ratios: from 1 to 100, w = 0.5 gives 10.
  const double distance = lengthA * std::pow(lengthB / lengthA, w);
  const Vector direction{std::cos(azimuth) * std::cos(elevation),
                         std::sin(azimuth) * std::cos(elevation), std::sin(elevation)};
  const Point eye = target + direction * distance;

  // Both up vectors are first turned to the current azimuth, one forward and one back, and then
  // blended.
  Vector u = RotateAboutZ(from.GetUp(), turn * w) * (1.0 - w) +
             RotateAboutZ(to.GetUp(), -turn * (1.0 - w)) * w;
  Vector rejected = RejectFrom(u, direction);
  // If the blend is nearly parallel to the view, the turned starting up replaces it.
  if (cgmath::Length(u) * cgmath::kDistanceTolerance >= cgmath::Length(rejected)) {
    u = RotateAboutZ(from.GetUp(), turn * w);
    rejected = RejectFrom(u, direction);
  }
  const Vector up = cgmath::Length(rejected) > cgmath::kDistanceTolerance ? rejected : to.GetUp();
  return Camera(eye, target, up, from.IsPerspective(), fieldOfView);
}

}  // namespace model
