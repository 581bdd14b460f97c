// Bounds of component definitions that keep camera-facing parts apart, cached per caller.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Entity.h"
#include "model/Id.h"

namespace model::detail {

/// A camera-facing instance inside a definition.
struct FacingCameraBox {
  /// The instance's placement relative to the definition's coordinates.
  cgmath::Affine3<double> transformation;
  /// The bounds of the instance's definition, in its own coordinates.
  cgmath::BBox3<double> box;
};

struct DefinitionBounds {
  /// The content that does not face the camera, in the definition's coordinates.
  std::optional<cgmath::BBox3<double>> box;
  std::vector<FacingCameraBox> facing_parts;
};

using DefinitionBoundsCache = std::map<EntityId, DefinitionBounds>;

/// The cache's entry of `definition`, filled on first request from the definition's edges
/// and containers (nested definitions get entries of their own, once each). Entries are
/// never refreshed: a cache is good only while the model does not change. Nesting depth is
/// bounded only by memory; a definition reached again while its entry is being filled
/// contributes what that entry holds so far.
DefinitionBounds& CachedDefinitionBounds(const ComponentDefinition& definition,
                                         DefinitionBoundsCache& cache);

}  // namespace model::detail
