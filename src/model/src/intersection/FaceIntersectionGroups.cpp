// Input groups of the face-set merge: connected input geometry that is isolated or holds an
// invalid face stays exactly as it is.
#include "cgmath/Tolerance.h"
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/FaceCache.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {


}  // namespace

void DropUntouchedGroups(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  std::map<EntityId, std::vector<EntityId>> adjacency;
  std::map<EntityId, EntityId> anchors;
  std::set<EntityId> skip;
  std::vector<EntityId> work;

  for (const InputEdgeRecord& edge : merge.edges) {
    adjacency[edge.data.start].push_back(edge.data.end);
    adjacency[edge.data.end].push_back(edge.data.start);
  }
  for (const InputFaceRecord& face : merge.faces) {
    const std::vector<std::vector<EntityId>> loops = FaceLoopVertices(state, face.id);
    if (loops.empty() || loops.front().empty()) continue;
    const EntityId anchor = loops.front().front();
    anchors.try_emplace(face.id, anchor);
    for (const auto& loop : loops) {
      for (EntityId vertex : loop) {
        adjacency[anchor].push_back(vertex);
        adjacency[vertex].push_back(anchor);
      }
    }
    if (!ValidateExtrusionPolygons(face.points) && skip.insert(anchor).second) {
      work.push_back(anchor);
    }
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    for (EntityId next : adjacency[work[i]]) {
      if (skip.insert(next).second) work.push_back(next);
    }
  }

  std::set<EntityId> inputEdges;
  for (const InputEdgeRecord& edge : merge.edges) inputEdges.insert(edge.id);
  std::set<EntityId> boundaryEdges;
  for (const InputFaceRecord& face : merge.faces) {
    for (EntityId loop : face.data.loops) {
      for (EntityId use : std::get<LoopData>(state.RecordAt(loop).payload).edge_uses) {
        boundaryEdges.insert(std::get<EdgeUseData>(state.RecordAt(use).payload).edge);
      }
    }
  }

  std::set<EntityId> visited = skip;
  for (EntityId seed : merge.endpoint_vertices) {
    if (!visited.insert(seed).second) continue;
    std::set<EntityId> group{seed};
    std::vector<EntityId> members{seed};
    cgmath::BBox3<double> box;
    for (std::size_t i = 0; i < members.size(); ++i) {
      box.Extend(std::get<VertexData>(state.RecordAt(members[i]).payload).position);
      for (EntityId next : adjacency[members[i]]) {
        if (!visited.insert(next).second) continue;
        group.insert(next);
        members.push_back(next);
      }
    }
    box = PadBox(box, cgmath::kBoxPad);
    bool isolated = true;
    for (EntityId edge : state.EdgesInBox(merge.context, box)) {
      const EdgeData& data = std::get<EdgeData>(state.RecordAt(edge).payload);
      if (!inputEdges.contains(edge) || !boundaryEdges.contains(edge) || !group.contains(data.start)) {
        isolated = false;
        break;
      }
    }
    if (isolated) {
      const FaceCache& cache = GetFaceCache(state, merge.context);
      for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
        const auto anchor = anchors.find(face);
        if (!merge.input_face_ids.contains(face) || anchor == anchors.end() ||
            !group.contains(anchor->second)) {
          isolated = false;
          break;
        }
      }
    }
    if (isolated) skip.insert(group.begin(), group.end());
  }

  std::set<EntityId> skippedEdges;
  std::erase_if(merge.edges, [&](const InputEdgeRecord& edge) {
    if (!skip.contains(edge.data.start)) return false;
    skippedEdges.insert(edge.id);
    return true;
  });
  std::erase_if(merge.faces, [&](const InputFaceRecord& face) {
    const auto anchor = anchors.find(face.id);
    return anchor != anchors.end() && skip.contains(anchor->second);
  });
  std::erase_if(merge.endpoint_vertices, [&](EntityId vertex) { return skip.contains(vertex); });
  std::erase_if(merge.curves, [&](const auto& entry) {
    const std::vector<EntityId>& curveEdges = std::visit(
        [](const auto& payload) -> const std::vector<EntityId>& {
          using T = std::decay_t<decltype(payload)>;
          if constexpr (std::is_same_v<T, CurveData> || std::is_same_v<T, ArcCurveData>) {
            return payload.edges;
          } else {
            static const std::vector<EntityId> kNone;
            return kNone;
          }
        },
        entry.second.payload);
    for (EntityId edge : curveEdges) {
      if (skippedEdges.contains(edge)) return true;
    }
    return false;
  });
}

}  // namespace model::detail
