// Occurrences of drawing contexts: the walk over every appearance of a context and of the
// contexts nested below it, with world transformation and inherited material; and the face
// loop readers those walks use.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Color.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {

/// The outermost component instance on a path whose definition faces the camera.
struct FacingCameraInstance {
  /// Path steps up to and including the instance.
  std::uint64_t step_count = 0;
  /// The product of those steps' transformations, the instance's own included.
  cgmath::Affine3<double> transformation;
};

/// One appearance of a drawing context. Lives only for the callback; copy what you keep.
struct ContextOccurrence {
  /// The leafless path from the model root that reaches this occurrence.
  InstancePath path;
  Entities context;
  /// Context coordinates to world coordinates.
  cgmath::Affine3<double> transformation;
  /// The last step's definition (a group's own included); empty for the root context.
  std::optional<ComponentDefinition> definition;
  /// The colour of the innermost container material on the path.
  std::optional<Color> inherited_color;
  /// That same material when it has a texture image.
  std::optional<Material> inherited_texture_material;
  std::optional<FacingCameraInstance> facing_camera;
};

/// Calls `visit` for the occurrence `path` names and then, depth first and pre-order, for
/// every occurrence below it: a context's component instances (ascending id) with all that
/// lies below each, then its groups. Hidden containers and empty contexts are visited too.
/// Fails with code 0 "occurrence traversal requires a valid drawing context" for an invalid
/// path or one with a leaf (before any call), and with the path error of a container that
/// cannot be appended (the walk stops there; calls made stand). Nesting depth is bounded
/// only by memory; the model must hold no definition cycle.
[[nodiscard]] std::expected<void, ModelError> VisitContextOccurrences(
    const InstancePath& path, const std::function<void(const ContextOccurrence&)>& visit);

/// The outermost camera-facing component instance of a valid path; empty otherwise.
[[nodiscard]] std::optional<FacingCameraInstance> FindFacingCameraInstance(
    const InstancePath& path);

/// The face's loops (outer first) as points carried through `transformation`: per loop the
/// start vertex of each edge use, a vertex repeated by consecutive uses once, and the
/// closing repeat of the first vertex dropped. The face must resolve (checked).
[[nodiscard]] std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(
    const Face& face, const cgmath::Affine3<double>& transformation);

/// FaceLoopPoints of a face whose every loop visits each vertex once. Code 0 "face is
/// deleted or expired" or code 1 "face boundary revisits a vertex", with the face's id. A
/// hole may touch the outer loop.
[[nodiscard]] std::expected<std::vector<std::vector<cgmath::Point3<double>>>, ModelError>
FaceBoundary(const Face& face, const cgmath::Affine3<double>& transformation);

}  // namespace model
