// Input groups of the face-set merge: connected input geometry that is isolated or holds an
// invalid face stays exactly as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/Check.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/state/SortedIdIndex.h"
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

// A face's records, checked as the face loops are: a broken reference inside a face is a
// programming error.
template <typename Payload>
const Payload& PayloadOf(const EntityTable& table, EntityId id) {
  const EntityRecord* record = table.Find(id);
  const Payload* payload = record == nullptr ? nullptr : std::get_if<Payload>(&record->payload);
  CheckEntityResolves(payload != nullptr, id);
  return *payload;
}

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

FaceVertices GatherFaceVertices(const ModelState& state, const std::vector<EntityId>& faces) {
  const EntityTable& table = state.entity_table;
  FaceVertices out;
  out.begin.reserve(faces.size() + 1);
  out.anchor.reserve(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    FetchAhead(table, faces, f, faces.size(), FetchDepth::FaceBoundary);
    out.begin.push_back(out.vertices.size());
    EntityId anchor;
    const std::vector<EntityId>& loops = PayloadOf<FaceData>(table, faces[f]).loops;
    for (std::size_t l = 0; l < loops.size(); ++l) {
      const std::vector<EntityId>& uses = PayloadOf<LoopData>(table, loops[l]).edge_uses;
      for (std::size_t u = 0; u < uses.size(); ++u) {
        const EdgeUseData& use = PayloadOf<EdgeUseData>(table, uses[u]);
        const EdgeData& edge = PayloadOf<EdgeData>(table, use.edge);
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

const std::vector<EntityId>& CurveEdges(const EntityPayload& payload) {
  return VisitPayload(
      [](const auto& data) -> const std::vector<EntityId>& {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, CurveData> || std::is_same_v<T, ArcCurveData>) {
          return data.edges;
        } else {
          static const std::vector<EntityId> kNone;
          return kNone;
        }
      },
      payload);
}

}  // namespace

// The groups are the connected components of the input vertices, joined by the input edges
// and by each input face's anchor (the first vertex of its outer loop) to its loops'
// vertices; nothing below depends on the order in which they are found. A group is left
// alone when it is isolated or holds an invalid face; the faces' loop points are read only
// for the groups that are not isolated.
void DropUntouchedGroups(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  const std::vector<EntityId>& inputFaces = merge.input_faces;
  FaceVertices faceVertices = GatherFaceVertices(state, inputFaces);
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
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    const EntityId anchor = faceVertices.anchor[f];
    if (!anchor.IsValid()) continue;
    const std::size_t at = *index.Find(anchor);
    for (std::size_t v = faceVertices.begin[f]; v < faceVertices.begin[f + 1]; ++v) {
      sets.Join(at, *index.Find(faceVertices.vertices[v]));
    }
  }
  std::vector<std::size_t> rootOf(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) rootOf[i] = sets.Root(i);
  // The root of each input face's group; kNoGroup for a face without an anchor.
  constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> faceRoot(inputFaces.size(), kNoGroup);
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    if (faceVertices.anchor[f].IsValid()) faceRoot[f] = rootOf[*index.Find(faceVertices.anchor[f])];
  }

  // Per root: the box of the component's vertices.
  std::vector<cgmath::BBox3<double>> boxes(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    boxes[rootOf[i]].Extend(std::get<VertexData>(state.RecordAt(vertices[i]).payload).position);
  }
  // The input edges ascending, each with whether an input face runs along it and the root of
  // its group.
  std::vector<EntityId> inputEdges;
  inputEdges.reserve(merge.edges.size());
  for (const InputEdgeRecord& edge : merge.edges) inputEdges.push_back(edge.id);
  SortUniqueIds(inputEdges);
  const SortedIdIndex edgeIndex(inputEdges);
  std::vector<std::uint8_t> onBoundary(inputEdges.size(), 0);
  for (EntityId edge : faceVertices.boundary_edges) {
    if (const std::optional<std::size_t> at = edgeIndex.Find(edge)) onBoundary[*at] = 1;
  }
  std::vector<std::size_t> edgeRoot(inputEdges.size());
  for (const InputEdgeRecord& edge : merge.edges) {
    edgeRoot[*edgeIndex.Find(edge.id)] = rootOf[*index.Find(edge.data.start)];
  }
  // The input faces ascending, each with the root of its group.
  std::vector<std::pair<EntityId, std::size_t>> rootOfFace;
  rootOfFace.reserve(inputFaces.size());
  for (std::size_t f = 0; f < inputFaces.size(); ++f) rootOfFace.emplace_back(inputFaces[f], faceRoot[f]);
  std::sort(rootOfFace.begin(), rootOfFace.end());
  const auto faceInGroup = [&rootOfFace](EntityId face, std::size_t root) {
    const auto it = std::lower_bound(rootOfFace.begin(), rootOfFace.end(), face,
                                     [](const auto& entry, EntityId id) { return entry.first < id; });
    return it != rootOfFace.end() && it->first == face && it->second == root;
  };

  // Per root: 1 isolated, 2 holds an invalid face.
  enum : std::uint8_t { kKept = 0, kIsolated = 1, kInvalid = 2 };
  std::vector<std::uint8_t> skip(vertices.size(), kKept);
  std::vector<std::uint8_t> tested(vertices.size(), 0);
  // A group is isolated when nothing but its own input edges and faces lies in its box.
  for (EntityId seed : merge.endpoint_vertices) {
    const std::size_t root = rootOf[*index.Find(seed)];
    if (tested[root]) continue;
    tested[root] = 1;
    const cgmath::BBox3<double> box = PadBox(boxes[root], cgmath::kBoxPad);
    bool isolated = true;
    for (EntityId edge : state.EdgesInBox(merge.context, box)) {
      const std::optional<std::size_t> at = edgeIndex.Find(edge);
      if (!at || !onBoundary[*at] || edgeRoot[*at] != root) {
        isolated = false;
        break;
      }
    }
    if (isolated) {
      const FaceCache& cache = GetFaceCache(state, merge.context);
      for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
        if (!faceInGroup(face, root)) {
          isolated = false;
          break;
        }
      }
    }
    if (isolated) skip[root] = kIsolated;
  }
  // The other groups' faces have their loop points read and checked.
  std::vector<PolygonSet> points(inputFaces.size());
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    const std::size_t root = faceRoot[f];
    if (root == kNoGroup || skip[root] != kKept) continue;
    points[f] = FaceLoopPoints(state, inputFaces[f], cgmath::Affine3<double>::Identity());
    if (!ValidateExtrusionPolygons(points[f])) skip[root] = kInvalid;
  }

  const auto skipped = [&](EntityId vertex) { return skip[rootOf[*index.Find(vertex)]] != kKept; };
  std::vector<EntityId> skippedEdges;
  std::erase_if(merge.edges, [&](const InputEdgeRecord& edge) {
    if (!skipped(edge.data.start)) return false;
    skippedEdges.push_back(edge.id);
    return true;
  });
  SortUniqueIds(skippedEdges);
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    const std::size_t root = faceRoot[f];
    if (root != kNoGroup && skip[root] != kKept) continue;
    // A face without an anchor was not checked; its points are read here.
    if (root == kNoGroup) points[f] = FaceLoopPoints(state, inputFaces[f], cgmath::Affine3<double>::Identity());
    merge.faces.push_back({inputFaces[f], PayloadOf<FaceData>(state.entity_table, inputFaces[f]), std::move(points[f])});
  }
  std::erase_if(merge.endpoint_vertices, [&](EntityId vertex) { return skipped(vertex); });
  std::erase_if(merge.curves, [&](const auto& entry) {
    for (EntityId edge : CurveEdges(entry.second.payload)) {
      if (SortedHas(skippedEdges, edge)) return true;
    }
    return false;
  });
}

}  // namespace model::detail
