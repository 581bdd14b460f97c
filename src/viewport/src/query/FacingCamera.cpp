// Turning the occurrences and items below camera-facing instances toward the view's camera.
#include "viewport/QueryValidation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "model/FacingCamera.h"

namespace viewport::detail {
namespace {

// Re-aims the transforms of occurrences, guides and annotations below camera-facing instances
// whenever the view's camera or its active path differs from the last update. The scene itself
// stores that camera and path, so a repeated call with the same inputs returns early. Each new
// transform is a correction times the unturned model transform, and the correction is the identity
// for items inside the instance being edited.
bool SameSteps(const std::vector<model::DrawingElement>& a, const std::vector<model::DrawingElement>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The path counts as well as the camera, because entering or leaving an instance changes its
// correction while the camera stands still.
bool IsCached(const QueryScene& scene, const model::Camera& camera, const model::InstancePath& viewActivePath) {
  return HoldsCamera(scene.cameraCache, camera) && SameSteps(scene.facingPathSteps, viewActivePath.Steps());
}

// The turn of an item below `facing`: none while the view edits inside that instance.
cgmath::Affine3<double> Correction(const FacingFrame& facing, const std::vector<model::DrawingElement>& ownSteps,
                                   const std::vector<model::DrawingElement>& activeSteps,
                                   const model::Camera& camera) {
  const std::size_t k = static_cast<std::size_t>(facing.steps);
  // With two facing steps, an active path of three steps and an item path of four, the turn is
  // dropped when both paths share their first two steps. A shorter active path is still outside
  // the instance, so the turn stays.
  const bool editingInside = activeSteps.size() >= k && ownSteps.size() >= k &&
                             std::equal(activeSteps.begin(), activeSteps.begin() + static_cast<std::ptrdiff_t>(k),
                                        ownSteps.begin());
  if (editingInside) return cgmath::Affine3<double>::Identity();
  return model::FacingCameraRotation(facing.frame, camera);
}

}  // namespace

CameraCache CameraKeyOf(const model::Camera& camera) {
  const auto& eye = camera.GetEye();
  const auto& target = camera.GetTarget();
  const auto& up = camera.GetUp();
  return CameraCache{{eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z},
                     static_cast<std::uint8_t>(camera.IsPerspective() ? 1 : 0),
                     camera.GetFieldOfView(),
                     1};
}

// The key is compared by exact value, so the slightest camera movement counts as a change; a cache
// with `valid` at 0 never matches.
bool HoldsCamera(const CameraCache& cache, const model::Camera& camera) {
  const CameraCache now = CameraKeyOf(camera);
  return cache.valid != 0 && cache.frame == now.frame && cache.projection == now.projection &&
         cache.fieldOfView == now.fieldOfView;
}

void UpdateFacingCamera(QueryScene& scene, const model::Camera& camera, const model::InstancePath& viewActivePath) {
  if (scene.hasFacingCamera != 1) return;
  if (IsCached(scene, camera, viewActivePath)) return;

  scene.cameraCache = CameraKeyOf(camera);
  const std::vector<model::DrawingElement>& active = viewActivePath.Steps();
  scene.facingPathSteps = active;

  for (std::size_t c = 0; c < scene.occurrences.ChunkCount(); ++c) {
    // Chunks without the flag may be shared with other scenes and must not be written; FacingChunk
    // would also reject them.
    if (scene.occurrences.Summary(c).hasFacingCamera == 0) continue;
    for (QueryOccurrence& occurrence : scene.occurrences.FacingChunk(c).occurrences) {
      if (!occurrence.facing) continue;
      // Starting from `modelTransform` rather than the last `transform` keeps turns from piling up
      // over repeated updates. The chunk's index needs no rebuild, since its boxes were widened to
      // every turn when it was made.
      occurrence.transform = Correction(*occurrence.facing, occurrence.path.Steps(), active, camera) *
                             occurrence.modelTransform;
    }
  }
  for (QueryGuide& guide : scene.guides) {
    if (!guide.facing) continue;
    guide.transform = Correction(*guide.facing, guide.path.Steps(), active, camera) * guide.modelTransform;
    // Position and direction are computed from the new transform, so they follow its assignment.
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
