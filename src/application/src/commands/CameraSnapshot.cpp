// Camera snapshots.
#include "application/CameraSnapshot.h"

namespace application {

// Copies a camera's eye, target, up vector, perspective flag and field of view into a snapshot,
// and builds a camera back from those same five values.
CameraSnapshot SnapshotCamera(const model::Camera& camera) {
  return CameraSnapshot{camera.GetEye(), camera.GetTarget(), camera.GetUp(), camera.IsPerspective(),
                        camera.GetFieldOfView()};
}

model::Camera CameraFromSnapshot(const CameraSnapshot& snapshot) {
  return model::Camera(snapshot.eye, snapshot.target, snapshot.up, snapshot.perspective, snapshot.fieldOfView);
}

}  // namespace application
