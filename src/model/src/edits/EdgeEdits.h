// Edits of a context's edges built from repeated insertions (extrude, divide), with the
// insertion passed in, and the curve repair that welding shares with the solid operations.
#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/topology/EdgeInsertionStep.h"

namespace model::detail {

class MutationWriter;

/// Entities::ExtrudeEdges with `insert` doing every insertion.
[[nodiscard]] std::expected<std::vector<Face>, ModelError> ExtrudeEdgesWith(
    const Entities& context, ModelOperation& operation, std::span<const Edge> edges,
    const cgmath::Vector3<double>& vector, const InsertEdgeStep& insert);

/// Entities::DivideEdge with `insert` doing every insertion.
[[nodiscard]] std::expected<std::vector<Edge>, ModelError> DivideEdgeWith(
    const Entities& context, ModelOperation& operation, const Edge& edge, int segments,
    const InsertEdgeStep& insert);

/// Takes `edges` out of their curves: each affected curve is replaced by plain curves over
/// its runs of two or more remaining edges (a closed curve's last and first run join); the
/// given edges end without a curve. Writes only through `writer`.
void BuildEdgeChains(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& edges);

}  // namespace model::detail
