// Planar region discovery over edge records read from a model state.
#include <variant>

#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/src/geometry/PlanarRegions.h"

namespace model::detail {

// Resolves each edge id to its record and its two end vertices, gathers ids and positions in input
// order, and hands them to the region search that needs no model state.
std::vector<PlanarRegion> DiscoverPlanarRegions(const ModelState& state,
                                                std::span<const EntityId> edges,
                                                const Plane& plane) {
  std::vector<ArrangementEdge> arrangement;
  arrangement.reserve(edges.size());
  for (const EntityId id : edges) {
    const EdgeData& edge = state.RecordAt(id).As<EdgeData>();
    const VertexData& start = state.RecordAt(edge.start).As<VertexData>();
    const VertexData& end = state.RecordAt(edge.end).As<VertexData>();
    arrangement.push_back({id, edge.start, edge.end, start.position, end.position});
  }
  // The first argument is now a vector of arrangement edges, so this picks the other overload and
  // does not recurse.
  return DiscoverPlanarRegions(arrangement, plane);
}

}  // namespace model::detail
