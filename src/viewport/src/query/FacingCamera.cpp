// Turning the occurrences and items below camera-facing instances toward the view's camera.
#include "viewport/QueryValidation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "model/FacingCamera.h"

namespace viewport::detail {
namespace {

std::array<double, 9> CameraFrame(const model::Camera& camera) {
  const auto& eye = camera.GetEye();
  const auto& target = camera.GetTarget();
  const auto& up = camera.GetUp();
  return {eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z};
}

bool SameSteps(const std::vector<model::DrawingElement>& a, const std::vector<model::DrawingElement>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Exact comparison, so that a NaN never matches and forces a recomputation.
bool IsCached(const QueryScene& scene, const model::Camera& camera, const model::InstancePath& viewActivePath) {
  const CameraCache& cache = scene.cameraCache;
  if (cache.valid == 0) return false;
  const std::array<double, 9> frame = CameraFrame(camera);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (!(cache.frame[i] == frame[i])) return false;
  }
  return cache.projection == (camera.IsPerspective() ? 1 : 0) && cache.fieldOfView == camera.GetFieldOfView() &&
         SameSteps(scene.facingPathSteps, viewActivePath.Steps());
}

// The turn of an item below `facing`: none while the view edits inside that instance.
cgmath::Affine3<double> Correction(const FacingFrame& facing, const std::vector<model::DrawingElement>& ownSteps,
                                   const std::vector<model::DrawingElement>& activeSteps,
                                   const model::Camera& camera) {
  const std::size_t k = static_cast<std::size_t>(facing.steps);
  const bool editingInside = activeSteps.size() >= k && ownSteps.size() >= k &&
                             std::equal(activeSteps.begin(), activeSteps.begin() + static_cast<std::ptrdiff_t>(k),
                                        ownSteps.begin());
  if (editingInside) return cgmath::Affine3<double>::Identity();
  return model::FacingCameraRotation(facing.frame, camera);
}

}  // namespace

void UpdateFacingCamera(QueryScene& scene, const model::Camera& camera, const model::InstancePath& viewActivePath) {
  if (scene.hasFacingCamera != 1) return;
  if (IsCached(scene, camera, viewActivePath)) return;

  CameraCache& cache = scene.cameraCache;
  cache.frame = CameraFrame(camera);
  cache.projection = camera.IsPerspective() ? 1 : 0;
  cache.fieldOfView = camera.GetFieldOfView();
  cache.valid = 1;
  const std::vector<model::DrawingElement>& active = viewActivePath.Steps();
  scene.facingPathSteps = active;

  for (std::size_t c = 0; c < scene.occurrences.ChunkCount(); ++c) {
    if (scene.occurrences.Summary(c).hasFacingCamera == 0) continue;
    for (QueryOccurrence& occurrence : scene.occurrences.FacingChunk(c).occurrences) {
      if (!occurrence.facing) continue;
      occurrence.transform = Correction(*occurrence.facing, occurrence.path.Steps(), active, camera) *
                             occurrence.modelTransform;
    }
  }
  for (QueryGuide& guide : scene.guides) {
    if (!guide.facing) continue;
    guide.transform = Correction(*guide.facing, guide.path.Steps(), active, camera) * guide.modelTransform;
    guide.position = guide.transform * guide.guide.Position();
    guide.direction = guide.transform * guide.guide.Direction();
  }
  for (QueryAnnotation& annotation : scene.annotations) {
    if (!annotation.facing) continue;
    annotation.transform =
        Correction(*annotation.facing, annotation.path.Steps(), active, camera) * annotation.modelTransform;
  }
}

}  // namespace viewport::detail
