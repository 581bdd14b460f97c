// One face as another drawing context sees it: the face, the transformation into that
// context and the number of the container it came from.
#pragma once

#include <cstdint>

#include "cgmath/Affine3.h"
#include "model/Entity.h"

namespace model {

struct FaceOccurrence {
  model::Face face;
  /// Maps the face's own coordinates into the intersecting context.
  cgmath::Affine3<double> transformation;
  /// 0 for a face given on its own; faces of one group or component instance share one
  /// nonzero number and never cut each other.
  std::uint64_t source = 0;
};

}  // namespace model
