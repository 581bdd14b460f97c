// Input groups of the face-set merge: connected input geometry that is isolated or holds an
// invalid face stays exactly as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SortedIdMap.h"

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

// Positions of ascending distinct ids: a table over the id range when that range is not much
// wider than the ids (as for the ids of one copy), bisection otherwise.
class SortedIdIndex {
 public:
  explicit SortedIdIndex(const std::vector<EntityId>& sorted) : ids_(sorted) {
    if (ids_.empty()) return;
    first_ = ids_.front().GetValue();
    const std::uint64_t width = ids_.back().GetValue() - first_ + 1;
    if (ids_.size() >= kNone || width > kDenseFactor * ids_.size() + kDenseSlack) return;
    dense_.assign(width, kNone);
    for (std::size_t i = 0; i < ids_.size(); ++i) dense_[ids_[i].GetValue() - first_] = static_cast<std::uint32_t>(i);
  }

  [[nodiscard]] std::optional<std::size_t> Find(EntityId id) const {
    if (!dense_.empty()) {
      const std::uint64_t at = id.GetValue() - first_;  // wraps past the range for lower ids
      if (at >= dense_.size() || dense_[at] == kNone) return std::nullopt;
      return dense_[at];
    }
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return std::nullopt;
    return static_cast<std::size_t>(it - ids_.begin());
  }

 private:
  static constexpr std::uint64_t kDenseFactor = 16;
  static constexpr std::uint64_t kDenseSlack = 1024;
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  const std::vector<EntityId>& ids_;
  std::uint64_t first_ = 0;
  std::vector<std::uint32_t> dense_;
};

// The vertices of each input face's loops (the starts of their edge uses) in one flat list,
// and the edges those uses run along.
struct FaceVertices {
  /// Face f's vertices are vertices[begin[f], begin[f + 1]).
  std::vector<std::size_t> begin;
  std::vector<EntityId> vertices;
  /// The first vertex of the outer loop; invalid for a face without loops or with an empty
  /// outer loop, which joins no group.
  std::vector<EntityId> anchor;
  std::vector<EntityId> boundary_edges;
};

FaceVertices GatherFaceVertices(const ModelState& state, const std::vector<InputFaceRecord>& faces) {
  FaceVertices out;
  out.begin.reserve(faces.size() + 1);
  out.anchor.reserve(faces.size());
  for (const InputFaceRecord& face : faces) {
    out.begin.push_back(out.vertices.size());
    EntityId anchor;
    for (std::size_t l = 0; l < face.data.loops.size(); ++l) {
      const std::vector<EntityId>& uses = std::get<LoopData>(state.RecordAt(face.data.loops[l]).payload).edge_uses;
      for (std::size_t u = 0; u < uses.size(); ++u) {
        const EdgeUseData& use = std::get<EdgeUseData>(state.RecordAt(uses[u]).payload);
        const EdgeData& edge = std::get<EdgeData>(state.RecordAt(use.edge).payload);
        const EntityId start = use.reversed ? edge.end : edge.start;
        if (l == 0 && u == 0) anchor = start;
        out.vertices.push_back(start);
        out.boundary_edges.push_back(use.edge);
      }
    }
    out.anchor.push_back(anchor);
  }
  out.begin.push_back(out.vertices.size());
  return out;
}

}  // namespace

