// The active section planes that cut one occurrence of a drawing context, in world
// coordinates, and the filter that drops drawing elements those planes cut away entirely.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/InstancePath.h"

namespace model::detail {

/// One active section plane as it applies to one context occurrence. A point p is on the
/// kept side when (p − point)·normal ≥ 0, with no tolerance.
struct AppliedSectionPlane {
  SectionPlane plane;
  /// The groups and component instances from the root context down to the context that
  /// holds the plane, outermost first; empty for the root context's plane.
  std::vector<Id<EntityIdTag>> containerIds;
  /// A point of the plane, world coordinates.
  cgmath::Point3<double> point;
  /// Unit normal, world coordinates, toward the kept side.
  cgmath::Vector3<double> normal;
};

/// The most planes that cut one occurrence: the outermost ones apply, deeper ones are ignored.
inline constexpr std::size_t kMaxAppliedSectionPlanes = 4;

/// (p − point)·normal: negative on the cut-away side.
[[nodiscard]] inline double SectionSide(const cgmath::Point3<double>& p,
                                        const cgmath::Point3<double>& point,
                                        const cgmath::Vector3<double>& normal) {
  return cgmath::Dot(p - point, normal);
}

/// The planes that cut the context `path` reaches: the active plane of `rootContext` (the
/// model's root context), then those of the contexts along the path, outermost first, at
/// most kMaxAppliedSectionPlanes. Empty for an invalid path. Reads only.
[[nodiscard]] std::vector<AppliedSectionPlane> ActiveSectionPlanes(const Entities& rootContext,
                                                                   const InstancePath& path);

/// Appends `context`'s active plane carried to world coordinates by `toWorld`, when it has
/// one on no layer or a visible layer (its own hidden flag does not matter), and the
/// transformation is not singular and leaves the normal a finite nonzero direction.
void AddActiveSectionPlane(const Entities& context, const cgmath::Affine3<double>& toWorld,
                           const std::vector<Id<EntityIdTag>>& containerIds,
                           std::vector<AppliedSectionPlane>& planes);

/// The elements (of the context `path` reaches) that the planes along `path` do not cut away
/// wholly, in input order. Without planes the input comes back unchanged.
[[nodiscard]] std::vector<DrawingElement> FilterSectionedElements(const Entities& rootContext,
                                                                  const InstancePath& path,
                                                                  std::vector<DrawingElement> elements);

/// Whether the outline of a face (its outer loop) or an edge, carried by `toWorld`, lies wholly
/// on the cut-away side of the planes taken together. Other kinds and elements that no longer
/// resolve are never cut away; a point on a plane is kept.
[[nodiscard]] bool IsSectionedAway(const DrawingElement& element, const cgmath::Affine3<double>& toWorld,
                                   std::span<const AppliedSectionPlane> planes);

}  // namespace model::detail
