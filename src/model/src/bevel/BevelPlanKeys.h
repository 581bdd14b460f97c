// The planned faces' points turned into plan vertices and plan edges, so that publication
// writes them by index instead of looking every point up again in the model.
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

class ModelState;

/// The planned faces as context points: every loop's points in order, each with the
/// existing vertex it stands for (Invalid for a new point), and the end offset of each loop.
struct BevelFacePoints {
  std::vector<cgmath::Point3<double>> points;
  std::vector<EntityId> vertices;
  std::vector<std::uint32_t> loopEnds;
};

/// Fills `plan.loopEnds`, `sides`, `vertices` and `edges` from `faces` (whose loops
/// `plan.faces` already name), reading `context` of `model` as it stands:
/// - each side from a to b is cut at the parameters t of the planned points on it near its
///   ends into pieces from a + (b - a) * t to a + (b - a) * t', dropping pieces no longer
///   than 1e-9;
/// - the pieces' ends are taken in the order publication reaches them (per piece, its end
///   before its start); each becomes the existing vertex of the loops lowest in id within
///   1e-9 of it, else the new vertex made first within 1e-9 of it, else a new vertex there;
/// - a piece whose ends are one vertex has no edge; two existing vertices use the lowest
///   live edge joining them; any other piece gets a new edge, hosted by the lowest existing
///   edge at its loop points or cut by the bevel at them on which both ends lie, and soft
///   when its ends' positions make one of `plan.softSegments`.
void AssignBevelPlanKeys(ModelState& model, std::uint64_t context, const BevelFacePoints& faces,
                         BevelPlanData& plan);

}  // namespace model::detail
