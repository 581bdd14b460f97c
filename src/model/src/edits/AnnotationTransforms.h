// Annotations carried through transformations, and annotations that follow moved points.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Tolerance.h"
#include "model/Id.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// One moved point: where it was and where it goes.
struct PointMove {
  cgmath::Point3<double> old_position;
  cgmath::Point3<double> new_position;
};

/// Transforms a text (unless it is screen text), dimension or section plane payload in
/// place; true when the result is a valid annotation. A text or dimension is changed even
/// when the result is false (work on a copy); a section plane that cannot be carried stays.
/// Any other payload gives false unchanged.
[[nodiscard]] bool TransformAnnotation(EntityPayload& payload,
                                       const cgmath::Affine3<double>& transformation);

/// Moves pinned text points and dimension ends of `context` that lie within `tolerance` of a
/// moved point to the point's new position, through `writer`. Annotations whose ids are in
/// `excluded`, screen texts and section planes stay; a dimension whose ends would coincide
/// or become non-finite keeps its ends. When two moves start at the same place the earlier
/// one in `moves` wins.
void MoveAttachedAnnotations(MutationWriter& writer, ModelState& state, std::uint64_t context,
                             std::vector<PointMove> moves, const std::set<EntityId>& excluded,
                             double tolerance = cgmath::kDistanceTolerance);

}  // namespace model::detail
