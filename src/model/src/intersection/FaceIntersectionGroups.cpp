// Input groups of the face-set merge: connected input geometry that is isolated or holds an
// invalid face stays exactly as it is.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <optional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/FaceCache.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

// Connected components over dense indexes: union by size, path halving.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t count) : parent_(count), size_(count, 1) {
    for (std::size_t i = 0; i < count; ++i) parent_[i] = i;
  }
  std::size_t Root(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void Join(std::size_t a, std::size_t b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

}  // namespace

// The groups are the connected components of the input vertices, joined by the input edges
// and by each input face's anchor (the first vertex of its outer loop) to its loops'
// vertices; nothing below depends on the order in which they are found.
void DropUntouchedGroups(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  std::vector<std::vector<std::vector<EntityId>>> faceLoops;
  faceLoops.reserve(merge.faces.size());
  std::vector<EntityId> vertices;
  vertices.reserve(2 * merge.edges.size() + 4 * merge.faces.size());
  for (const InputEdgeRecord& edge : merge.edges) {
    vertices.push_back(edge.data.start);
    vertices.push_back(edge.data.end);
  }
  for (const InputFaceRecord& face : merge.faces) {
    faceLoops.push_back(FaceLoopVertices(state, face.id));
    for (const auto& loop : faceLoops.back()) vertices.insert(vertices.end(), loop.begin(), loop.end());
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  const auto indexOf = [&](EntityId vertex) -> std::optional<std::size_t> {
    const auto it = std::lower_bound(vertices.begin(), vertices.end(), vertex);
    if (it == vertices.end() || *it != vertex) return std::nullopt;
    return static_cast<std::size_t>(it - vertices.begin());
  };

  DisjointSets sets(vertices.size());
  for (const InputEdgeRecord& edge : merge.edges) sets.Join(*indexOf(edge.data.start), *indexOf(edge.data.end));
  std::unordered_map<EntityId, EntityId, IdHash> anchors;
  anchors.reserve(merge.faces.size());
  std::vector<EntityId> invalidAnchors;
  for (std::size_t f = 0; f < merge.faces.size(); ++f) {
    const std::vector<std::vector<EntityId>>& loops = faceLoops[f];
    if (loops.empty() || loops.front().empty()) continue;
    const EntityId anchor = loops.front().front();
    anchors.try_emplace(merge.faces[f].id, anchor);
    const std::size_t at = *indexOf(anchor);
    for (const auto& loop : loops) {
      for (EntityId vertex : loop) sets.Join(at, *indexOf(vertex));
    }
    if (!ValidateExtrusionPolygons(merge.faces[f].points)) invalidAnchors.push_back(anchor);
  }
  std::vector<std::size_t> rootOf(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) rootOf[i] = sets.Root(i);
  // Per root: skipped, and the box of the component's vertices.
  std::vector<std::uint8_t> skip(vertices.size(), 0);
  std::vector<std::uint8_t> tested(vertices.size(), 0);
  std::vector<cgmath::BBox3<double>> boxes(vertices.size());
  for (EntityId anchor : invalidAnchors) skip[rootOf[*indexOf(anchor)]] = 1;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    boxes[rootOf[i]].Extend(std::get<VertexData>(state.RecordAt(vertices[i]).payload).position);
  }
  const auto inGroup = [&](EntityId vertex, std::size_t root) {
    const std::optional<std::size_t> at = indexOf(vertex);
    return at && rootOf[*at] == root;
  };
  const auto skipped = [&](EntityId vertex) {
    const std::optional<std::size_t> at = indexOf(vertex);
    return at && skip[rootOf[*at]] != 0;
  };

  std::vector<EntityId> inputEdges;
  inputEdges.reserve(merge.edges.size());
  for (const InputEdgeRecord& edge : merge.edges) inputEdges.push_back(edge.id);
  std::sort(inputEdges.begin(), inputEdges.end());
  std::vector<EntityId> boundaryEdges;
  for (const InputFaceRecord& face : merge.faces) {
    for (EntityId loop : face.data.loops) {
      for (EntityId use : std::get<LoopData>(state.RecordAt(loop).payload).edge_uses) {
        boundaryEdges.push_back(std::get<EdgeUseData>(state.RecordAt(use).payload).edge);
      }
    }
  }
  std::sort(boundaryEdges.begin(), boundaryEdges.end());
  const auto has = [](const std::vector<EntityId>& sorted, EntityId id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
  };

  // A group is left alone when nothing but its own input edges and faces lies in its box.
  for (EntityId seed : merge.endpoint_vertices) {
    const std::optional<std::size_t> at = indexOf(seed);
    if (!at) continue;
    const std::size_t root = rootOf[*at];
    if (skip[root] || tested[root]) continue;
    tested[root] = 1;
    const cgmath::BBox3<double> box = PadBox(boxes[root], cgmath::kBoxPad);
    bool isolated = true;
    for (EntityId edge : state.EdgesInBox(merge.context, box)) {
      const EdgeData& data = std::get<EdgeData>(state.RecordAt(edge).payload);
      if (!has(inputEdges, edge) || !has(boundaryEdges, edge) || !inGroup(data.start, root)) {
        isolated = false;
        break;
      }
    }
    if (isolated) {
      const FaceCache& cache = GetFaceCache(state, merge.context);
      for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
        const auto anchor = anchors.find(face);
        if (!merge.input_face_ids.contains(face) || anchor == anchors.end() ||
            !inGroup(anchor->second, root)) {
          isolated = false;
          break;
        }
      }
    }
    if (isolated) skip[root] = 1;
  }

  std::unordered_set<EntityId, IdHash> skippedEdges;
  std::erase_if(merge.edges, [&](const InputEdgeRecord& edge) {
    if (!skipped(edge.data.start)) return false;
    skippedEdges.insert(edge.id);
    return true;
  });
  std::erase_if(merge.faces, [&](const InputFaceRecord& face) {
    const auto anchor = anchors.find(face.id);
    return anchor != anchors.end() && skipped(anchor->second);
  });
  std::erase_if(merge.endpoint_vertices, [&](EntityId vertex) { return skipped(vertex); });
  std::erase_if(merge.curves, [&](const auto& entry) {
    const std::vector<EntityId>& curveEdges = VisitPayload(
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
