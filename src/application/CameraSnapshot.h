// A plain copy of a camera that the presentation state and the scene player pass around.
#pragma once

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"

namespace application {

struct CameraSnapshot {
  cgmath::Point3<double> eye;
  cgmath::Point3<double> target;
  cgmath::Vector3<double> up;
  bool perspective = true;
  double fieldOfView = 0.0;  ///< degrees

  friend bool operator==(const CameraSnapshot&, const CameraSnapshot&) = default;
};

[[nodiscard]] CameraSnapshot SnapshotCamera(const model::Camera& camera);
[[nodiscard]] model::Camera CameraFromSnapshot(const CameraSnapshot& snapshot);

}  // namespace application
