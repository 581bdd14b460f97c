// Ray casting: the nearest face a ray meets in a drawing context and everything nested
// below it, in world coordinates.
#pragma once

#include <expected>
#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {

struct RayHit {
  /// The occurrence's steps from the root, with the face as leaf.
  InstancePath path;
  Face face;
  /// World coordinates.
  cgmath::Point3<double> point;
  /// From the origin to the point, in multiples of the direction's length.
  double distance = 0.0;
};

/// Whether hidden faces and faces under hidden containers take part in a query.
enum class HiddenGeometry { Excluded, Included };

/// The nearest face the ray meets, from either side, through every occurrence below the
/// leafless `path`. `ray.start` is the minimum distance (in direction lengths): nearer hits
/// are ignored. A point within 1e-9 of a face's boundary hits it. Of faces at one distance
/// the first in traversal order wins. Faces on hidden layers, or under containers on hidden
/// layers, never take part; hidden faces and faces under hidden containers only with
/// HiddenGeometry::Included.
///
/// Code 4 "a ray needs a finite, nonzero direction" when the direction's squared length is
/// zero or not finite; the traversal's errors unchanged (code 0 for an invalid path or one
/// with a leaf). No hit is success with no value.
[[nodiscard]] std::expected<std::optional<RayHit>, ModelError> CastRay(
    const InstancePath& path, const cgmath::Ray<double>& ray, HiddenGeometry hidden);

}  // namespace model
