// Topology publication: planned faces given as point loops become faces of a drawing context,
// reusing and splitting what is there, all or nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/topology/EdgeJunctions.h"
#include "model/detail/BoxTree.h"

namespace model::detail {

class ModelState;

/// Positions in `tree` whose boxes overlap `box` grown by twice `tolerance` on every side,
/// ascending.
[[nodiscard]] std::vector<std::uint64_t> QueryPadded(const BoxTree& tree,
                                                     const cgmath::BBox3<double>& box,
                                                     double tolerance);

/// Writes `plannedFaces` into `context` inside the open operation `operationSerial` through
/// one writer that is committed only when everything succeeded: deletes `replacedFaces`,
/// rebuilds the kept faces whose boundary a kept or planned point splits, reuses vertices
/// within `options.vertexTolerance` and edges between the same vertices, lets a new edge on
/// an old edge copy its attributes, creates the faces, checks the junction of every changed
/// edge, removes edges and vertices left without use and marks the context with categories
/// 9. Returns one new face id per planned face, in plan order.
///
/// Refusals, after which the model is as before: code 0 "face is deleted or expired" (the
/// face's id) for a replaced face that is no live face of the context; the error of
/// FaceBoundary for a kept face to rebuild; `options.nonmanifoldMessage` for faces meeting
/// in a way not accepted and for a loop left with fewer than three edges or passing a vertex
/// twice; `options.connectivityMessage` when `requireClosedShell` fails (both code 1).
/// The caller makes sure that the operation is open and the context live.
[[nodiscard]] std::expected<std::vector<EntityId>, ModelError> PublishTopology(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const TopologyPolygon> plannedFaces, const std::set<EntityId>& replacedFaces,
    const TopologyPublishOptions& options, std::uint64_t operationSerial);

}  // namespace model::detail
