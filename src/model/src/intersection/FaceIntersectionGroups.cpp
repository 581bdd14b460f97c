// Input groups of the face-set merge: connected input geometry that is isolated or holds an
// invalid face stays exactly as it is.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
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
  ConstRecordPtr record = table.Find(id);
  const Payload* payload = record == nullptr ? nullptr : record->If<Payload>();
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
  // Room for quadrilaterals; more grows as needed.
  out.vertices.reserve(4 * faces.size());
  out.boundary_edges.reserve(4 * faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    FetchAhead(table, faces, f, faces.size(), FetchDepth::FaceBoundary);
    out.begin.push_back(out.vertices.size());
    EntityId anchor;
    const auto& loops = PayloadOf<FaceData>(table, faces[f]).loops;
    for (std::size_t l = 0; l < loops.size(); ++l) {
      const auto& uses = PayloadOf<LoopData>(table, loops[l]).edge_uses;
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

// The connected components of the input vertices, joined by the input edges and by each
// input face's anchor to its loops' vertices. Refers to nothing it was made from.
class InputGroups {
 public:
  InputGroups(const FaceVertices& faces, const std::vector<InputEdgeRecord>& edges)
      : vertices_(faces.vertices) {
    vertices_.reserve(vertices_.size() + 2 * edges.size());
    for (const InputEdgeRecord& edge : edges) {
      vertices_.push_back(edge.data.start);
      vertices_.push_back(edge.data.end);
    }
    SortUniqueIds(vertices_);
    index_.emplace(vertices_);
    DisjointSets sets(vertices_.size());
    for (const InputEdgeRecord& edge : edges) sets.Join(At(edge.data.start), At(edge.data.end));
    for (std::size_t f = 0; f + 1 < faces.begin.size(); ++f) {
      if (!faces.anchor[f].IsValid()) continue;
      const std::size_t anchor = At(faces.anchor[f]);
      for (std::size_t v = faces.begin[f]; v < faces.begin[f + 1]; ++v) sets.Join(anchor, At(faces.vertices[v]));
    }
    root_.resize(vertices_.size());
    for (std::size_t i = 0; i < vertices_.size(); ++i) root_[i] = sets.Root(i);
  }
  InputGroups(const InputGroups&) = delete;
  InputGroups& operator=(const InputGroups&) = delete;

  /// Groups are numbered below this (by one of their vertices).
  [[nodiscard]] std::size_t Bound() const { return vertices_.size(); }
  /// The group of an input vertex.
  [[nodiscard]] std::size_t Of(EntityId vertex) const { return root_[At(vertex)]; }
  /// The box of every group's vertices, by group.
  [[nodiscard]] std::vector<cgmath::BBox3<double>> Boxes(const ModelState& state) const {
    std::vector<cgmath::BBox3<double>> boxes(vertices_.size());
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      boxes[root_[i]].Extend(state.RecordAt(vertices_[i]).As<VertexData>().position);
    }
    return boxes;
  }

 private:
  [[nodiscard]] std::size_t At(EntityId vertex) const { return *index_->Find(vertex); }

  std::vector<EntityId> vertices_;  // ascending
  std::optional<SortedIdIndex> index_;
  std::vector<std::size_t> root_;  // by position in vertices_
};

/// What a group of the input comes to.
enum class GroupFate : std::uint8_t { Merged, Isolated, Invalid };

/// The groups an input face belongs to, by position in the input; kNoGroup for a face without
/// an anchor, which joins none.
constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> FaceGroups(const FaceVertices& faces, const InputGroups& groups) {
  std::vector<std::size_t> out(faces.anchor.size(), kNoGroup);
  for (std::size_t f = 0; f < faces.anchor.size(); ++f) {
    if (faces.anchor[f].IsValid()) out[f] = groups.Of(faces.anchor[f]);
  }
  return out;
}

// The live edges of a context in one box tree, for a caller with many boxes to ask about: its
// answers follow each box's neighbourhood, where the context's grid, sized by the mean edge,
// can hand a box every edge of a crowded cell when edge sizes spread over many orders.
class ContextEdgeBoxes {
 public:
  // Worth its one pass over the context's edges once the boxes to ask about come to a good
  // part of them.
  static bool WorthBuilding(const ModelState& state, std::uint64_t context, std::size_t queries) {
    if (context >= state.contexts.size()) return false;
    return queries >= kMinQueries && 4 * queries >= state.contexts[context].edges.size();
  }

  ContextEdgeBoxes(const ModelState& state, std::uint64_t context) {
    const IdList& edges = state.contexts[context].edges;
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(edges.size());
    ids_.reserve(edges.size());
    for (EntityId id : edges) {
      ConstRecordPtr record = state.entity_table.Find(id);
      if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Edge) continue;
      const EdgeData& edge = record->As<EdgeData>();
      const cgmath::BBox3<double> box = EdgeBox(state.RecordAt(edge.start).As<VertexData>().position,
                                                state.RecordAt(edge.end).As<VertexData>().position);
      // A NaN bound drops out of the tree's node boxes, where it overlaps every box.
      if (HasNaN(box)) return;
      ids_.push_back(id);
      boxes.push_back(box);
    }
    tree_.BuildInCurveOrder(std::move(boxes));
    usable_ = true;
  }

  // False when some edge's box has a NaN bound: the caller asks the context instead.
  [[nodiscard]] bool Usable() const { return usable_; }

  // Some edge whose box overlaps `box` passes `accept`: asked of the same edges as
  // ModelState::EdgesInBox gives.
  template <typename Accept>
  bool AnyInBox(const cgmath::BBox3<double>& box, const Accept& accept) const {
    const auto meets = [&](const cgmath::BBox3<double>& other) { return box.Overlaps(other); };
    return tree_.AnyMatching(meets, [&](std::uint64_t k) { return accept(ids_[k]); }, stack_);
  }

 private:
  static constexpr std::size_t kMinQueries = 64;

  static bool HasNaN(const cgmath::BBox3<double>& box) {
    return std::isnan(box.min.x) || std::isnan(box.min.y) || std::isnan(box.min.z) || std::isnan(box.max.x) ||
           std::isnan(box.max.y) || std::isnan(box.max.z);
  }

  bool usable_ = false;
  std::vector<EntityId> ids_;
  BoxTree tree_;
  mutable std::vector<std::uint64_t> stack_;
};

