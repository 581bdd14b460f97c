// The camera of a view (eye, target, up, projection, field of view) and camera moves.
#pragma once

#include <cstdint>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model {

/// A view in world metres. Constructors and setters store values unchecked; `IsValid` says
/// whether the camera can be used.
class Camera {
 public:
  /// 3 m from the origin, 15 degrees above the ground, in the direction (1, −1, 0), looking at
  /// the origin with z up; perspective with a 45 degree field of view.
  Camera() = default;
  Camera(const cgmath::Point3<double>& eye, const cgmath::Point3<double>& target,
         const cgmath::Vector3<double>& up, bool perspective, double fieldOfView)
      : eye_(eye), target_(target), up_(up), perspective_(perspective), field_of_view_(fieldOfView) {}

  [[nodiscard]] const cgmath::Point3<double>& GetEye() const { return eye_; }
  [[nodiscard]] const cgmath::Point3<double>& GetTarget() const { return target_; }
  /// Not necessarily unit length.
  [[nodiscard]] const cgmath::Vector3<double>& GetUp() const { return up_; }
  [[nodiscard]] bool IsPerspective() const { return perspective_; }
  /// Vertical field of view in degrees.
  [[nodiscard]] double GetFieldOfView() const { return field_of_view_; }

  void SetEye(const cgmath::Point3<double>& eye) { eye_ = eye; }
  void SetTarget(const cgmath::Point3<double>& target) { target_ = target; }
  void SetUp(const cgmath::Vector3<double>& up) { up_ = up; }
  void SetPerspective(bool perspective) { perspective_ = perspective; }
  void SetFieldOfView(double degrees) { field_of_view_ = degrees; }
  void SetView(const cgmath::Point3<double>& eye, const cgmath::Point3<double>& target,
               const cgmath::Vector3<double>& up) {
    eye_ = eye;
    target_ = target;
    up_ = up;
  }

  /// All values finite, field of view strictly between 0 and 180, eye and target apart, up
  /// not zero and not parallel to the view direction.
  [[nodiscard]] bool IsValid() const;

 private:
  cgmath::Point3<double> eye_{2.049038106, -2.049038106, 0.776457135};
  cgmath::Point3<double> target_{0.0, 0.0, 0.0};
  cgmath::Vector3<double> up_{0.0, 0.0, 1.0};
  bool perspective_ = true;
  double field_of_view_ = 45.0;
};

/// The camera a fraction `t` of the way from `from` to `to` (both valid), eased by smoothstep.
/// Mode 1 swings the eye around the moving target (azimuth the short way, elevation and
/// distance blended); any other mode moves the eye and up vector in straight lines. The
/// perspective flag is `from`'s until t reaches 1; t ≤ 0 or NaN gives `from`, t ≥ 1 gives `to`.
[[nodiscard]] Camera InterpolateCamera(const Camera& from, const Camera& to, double t,
                                       std::int32_t mode);

}  // namespace model
