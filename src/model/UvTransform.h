// A face's texture placement: a row-major 3x3 projective matrix in inches.
#pragma once

#include <array>

namespace model {

/// m00, m01, m02, m10, m11, m12, m20, m21, m22. The row vector (u, v, 1) of a texture
/// position times the matrix gives (x, y, w); (x / w, y / w) lies along the face's default
/// texture axes. The translation is in m20 and m21.
struct UvTransform {
  std::array<double, 9> m{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

  /// Exact comparison; a NaN entry makes placements unequal.
  friend bool operator==(const UvTransform&, const UvTransform&) = default;
};

using TexturePlacement = UvTransform;

}  // namespace model
