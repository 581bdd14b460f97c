// Coplanar faces side by side: the boundary pieces two outlines share, and their union.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail::extrusion {

/// For every edge of A longer than 1e-9 and every edge of B whose two ends lie within 1e-9 of
/// its line, the part of A's edge that B's edge covers when longer than 1e-9, in A's edge
/// direction; in the order of A's edges, then B's. Pieces are neither merged nor deduplicated.
[[nodiscard]] std::vector<Segment3> CollinearOverlaps(const PolygonSet& a, const PolygonSet& b);

/// The single outline of A and B when they are coplanar, face the same way, share a piece of
/// boundary and do not overlap; no value when they are not such a pair (also for a set
/// without a plane). A union that is not one region is refused with "extrusion cannot
/// reconstruct a connected coplanar face"; an invalid union with its validation error.
[[nodiscard]] std::expected<std::optional<PolygonSet>, ModelError> MergeCoplanar(const PolygonSet& a,
                                                                                 const PolygonSet& b);

}  // namespace model::detail::extrusion
