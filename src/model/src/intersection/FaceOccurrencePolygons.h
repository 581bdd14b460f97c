// Face occurrences as plane-framed polygons in the coordinates of an intersecting context.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/FaceOccurrence.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

/// A face's loops carried into the intersecting context, with the frame of its outer loop:
/// the plane is normal · p = offset, and (x_axis, y_axis, normal) is right-handed.
struct FacePolygon {
  std::vector<std::vector<cgmath::Point3<double>>> loops;  // outer loop first
  cgmath::Vector3<double> normal;  // Newell normal of the outer loop, unit length
  double offset = 0.0;             // mean of normal · p over the outer loop's points
  cgmath::Vector3<double> x_axis;
  cgmath::Vector3<double> y_axis;
  cgmath::BBox3<double> box;       // bounds of every loop's points
};

/// One entry per occurrence, in order; an entry is empty when the face's outer loop has
/// fewer than three points or no Newell normal. Fails, before anything else is looked at,
/// with code 0 "an intersected face belongs to another model or is deleted" for a face of
/// another model state than `state` or one that no longer resolves, and with code 2 "an
/// intersected face has an unsupported transform" for a non-finite or singular
/// transformation; both name the face. Reads only.
[[nodiscard]] std::expected<std::vector<std::optional<FacePolygon>>, ModelError>
BuildFacePolygons(const ModelState& state, std::span<const FaceOccurrence> occurrences);

}  // namespace model::detail
