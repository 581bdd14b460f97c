/*
 * Turns pointer steps into changes of a camera's eye, target and up vector. A caller first
 * captures the orbit state and the camera frame from the current camera, then passes them to one
 * of the moves, which write straight to the camera. Both captures describe the camera before the
 * move, so they must be taken anew for each step. Panning shifts eye and target together, while
 * the two rotations leave the target alone and place the eye relative to the captured pivot.
 */
#include "tools/src/navigation/CameraMoves.h"

#include <algorithm>
#include <cmath>

namespace tools::detail {
namespace {

constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 * kInversePi;

// (x mod 360, a negative remainder plus 360) − 180, for x = angle + 180.
double WrapDegrees(double degrees) {
  // std::fmod keeps the sign of its first argument, hence the correction below. For -270 the
  // remainder is -90, which becomes 270 and returns 90; an input of 180 returns -180.
  double wrapped = std::fmod(degrees + 180.0, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  return wrapped - 180.0;
}

double PitchDegrees(const cgmath::Vector3<double>& d) {
  return std::atan2(d.z, std::hypot(d.x, d.y)) * kDegreesPerRadian;
}

}  // namespace

OrbitState CaptureOrbitState(const model::Camera& camera) {
  const cgmath::Vector3<double> d = camera.GetEye() - camera.GetTarget();
  const cgmath::Vector3<double>& up = camera.GetUp();
  const double len = cgmath::Length(d);
  OrbitState state;
  state.pivot = camera.GetTarget();
  state.distance = std::max(len, 1e-9);
  const double s = len > 1e-9 ? d.z / len : 0.0;
  double azimuth = 0.0;
  // Near the vertical, d has almost no horizontal part to take a heading from. Seen from above,
  // the eye's side is opposite to the up vector: up (0, 1, 0) gives a yaw of -90.
  if (std::abs(s) > 0.999999 && up.x * up.x + up.y * up.y > 1e-12) {
    // Looking straight down or up: the up vector tells the heading.
    azimuth = s > 0.0 ? std::atan2(-up.y, -up.x) : std::atan2(up.y, up.x);
  } else {
    azimuth = len > 1e-9 ? std::atan2(d.y / len, d.x / len) : std::atan2(0.0, 1.0);
    if (azimuth < 0.0) azimuth += 2.0 * kPi;
  }
  state.yaw = WrapDegrees(azimuth * kDegreesPerRadian);
  state.pitch = std::clamp(PitchDegrees(d), -89.0, 89.0);
  return state;
}

cgmath::Vector3<double> RotateAbout(const cgmath::Vector3<double>& v, const cgmath::Vector3<double>& axis,
                                    double degrees) {
  const double angle = degrees * kRadiansPerDegree;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return v * c + cgmath::Cross(axis, v) * s + axis * (cgmath::Dot(axis, v) * (1.0 - c));
}

std::optional<CameraFrame> MakeCameraFrame(const model::Camera& camera) {
  const cgmath::Vector3<double> toTarget = camera.GetTarget() - camera.GetEye();
  const double lengthSquared = cgmath::LengthSquared(toTarget);
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!(lengthSquared > 1e-18)) return std::nullopt;
  CameraFrame frame;
  frame.forward = toTarget / std::sqrt(lengthSquared);
  const cgmath::Vector3<double> right = cgmath::Cross(frame.forward, camera.GetUp());
  const double rightSquared = cgmath::LengthSquared(right);
  if (!(rightSquared > 1e-18)) return std::nullopt;
  frame.right = right / std::sqrt(rightSquared);
  // The camera's up need not be perpendicular to the line of sight, so it is rebuilt from the two
  // unit vectors that are.
  const cgmath::Vector3<double> up = cgmath::Cross(frame.right, frame.forward);
  frame.up = up / cgmath::Length(up);
  return frame;
}

void PanCamera(model::Camera& camera, const CameraFrame& frame, float dx, float dy, double distance, double height) {
  // World units per pixel at the given distance: a 90 degree field of view, distance 10 and height
  // 1000 give 1 × 2 × 10 / 1000 = 0.02. The height must not be zero.
  const double k = std::tan(camera.GetFieldOfView() * kRadiansPerDegree / 2.0) * 2.0 * distance / height;
  const cgmath::Vector3<double> offset =
      (frame.up * static_cast<double>(dy) - frame.right * static_cast<double>(dx)) * k;
  camera.SetEye(camera.GetEye() + offset);
  camera.SetTarget(camera.GetTarget() + offset);
}

void RotateCameraFreely(model::Camera& camera, const OrbitState& state, const CameraFrame& frame, float dx,
                        float dy) {
  const double a = -0.25 * static_cast<double>(dx);
  const double b = -0.25 * static_cast<double>(dy);
  const cgmath::Vector3<double> d = camera.GetEye() - camera.GetTarget();
  const cgmath::Vector3<double> d1 = RotateAbout(d, frame.up, a);
  // The tilt axis has to turn with the eye, or the second rotation would tilt about a stale right
  // vector. The up vector is the axis of the first rotation, so it needs only the second.
  const cgmath::Vector3<double> r1 = RotateAbout(frame.right, frame.up, a);
  const cgmath::Vector3<double> d2 = RotateAbout(d1, r1, b);
  const cgmath::Vector3<double> u2 = RotateAbout(frame.up, r1, b);
  camera.SetEye(state.pivot + d2);
  camera.SetUp(u2);
}

void OrbitCameraTurntable(model::Camera& camera, const OrbitState& state, const CameraFrame& frame, float dx,
                          float dy) {
  const double a = -0.25 * static_cast<double>(dx);
  const cgmath::Vector3<double> d = camera.GetEye() - camera.GetTarget();
  const double p0 = PitchDegrees(d);
  // The bounds widen to include the current pitch, so a camera beyond 89 degrees does not jump
  // back. From 89.5, moving up stays at 89.5 and moving down by 4 pixels gives 88.5.
  const double p1 = std::clamp(p0 + 0.25 * static_cast<double>(dy), std::min(p0, -89.0), std::max(p0, 89.0));
  const double y1 = WrapDegrees(state.yaw + a);
  const cgmath::Vector3<double> worldZ{0.0, 0.0, 1.0};
  const double yawRadians = y1 * kRadiansPerDegree;
  // On the vertical, world Z is parallel to the line of sight and cannot serve as up. While the
  // pitch stays put, the old up is spun by the yaw step instead; once the eye tilts away, world Z
  // works again.
  if (std::abs(frame.forward.z) > 0.999999) {
    camera.SetUp(p1 == p0 ? RotateAbout(camera.GetUp(), worldZ, a) : worldZ);
  } else if (camera.GetUp() != worldZ) {
    const cgmath::Vector3<double> horizontal{-std::sin(yawRadians), std::cos(yawRadians), 0.0};
    // A tilted up vector gets the same yaw and pitch change as the eye, which preserves the
    // camera's roll. The angle is p0 - p1 because a positive turn about this axis lowers the eye.
    camera.SetUp(RotateAbout(RotateAbout(frame.up, worldZ, a), horizontal, p0 - p1));
  }
  // Angle from world Z: a pitch of 30 gives 60 degrees, so the eye sits half the distance above
  // the pivot.
  const double theta = (90.0 - p1) * kRadiansPerDegree;
  const cgmath::Vector3<double> direction{std::sin(theta) * std::cos(yawRadians),
                                          std::sin(theta) * std::sin(yawRadians), std::cos(theta)};
  camera.SetEye(state.pivot + direction * state.distance);
}

}  // namespace tools::detail