// A group is isolated when nothing but its own input edges and faces lies in its box. Only
// groups holding an input edge are tested. Marks the isolated groups in `fate`.
void MarkIsolatedGroups(ModelState& state, const FaceSetMerge& merge, const FaceVertices& faces,
                        const InputGroups& groups, const std::vector<std::size_t>& faceGroup,
                        std::vector<GroupFate>& fate) {
  // The input edges ascending, each with whether an input face runs along it and its group.
  std::vector<EntityId> inputEdges;
  inputEdges.reserve(merge.edges.size());
  for (const InputEdgeRecord& edge : merge.edges) inputEdges.push_back(edge.id);
  SortUniqueIds(inputEdges);
  const SortedIdIndex edgeIndex(inputEdges);
  std::vector<std::uint8_t> onBoundary(inputEdges.size(), 0);
  for (EntityId edge : faces.boundary_edges) {
    if (const std::optional<std::size_t> at = edgeIndex.Find(edge)) onBoundary[*at] = 1;
  }
  std::vector<std::size_t> edgeGroup(inputEdges.size());
  for (const InputEdgeRecord& edge : merge.edges) edgeGroup[*edgeIndex.Find(edge.id)] = groups.Of(edge.data.start);
  // The same for the input faces (a face given twice has one group).
  const std::vector<EntityId>& inputFaces = merge.input_face_ids;
  const SortedIdIndex faceIndex(inputFaces);
  std::vector<std::size_t> groupOfFace(inputFaces.size(), kNoGroup);
  for (std::size_t f = 0; f < faceGroup.size(); ++f) groupOfFace[*faceIndex.Find(merge.input_faces[f])] = faceGroup[f];

  const std::vector<cgmath::BBox3<double>> boxes = groups.Boxes(state);
  std::optional<ContextEdgeBoxes> contextEdges;
  if (ContextEdgeBoxes::WorthBuilding(state, merge.context, merge.endpoint_vertices.size())) {
    contextEdges.emplace(state, merge.context);
    if (!contextEdges->Usable()) contextEdges.reset();
  }
  std::vector<std::uint8_t> tested(groups.Bound(), 0);
  for (EntityId seed : merge.endpoint_vertices) {
    const std::size_t group = groups.Of(seed);
    if (tested[group]) continue;
    tested[group] = 1;
    const cgmath::BBox3<double> box = PadBox(boxes[group], cgmath::kBoxPad);
    const auto ownEdge = [&](EntityId edge) {
      const std::optional<std::size_t> at = edgeIndex.Find(edge);
      return at && onBoundary[*at] && edgeGroup[*at] == group;
    };
    const auto ownFace = [&](EntityId face) {
      const std::optional<std::size_t> at = faceIndex.Find(face);
      return at && groupOfFace[*at] == group;
    };
    if (contextEdges ? contextEdges->AnyInBox(box, std::not_fn(ownEdge))
                     : !std::ranges::all_of(state.EdgesInBox(merge.context, box), ownEdge)) {
      continue;
    }
    const FaceCache& cache = GetFaceCache(state, merge.context);
    if (!std::ranges::all_of(QueryFaces(cache, box, cgmath::Affine3<double>::Identity()), ownFace)) continue;
    fate[group] = GroupFate::Isolated;
  }
}

}  // namespace

