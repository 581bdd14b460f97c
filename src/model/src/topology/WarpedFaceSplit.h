// Planning the replacement of a face that a vertex move bent: the faces, as vertex loops,
// that cover the same boundary and each lie in one plane.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"

namespace model::detail {

class ModelState;

/// Per loop of a face (outer loop first), per edge use in loop order: the use's edge and the
/// vertex where the use starts.
using FaceLoopUseList = std::vector<std::vector<std::pair<EntityId, EntityId>>>;

/// Every moved vertex with its position before the move; the records hold the new ones.
using OldPositions = std::map<EntityId, cgmath::Point3<double>>;

/// Faces replacing a warped face: per face its loops (outer first, then holes), each a list
/// of vertex ids in loop order. Outer loops run the way the warped face's outer loop ran.
struct FaceSplitPlan {
  std::vector<std::vector<std::vector<EntityId>>> faces;
};

/// The general planner: triangulates the face as it was before the move, grows regions of
/// triangles that lie in one plane at the moved positions (seeded by the triangles with the
/// fewest moved corners) and traces each region's outline. Nothing when the face had no
/// usable normal before the move, the triangulation failed, some triangle fits no region,
/// or a region's outline touches itself or has no single outer loop. Reads only.
[[nodiscard]] std::optional<FaceSplitPlan> PlanTriangleRegions(const ModelState& state, EntityId face,
                                                               const FaceLoopUseList& uses,
                                                               const OldPositions& oldPositions);

}  // namespace model::detail
