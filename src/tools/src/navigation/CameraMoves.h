// Camera arithmetic of the navigation tools: the orbit state, the camera frame, pan, free
// rotation and turntable orbit.
#pragma once

#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"

namespace tools::detail {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kInversePi = 0.3183098861837907;

/// The eye seen from the pivot: yaw in [−180, 180) degrees, pitch in [−89, 89] degrees and a
/// distance of at least 1e-9.
struct OrbitState {
  double yaw = 0.0;
  double pitch = 0.0;
  double distance = 1.0;
  cgmath::Point3<double> pivot{};
};

[[nodiscard]] OrbitState CaptureOrbitState(const model::Camera& camera);

/// Rodrigues' rotation of `v` about the unit vector `axis` by `degrees`.
[[nodiscard]] cgmath::Vector3<double> RotateAbout(const cgmath::Vector3<double>& v, const cgmath::Vector3<double>& axis,
                                                  double degrees);

/// The camera's unit forward, right and true up vectors.
struct CameraFrame {
  cgmath::Vector3<double> forward{};
  cgmath::Vector3<double> right{};
  cgmath::Vector3<double> up{};
};

/// None when the eye lies on the target or the up vector is parallel to the line of sight
/// (squared lengths up to 1e-18).
[[nodiscard]] std::optional<CameraFrame> MakeCameraFrame(const model::Camera& camera);

/// Moves eye and target by (dy × up − dx × right) × (tan(fov/2) × 2 × distance / height), so
/// the scene follows the pointer.
void PanCamera(model::Camera& camera, const CameraFrame& frame, float dx, float dy, double distance, double height);

/// Turns the eye about the pivot around the camera's up and right axes, 0.25 degree a pixel.
void RotateCameraFreely(model::Camera& camera, const OrbitState& state, const CameraFrame& frame, float dx, float dy);

/// Turns the eye about the vertical through the pivot and raises it, 0.25 degree a pixel,
/// never past ±89 degrees of pitch unless it already lies beyond.
void OrbitCameraTurntable(model::Camera& camera, const OrbitState& state, const CameraFrame& frame, float dx,
                          float dy);

}  // namespace tools::detail
