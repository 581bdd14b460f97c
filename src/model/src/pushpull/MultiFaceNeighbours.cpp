// Multi-face push/pull, stage four: unselected neighbours in the moved edges' planes grow
// out to the new vertices and take over the walls of those edges.
#include "model/src/pushpull/MultiFacePlanner.h"

namespace model::detail {

void ExtrudeFacesPlanner::ExtendNeighbourFaces(Status& status) {
  for (const auto& [face, takenOver] : extendedFaces) {
    KeyLoops loops;
    for (EntityId loop : Read<FaceData>(face).loops) {
      auto& keys = loops.emplace_back();
      for (EntityId useId : Read<LoopData>(loop).edge_uses) {
        const EdgeUseData& use = Read<EdgeUseData>(useId);
        const EdgeData& edge = Read<EdgeData>(use.edge);
        const EntityId s = use.reversed ? edge.end : edge.start;
        const EntityId t = use.reversed ? edge.start : edge.end;
        keys.push_back(VertexKey{s, -1});
        const auto it = takenOver.find(use.edge);
        if (it == takenOver.end()) continue;
        keys.push_back(Alias(VertexKey{s, it->second}));
        keys.push_back(Alias(VertexKey{t, it->second}));
        junctionVertices.insert(s);
        junctionVertices.insert(t);
      }
    }
    replacedFaces.emplace_back(plannedFaces.size(), face);
    plannedFaces.push_back(ReplanFace(face, std::move(loops)));
  }
  status = {};
}

}  // namespace model::detail
