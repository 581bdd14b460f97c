// Whether a planar polygon set reaches into the open prism another one sweeps along its normal.
#pragma once

#include <expected>

#include "model/ModelError.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail::extrusion {

/// True when some area of `tested` lies strictly inside the prism that `moving` sweeps when
/// moved by `distance` along its Newell normal (negative: against it). Parts within 1e-9 of
/// either cap, or on a side wall, do not count. `tested` must be a valid outline (its
/// validation refusal is returned); `moving` must have a plane (else the validation message)
/// and `distance` must be finite ("extrusion distance must be finite").
[[nodiscard]] std::expected<bool, ModelError> SweptOverlap(const PolygonSet& tested,
                                                           const PolygonSet& moving, double distance);

}  // namespace model::detail::extrusion
