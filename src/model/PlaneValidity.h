// The rule a section plane's stored plane keeps.
#pragma once

#include "cgmath/Plane3.h"

namespace model {

/// The six doubles are finite and the normal's squared length differs from 1 by less than
/// 1e-9.
[[nodiscard]] bool IsValidPlane(const cgmath::Plane3<double>& plane);

}  // namespace model
