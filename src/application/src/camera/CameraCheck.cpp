// Camera, glide-time and padding checks.
#include "application/CameraCheck.h"

#include <cmath>

#include "cgmath/Vector3.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;

// Checks cameras, glide times and frame paddings, answering a bad value with an invalid-argument
// error and a fixed message. The camera check works on squared lengths, which avoids square roots,
// so its threshold of 1e-20 stands for a length of 1e-10.
constexpr double kDegenerateSquared = 1e-20;

std::unexpected<DocumentError> Refuse(const char* message) {
  return std::unexpected(DocumentError{DocumentErrorCode::kInvalidArgument, message});
}

bool Finite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool Finite(const cgmath::Vector3<double>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double SquaredLength(double x, double y, double z) { return x * x + y * y + z * z; }

}  // namespace

std::expected<void, DocumentError> ValidateCamera(const model::Camera& camera) {
  const cgmath::Point3<double>& eye = camera.GetEye();
  const cgmath::Point3<double>& target = camera.GetTarget();
  const cgmath::Vector3<double>& up = camera.GetUp();
  if (!Finite(eye) || !Finite(target) || !Finite(up)) return Refuse("Camera values must be finite.");

  const double dx = target.x - eye.x;
  const double dy = target.y - eye.y;
  const double dz = target.z - eye.z;
  const double upSquared = SquaredLength(up.x, up.y, up.z);
  const double directionSquared = SquaredLength(dx, dy, dz);
  // The cross product vanishes when up is parallel to the view direction, which leaves the
  // camera's roll undefined.
  const double crossSquared =
      SquaredLength(dy * up.z - dz * up.y, dz * up.x - dx * up.z, dx * up.y - dy * up.x);
  const double fov = camera.GetFieldOfView();
  // Finite components can still overflow once squared (1e200 becomes infinity), hence the new
  // finite tests. Scaling the cross product's limit by both squared lengths makes it depend on the
  // angle alone: direction (0, 0, -5) with up (0, 1, 0) gives 25 against 25e-20 and passes, while
  // up (0, 0, 1) gives 0 and is refused.
  const bool usable = std::isfinite(upSquared) && upSquared > kDegenerateSquared &&
                      std::isfinite(directionSquared) && directionSquared > kDegenerateSquared &&
                      std::isfinite(crossSquared) &&
                      crossSquared > directionSquared * kDegenerateSquared * upSquared &&
                      std::isfinite(fov) && fov > 0.0 && fov < 180.0;
  if (!usable) return Refuse("Camera must have a valid direction, up vector, and field of view.");
  return {};
}

std::expected<void, DocumentError> ValidateGlideTime(double seconds) {
  // Both ends are allowed. NaN fails every comparison, so the negated form refuses it too.
  if (!(seconds >= 0.0 && seconds <= kMaxGlideSeconds)) return Refuse("The glide time is out of range");
  return {};
}

std::expected<void, DocumentError> ValidateFramePadding(double padding) {
  if (!(padding >= 0.0 && padding <= kMaxFramePadding)) return Refuse("The padding is out of range.");
  return {};
}

}  // namespace application
