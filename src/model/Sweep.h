// Sweeping a profile face along a polyline path: the commit inside an open operation and the
// preview of the faces it would write.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

/// The loops of one planar face, outer loop first, in the drawing context's coordinates.
using SweepPolygonSet = std::vector<std::vector<cgmath::Point3<double>>>;

/// Sweeps `profile` along `path` (2 to 4096 points in the coordinates of the profile's drawing
/// context) inside the open operation `operation`, writing what the preview shows. The profile
/// is deleted, and with it the faces filling its holes, an opposite face it cuts through and
/// the path sheets it trims (replaced by their remains). Code 4 "Sweep requires the active
/// model operation." when the profile's model is gone or `operation` is not its open
/// operation; the planner's and publication's refusals otherwise. A refusal writes nothing.
[[nodiscard]] std::expected<void, ModelError> SweepFace(const Face& profile, ModelOperation& operation,
                                                        std::span<const cgmath::Point3<double>> path);

/// The faces SweepFace would write at this model revision, in its order: those replacing a
/// cut face, the swept faces, those replacing trimmed path sheets. Changes nothing and needs
/// no operation; refusals as the planner's.
[[nodiscard]] std::expected<std::vector<SweepPolygonSet>, ModelError> SweepAlongPath(
    const Face& profile, std::span<const cgmath::Point3<double>> path);

}  // namespace model
