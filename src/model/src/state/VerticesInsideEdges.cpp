// The vertices lying inside edges of a context: built once through the spatial grid, then
// patched from the vertices and edges that changed since.
#include <algorithm>
#include <variant>

#include "cgmath/Tolerance.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

// Null stands both for an id the table does not find and for a deleted record, so callers need a
// single test.
ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return nullptr;
  return record;
}

// A context past the end of `contexts` lists nothing, so the answer is false there. `member` picks
// which of the context's lists is asked, its vertices or its edges.
bool Listed(const ModelState& state, std::uint64_t context,
            IdList DrawingContextData::*member, EntityId id) {
  if (context >= state.contexts.size()) return false;
  return (state.contexts[context].*member).Contains(id);
}

// Patch can meet the same pair twice, once from the edge and once from the vertex, so an id
// already in the list must not go in again.
void AddUnique(std::vector<EntityId>& sorted, EntityId id) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), id);
  if (at == sorted.end() || *at != id) sorted.insert(at, id);
}

// Keeps two maps that mirror each other: a vertex stands in `vertices_inside[edge]` exactly when
// the edge stands in `edges_through[vertex]`. The Forget methods rely on this, as they use one map
// to find the entries to remove from the other.
class InsidePatch {
 public:
  InsidePatch(ModelState& state, std::uint64_t context, ContextIndex& index)
      : state_(state), context_(context), index_(index) {}

  void AddPair(EntityId vertex, EntityId edge) {
    AddUnique(index_.vertices_inside[edge], vertex);
    AddUnique(index_.edges_through[vertex], edge);
  }

  void ForgetVertex(EntityId vertex) {
    const auto it = index_.edges_through.find(vertex);
    if (it == index_.edges_through.end()) return;
    // Only the other map changes inside this loop, so `it` stays valid; the vertex's own entry
    // must go last because it is the list being walked.
    for (EntityId edge : it->second) EraseFromIdList(index_.vertices_inside, edge, vertex);
    index_.edges_through.erase(it);
  }

  void ForgetEdge(EntityId edge) {
    const auto it = index_.vertices_inside.find(edge);
    if (it == index_.vertices_inside.end()) return;
    for (EntityId vertex : it->second) EraseFromIdList(index_.edges_through, vertex, edge);
    index_.vertices_inside.erase(it);
  }

  // The edges that the live, listed `vertex` lies inside.
  void FindEdgesThrough(EntityId vertex) {
    const cgmath::Point3<double> p = PositionOf(vertex);
    const cgmath::BBox3<double> reach =
        ReachBox(cgmath::BBox3<double>::FromPoint(p), cgmath::kDistanceTolerance);
    // The box only narrows the candidates; LiesInsideSegment decides on the exact positions.
    for (EntityId edge : state_.EdgesInBox(context_, reach)) {
      const EdgeData& data = state_.RecordAt(edge).As<EdgeData>();
      if (LiesInsideSegment(p, PositionOf(data.start), PositionOf(data.end))) AddPair(vertex, edge);
    }
  }

  // The vertices that lie inside the live, listed `edge`.
  void FindVerticesInside(EntityId edge) {
    const EdgeData& data = state_.RecordAt(edge).As<EdgeData>();
    const cgmath::Point3<double> a = PositionOf(data.start);
    const cgmath::Point3<double> b = PositionOf(data.end);
    const cgmath::BBox3<double> box = PaddedBox(EdgeBox(a, b), cgmath::kDistanceTolerance);
    for (EntityId vertex : state_.VerticesInBox(context_, box)) {
      if (LiesInsideSegment(PositionOf(vertex), a, b)) AddPair(vertex, edge);
    }
  }

  // Walking the vertices alone is enough, because every pair has one vertex and FindEdgesThrough
  // finds all the edges of that vertex.
  void Rebuild() {
    ++state_.index_rebuild_count;
    index_.vertices_inside.clear();
    index_.edges_through.clear();
    const DrawingContextData& contents = state_.contexts[context_];
    for (EntityId vertex : contents.vertices) {
      if (LiveRecord(state_, vertex) != nullptr) FindEdgesThrough(vertex);
    }
    // Patch leaves this number alone, so it keeps the size the context had at the last full build.
    index_.inside_built_size = contents.vertices.size() + contents.edges.size();
  }

  // Every pending edge, and every edge at a pending vertex (its geometry moved with it), is
  // looked at again; then every pending vertex.
  void Patch(std::vector<EntityId> pending) {
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    std::vector<EntityId> vertices;
    std::vector<EntityId> edges;
    for (EntityId id : pending) {
      // Such an id has no record whose kind could be asked, so it is removed from both maps as if
      // it could be either.
      if (id.GetValue() >= state_.EntityCount()) {
        ForgetVertex(id);
        ForgetEdge(id);
        continue;
      }
      const EntityKind kind = state_.RecordAt(id).Kind();
      if (kind == EntityKind::Edge) {
        edges.push_back(id);
      } else if (kind == EntityKind::Vertex) {
        vertices.push_back(id);
        // The edges come from the current state, after the change. An edge that has left this
        // vertex is not among them and must be pending itself to be looked at again.
        const std::span<const EntityId> atVertex = state_.EdgesAtVertex(context_, id);
        edges.insert(edges.end(), atVertex.begin(), atVertex.end());
      }
    }
    // An edge with both end vertices pending is collected twice, and a third time when it is
    // pending too; it needs only one search.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (EntityId edge : edges) {
      // Forgetting comes before the test, so a deleted or unlisted edge loses its old pairs and
      // gains none, while a live one starts from an empty list.
      ForgetEdge(edge);
      if (LiveRecord(state_, edge) != nullptr && Listed(state_, context_, &DrawingContextData::edges, edge)) {
        FindVerticesInside(edge);
      }
    }
    for (EntityId vertex : vertices) {
      ForgetVertex(vertex);
      if (LiveRecord(state_, vertex) != nullptr &&
          Listed(state_, context_, &DrawingContextData::vertices, vertex)) {
        FindEdgesThrough(vertex);
      }
    }
  }

 private:
  const cgmath::Point3<double>& PositionOf(EntityId vertex) const {
    return state_.RecordAt(vertex).As<VertexData>().position;
  }

  ModelState& state_;
  std::uint64_t context_;
  ContextIndex& index_;
};

}  // namespace

// Brings the index up to date on demand, by a full build or a patch, and returns a reference to
// the index's own map. A later call may change that map in place, so callers must not hold
// iterators across calls.
const std::unordered_map<EntityId, std::vector<EntityId>, IdHash>& ModelState::VerticesInsideEdges(
    std::uint64_t context) {
  ContextIndex& index = context_indexes.At(context);
  if (context >= contexts.size()) {
    index.vertices_inside.clear();
    index.edges_through.clear();
    return index.vertices_inside;
  }
  InsidePatch patch(*this, context, index);
  if (!index.inside_valid) {
    patch.Rebuild();
    index.inside_valid = 1;
    // The build has read the current state of the whole context, so changes noted before it need
    // no patch.
    index.inside_pending.clear();
  } else if (!index.inside_pending.empty()) {
    // The list leaves the index before Patch sorts it, so a second call with no new changes
    // returns the map without further work.
    std::vector<EntityId> pending = std::move(index.inside_pending);
    index.inside_pending.clear();
    patch.Patch(std::move(pending));
  }
  return index.vertices_inside;
}

}  // namespace model::detail