// The groups are the connected components of the input vertices, joined by the input edges
// and by each input face's anchor (the first vertex of its outer loop) to its loops'
// vertices; nothing below depends on the order in which they are found.
void DropUntouchedGroups(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  FaceVertices faceVertices = GatherFaceVertices(state, merge.faces);
  std::vector<EntityId> vertices = faceVertices.vertices;
  vertices.reserve(vertices.size() + 2 * merge.edges.size());
  for (const InputEdgeRecord& edge : merge.edges) {
    vertices.push_back(edge.data.start);
    vertices.push_back(edge.data.end);
  }
  SortUniqueIds(vertices);
  const SortedIdIndex index(vertices);

  DisjointSets sets(vertices.size());
  for (const InputEdgeRecord& edge : merge.edges) sets.Join(*index.Find(edge.data.start), *index.Find(edge.data.end));
  std::vector<EntityId> invalidAnchors;
  for (std::size_t f = 0; f < merge.faces.size(); ++f) {
    const EntityId anchor = faceVertices.anchor[f];
    if (!anchor.IsValid()) continue;
    const std::size_t at = *index.Find(anchor);
    for (std::size_t v = faceVertices.begin[f]; v < faceVertices.begin[f + 1]; ++v) {
      sets.Join(at, *index.Find(faceVertices.vertices[v]));
    }
    if (!ValidateExtrusionPolygons(merge.faces[f].points)) invalidAnchors.push_back(anchor);
  }
  // Input face id → its anchor, for the faces found in a group's box.
  std::vector<std::pair<EntityId, EntityId>> anchors;
  anchors.reserve(merge.faces.size());
  for (std::size_t f = 0; f < merge.faces.size(); ++f) {
    if (faceVertices.anchor[f].IsValid()) anchors.emplace_back(merge.faces[f].id, faceVertices.anchor[f]);
  }
  std::sort(anchors.begin(), anchors.end());
  const auto anchorOf = [&anchors](EntityId face) -> std::optional<EntityId> {
    const auto it = std::lower_bound(anchors.begin(), anchors.end(), face,
                                     [](const auto& entry, EntityId id) { return entry.first < id; });
    if (it == anchors.end() || it->first != face) return std::nullopt;
    return it->second;
  };

  std::vector<std::size_t> rootOf(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) rootOf[i] = sets.Root(i);
  // Per root: skipped, and the box of the component's vertices.
  std::vector<std::uint8_t> skip(vertices.size(), 0);
  std::vector<std::uint8_t> tested(vertices.size(), 0);
  std::vector<cgmath::BBox3<double>> boxes(vertices.size());
  for (EntityId anchor : invalidAnchors) skip[rootOf[*index.Find(anchor)]] = 1;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    boxes[rootOf[i]].Extend(std::get<VertexData>(state.RecordAt(vertices[i]).payload).position);
  }
  const auto inGroup = [&](EntityId vertex, std::size_t root) {
    const std::optional<std::size_t> at = index.Find(vertex);
    return at && rootOf[*at] == root;
  };
  const auto skipped = [&](EntityId vertex) {
    const std::optional<std::size_t> at = index.Find(vertex);
    return at && skip[rootOf[*at]] != 0;
  };

  std::vector<EntityId> inputEdges;
  inputEdges.reserve(merge.edges.size());
  for (const InputEdgeRecord& edge : merge.edges) inputEdges.push_back(edge.id);
  SortUniqueIds(inputEdges);
  std::vector<EntityId>& boundaryEdges = faceVertices.boundary_edges;
  SortUniqueIds(boundaryEdges);

  // A group is left alone when nothing but its own input edges and faces lies in its box.
  for (EntityId seed : merge.endpoint_vertices) {
    const std::optional<std::size_t> at = index.Find(seed);
    if (!at) continue;
    const std::size_t root = rootOf[*at];
    if (skip[root] || tested[root]) continue;
    tested[root] = 1;
    const cgmath::BBox3<double> box = PadBox(boxes[root], cgmath::kBoxPad);
    bool isolated = true;
    for (EntityId edge : state.EdgesInBox(merge.context, box)) {
      const EdgeData& data = std::get<EdgeData>(state.RecordAt(edge).payload);
      if (!SortedHas(inputEdges, edge) || !SortedHas(boundaryEdges, edge) || !inGroup(data.start, root)) {
        isolated = false;
        break;
      }
    }
    if (isolated) {
      const FaceCache& cache = GetFaceCache(state, merge.context);
      for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
        const std::optional<EntityId> anchor = anchorOf(face);
        if (!anchor || !inGroup(*anchor, root)) {
          isolated = false;
          break;
        }
      }
    }
    if (isolated) skip[root] = 1;
  }

  std::vector<EntityId> skippedEdges;
  std::erase_if(merge.edges, [&](const InputEdgeRecord& edge) {
    if (!skipped(edge.data.start)) return false;
    skippedEdges.push_back(edge.id);
    return true;
  });
  SortUniqueIds(skippedEdges);
  std::size_t kept = 0;
  for (std::size_t f = 0; f < merge.faces.size(); ++f) {
    const EntityId anchor = faceVertices.anchor[f];
    if (anchor.IsValid() && skipped(anchor)) continue;
    if (kept != f) merge.faces[kept] = std::move(merge.faces[f]);
    ++kept;
  }
  merge.faces.erase(merge.faces.begin() + static_cast<std::ptrdiff_t>(kept), merge.faces.end());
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
      if (SortedHas(skippedEdges, edge)) return true;
    }
    return false;
  });
}

}  // namespace model::detail
