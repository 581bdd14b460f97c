// Corner planning: where bevelled edges end at a vertex of three edges, their end sections,
// the cuts of the unbevelled edges, the moved and replaced face corners, and the gap and
// corner patches that close the bevel there.
#pragma once

#include <cstddef>
#include <expected>

#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

/// Plans the corner at `vertex`, an end of at least one planned edge, in measurement space:
/// - one bevelled edge ends in the plane of the two others, which it cuts, and the third
///   face's corner becomes its end section;
/// - two meet at one join point on their shared face and end in the plane through the vertex,
///   that point and the third edge, with a flat gap patch where their sections differ;
/// - three move each face's corner to its join point, and a triangulated corner patch (on a
///   sphere where the three fillet axes meet) closes the gap.
/// Fills the edge plans' sections and smooth flags, `cornerFaces` (with repeats), `edgeCuts`,
/// `cornerPoints`, `cornerProfiles`, patches in `workFaces` and their `softSegments`.
/// Refuses (code 1, no ids) "Bevel supports edge ends where exactly three edges meet.",
/// "Bevel does not support this corner.", "Bevel cannot end an edge at a flat corner." and
/// "Bevel distance is too large for this corner.", and passes on the face geometry's refusals.
/// What it added before a refusal stays; the planner drops the whole state then.
[[nodiscard]] std::expected<void, ModelError> PlanBevelCorners(BevelPlanningState& state,
                                                               EntityId vertex);

/// The corner patch being built, with the state whose soft segments its triangles feed.
struct PatchBuilder {
  BevelWorkFace& patch;
  BevelPlanningState& state;
  std::size_t intervals;
};

/// Appends the triangle [a, b, c] as a loop of its own; for a fillet of two or more segments
/// its three sides also become soft segments.
void AddPatchTriangle(PatchBuilder& builder, const BevelSample& a, const BevelSample& b,
                      const BevelSample& c);

}  // namespace model::detail
