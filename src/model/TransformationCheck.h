// The test every placement passes: a transform may place a container, copy, paste or move
// geometry only when it is finite and invertible.
#pragma once

#include "cgmath/Affine3.h"

namespace model {

/// All twelve values finite and the linear part's determinant (cofactor expansion) finite
/// with magnitude strictly above 1e-15. Mirrors are accepted.
[[nodiscard]] bool IsValidTransformation(const cgmath::Affine3<double>& transformation);

}  // namespace model