// Nothing below depends on the order in which the groups are found. The faces' loop points
// are read only for the groups that are not isolated.
void DropUntouchedGroups(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  const std::vector<EntityId>& inputFaces = merge.input_faces;
  const FaceVertices faces = GatherFaceVertices(state, inputFaces);
  const InputGroups groups(faces, merge.edges);
  const std::vector<std::size_t> faceGroup = FaceGroups(faces, groups);
  std::vector<GroupFate> fate(groups.Bound(), GroupFate::Merged);
  MarkIsolatedGroups(state, merge, faces, groups, faceGroup, fate);

  // The other groups' faces have their loop points read and checked.
  std::vector<PolygonSet> points(inputFaces.size());
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    const std::size_t group = faceGroup[f];
    if (group == kNoGroup || fate[group] != GroupFate::Merged) continue;
    points[f] = FaceLoopPoints(state, inputFaces[f], cgmath::Affine3<double>::Identity());
    if (!ValidateExtrusionPolygons(points[f])) fate[group] = GroupFate::Invalid;
  }

  const auto skipped = [&](EntityId vertex) { return fate[groups.Of(vertex)] != GroupFate::Merged; };
  std::vector<EntityId> skippedEdges;
  std::erase_if(merge.edges, [&](const InputEdgeRecord& edge) {
    if (!skipped(edge.data.start)) return false;
    if (!merge.curves.empty()) skippedEdges.push_back(edge.id);
    return true;
  });
  SortUniqueIds(skippedEdges);
  for (InputEdgeRecord& edge : merge.edges) {
    edge.start = state.RecordAt(edge.data.start).As<VertexData>().position;
    edge.end = state.RecordAt(edge.data.end).As<VertexData>().position;
  }
  for (std::size_t f = 0; f < inputFaces.size(); ++f) {
    const std::size_t group = faceGroup[f];
    if (group != kNoGroup && fate[group] != GroupFate::Merged) continue;
    // A face without an anchor was not checked; its points are read here.
    if (group == kNoGroup) points[f] = FaceLoopPoints(state, inputFaces[f], cgmath::Affine3<double>::Identity());
    merge.faces.push_back({inputFaces[f], PayloadOf<FaceData>(state.entity_table, inputFaces[f]), std::move(points[f])});
  }
  std::erase_if(merge.endpoint_vertices, skipped);
  std::erase_if(merge.curves, [&](const auto& entry) {
    return std::ranges::any_of(CurveEdges(entry.second.payload),
                               [&](EntityId edge) { return SortedHas(skippedEdges, edge); });
  });
}

}  // namespace model::detail
