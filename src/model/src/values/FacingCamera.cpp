// Facing-camera rotation, move correction and turn-invariant bounds.
#include "model/FacingCamera.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cgmath/Tolerance.h"

namespace model {
namespace {

using Affine = cgmath::Affine3<double>;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// The unit z axis of `transform`, or nothing when it is zero or not finite.
std::optional<Vector> UnitZAxis(const Affine& transform) {
  const Vector z = transform.z_axis;
  const double squared = cgmath::LengthSquared(z);
  const double length = std::sqrt(squared);
  // The squared length is also zero when a tiny axis underflows, and the root is infinite when a
  // huge one overflows, so neither is divided by.
  if (squared == 0.0 || !std::isfinite(length)) return std::nullopt;
  return z / length;
}

// `unitAxis` must have unit length, or a part along it remains.
Vector Reject(const Vector& v, const Vector& unitAxis) {
  return v - unitAxis * cgmath::Dot(v, unitAxis);
}

// X × Z, negated for a mirroring transform (so it is the image of −y for a rigid one), with
// its component along `unitAxis` removed.
Vector Front(const Affine& transform, const Vector& unitAxis) {
  // For the identity, X × Z is (0, -1, 0). With x mirrored it is (0, 1, 0), and the negative
  // determinant turns it back to -y.
  Vector front = cgmath::Cross(transform.x_axis, transform.z_axis);
  if (transform.Determinant() < 0.0) front = -front;
  return Reject(front, unitAxis);
}

// Signed angle from `a` to `b` about `unitAxis`.
double SignedAngle(const Vector& a, const Vector& b, const Vector& unitAxis) {
  // The lengths of `a` and `b` scale both arguments alike, so neither needs normalizing.
  return std::atan2(cgmath::Dot(cgmath::Cross(a, b), unitAxis), cgmath::Dot(a, b));
}

}  // namespace

// The result is applied in front of `transform` and turns about the z axis through its origin. The
// identity comes back when no angle can be worked out.
Affine FacingCameraRotation(const Affine& transform, const Camera& camera) {
  const auto n = UnitZAxis(transform);
  if (!n) return Affine::Identity();
  const Point origin = transform.Origin();
  const Vector front = Front(transform, *n);

  // In perspective each object turns to the eye point; in a parallel view all use the same view
  // direction.
  const Vector toViewer = camera.IsPerspective() ? camera.GetEye() - origin
                                                 : camera.GetEye() - camera.GetTarget();
  Vector viewer = Reject(toViewer, *n);
  if (cgmath::Length(toViewer) * cgmath::kDistanceTolerance >= cgmath::Length(viewer)) {
    // Looking along the axis: the front points down the screen.
    viewer = -Reject(camera.GetUp(), *n);
  }
  const double zLength = cgmath::Length(transform.z_axis);
  const double xLength = cgmath::Length(transform.x_axis);
  // Fails when x and z are nearly parallel, which leaves no front to turn. The negated comparison
  // also catches NaN.
  if (!(cgmath::Length(front) > zLength * xLength * cgmath::kDistanceTolerance) || cgmath::LengthSquared(viewer) == 0.0) {
    return Affine::Identity();
  }
  const double angle = SignedAngle(front, viewer, *n);
  if (angle == 0.0 || !std::isfinite(angle)) return Affine::Identity();
  return Affine::RotationAbout(origin, *n, angle);
}

// Corrects a move made on the turned object so that its front matches that of the moved, unturned
// one. With a facing of 30° and a pure translation, the correction is -30° and the result is the
// translation alone.
Affine FacingCameraMove(const Affine& move, const Affine& facing, const Affine& transform) {
  const Affine moveFacing = move * facing;
  const Affine shown = moveFacing * transform;
  const Affine stored = move * transform;
  const auto n = UnitZAxis(shown);
  if (!n) return moveFacing;
  const Vector shownFront = Front(shown, *n);
  const Vector storedFront = Front(stored, *n);
  if (cgmath::LengthSquared(shownFront) == 0.0 || cgmath::LengthSquared(storedFront) == 0.0) {
    return moveFacing;
  }
  const double angle = SignedAngle(shownFront, storedFront, *n);
  if (angle == 0.0 || !std::isfinite(angle)) return moveFacing;
  return Affine::RotationAbout(shown.Origin(), *n, angle) * moveFacing;
}

// Bounds the cylinder that the box sweeps around the axis, so the result holds at any turn. A box
// from (0, 0, 0) to (3, 4, 2) about the z axis through the origin has radius 5 and heights 0 to 2.
cgmath::BBox3<double> FacingCameraBounds(const Affine& transform, const cgmath::BBox3<double>& box) {
  const auto unit = UnitZAxis(transform);
  if (!unit || box.IsEmpty()) return box;
  const Vector n = *unit;
  const Point origin = transform.Origin();
  double hMin = 0.0;
  double hMax = 0.0;
  double radius = 0.0;
  for (int i = 0; i < 8; ++i) {
    const Vector offset = box.Corner(i) - origin;
    const double h = cgmath::Dot(offset, n);
    const double rho = cgmath::Length(offset - n * h);
    // The first corner seeds both heights, since the box may lie wholly to one side of the origin.
    hMin = i == 0 ? h : std::min(hMin, h);
    hMax = i == 0 ? h : std::max(hMax, h);
    radius = std::max(radius, rho);
  }
  // A disc across `n` extends along each world axis by its radius times this factor: (1, 1, 0) for
  // n = (0, 0, 1).
  const Vector reach{std::hypot(n.y, n.z), std::hypot(n.x, n.z), std::hypot(n.x, n.y)};
  // The margin grows with the extents to absorb rounding; radius 5 gives 5e-12.
  const double eps = 1e-12 * std::max({1.0, radius, std::abs(hMin), std::abs(hMax)});
  cgmath::BBox3<double> result;
  for (int axis = 0; axis < 3; ++axis) {
    const double low = origin[axis] + hMin * n[axis];
    const double high = origin[axis] + hMax * n[axis];
    // A negative axis component swaps the two ends, hence min and max.
    result.min[axis] = std::min(low, high) - radius * reach[axis] - eps;
    result.max[axis] = std::max(low, high) + radius * reach[axis] + eps;
  }
  return result;
}

}  // namespace model
