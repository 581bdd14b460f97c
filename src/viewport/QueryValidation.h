// The gate to a view's bound query scene: checks it against a tool's active path and the
// model's revision, and turns camera-facing occurrences toward the view's camera.
#pragma once

#include <expected>

#include "model/Camera.h"
#include "model/InstancePath.h"
#include "render/ViewportError.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport::detail {

/// The bound scene, refreshed for the view's camera, active path and section-cuts flag.
/// Errors, tested in this order: code 0 "view has no bound model"; code 2 "active path is
/// invalid or has a leaf"; code 2 "active path belongs to another model"; code 1 "viewport
/// queries are stale for the model revision". A failed validation changes nothing.
[[nodiscard]] std::expected<QueryScene*, ViewportError> ValidateQuery(const View& view,
                                                                      const model::InstancePath& activePath);

/// The root path of `path`'s model: its parents until the root (or until none is left).
[[nodiscard]] model::InstancePath RootOfPath(const model::InstancePath& path);

/// `camera`'s eye, target, up, projection and field of view, as a valid cache entry.
[[nodiscard]] CameraCache CameraKeyOf(const model::Camera& camera);

/// Whether `cache` is valid and holds `camera`'s values. Exact comparison, so that a NaN never
/// matches and forces a recomputation.
[[nodiscard]] bool HoldsCamera(const CameraCache& cache, const model::Camera& camera);

/// Writes the effective transforms of the occurrences, guides and annotations below a
/// camera-facing instance: turned toward `camera`, or unturned while `viewActivePath` runs
/// through that instance. Does nothing when the camera and the path's steps equal the ones of
/// the last call.
void UpdateFacingCamera(QueryScene& scene, const model::Camera& camera, const model::InstancePath& viewActivePath);

}  // namespace viewport::detail
