// Arithmetic of the 13-value placements of the model data (3x3 matrix by rows, translation,
// scale); lengths in inches. An empty vector stands for no transform.
#pragma once

#include <array>
#include <vector>

namespace skpfile {

using Placement = std::vector<double>;
using Triple = std::array<double, 3>;

/// With 13 or more values and a scale other than 1 (NaN included): 13 values, the first 12
/// multiplied by the scale, scale 1. Otherwise a copy.
[[nodiscard]] Placement normalize_transform(const Placement& transform);

/// M·p + t of the normalised transform; fewer than 12 values leave p unchanged.
[[nodiscard]] Triple transform_point(const Placement& transform, const Triple& point);

/// Normal through the cofactor matrix, signed by the determinant (not normalised).
[[nodiscard]] Triple transform_normal(const Placement& transform, const Triple& normal);

/// Determinant of M; 1 with fewer than 9 values.
[[nodiscard]] double transform_determinant(const Placement& transform);

/// The child first, then the parent; 13 values when both are set.
[[nodiscard]] Placement compose_transforms(const Placement& parent, const Placement& child);

}  // namespace skpfile
