// Multi-face push/pull publication: a current plan is written through one mutation writer
// (replaced faces out, planned vertices, edges and faces in, leftovers removed), all or
// nothing.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

constexpr const char* kMismatch = "extrusion plan does not match the model";

// Positions in an ascending list of ids without repeats: through a table by id where the ids
// are dense enough, else by bisection.
class IdPositions {
 public:
  // `ids` must outlive the index and stay as they are.
  explicit IdPositions(const std::vector<EntityId>& ids) : ids_(ids) {
    if (ids.empty()) return;
    base_ = ids.front().GetValue();
    const std::uint64_t range = ids.back().GetValue() - base_ + 1;
    if (range > 8 * ids.size() + 4096) return;
    table_.assign(static_cast<std::size_t>(range), kNone);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      table_[static_cast<std::size_t>(ids[k].GetValue() - base_)] = static_cast<std::uint32_t>(k);
    }
  }
  [[nodiscard]] std::optional<std::size_t> Find(EntityId id) const {
    if (!table_.empty()) {
      const std::uint64_t value = id.GetValue();
      if (value < base_ || value - base_ >= table_.size()) return std::nullopt;
      const std::uint32_t k = table_[static_cast<std::size_t>(value - base_)];
      if (k == kNone) return std::nullopt;
      return k;
    }
    const auto it = std::ranges::lower_bound(ids_, id);
    if (it == ids_.end() || *it != id) return std::nullopt;
    return static_cast<std::size_t>(it - ids_.begin());
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  const std::vector<EntityId>& ids_;
  std::uint64_t base_ = 0;
  std::vector<std::uint32_t> table_;
};

// The writes of one publication. Every id the plan names is checked before it is used, so a
// plan that does not fit the model ends in an error and the writer, never committed, rolls
// back what was written.
class MultiFacePublisher {
 public:
  MultiFacePublisher(ModelState& state, const ExtrudeFacesPlanData& plan) : state_(state), plan_(plan), writer_(state) {
    // The plan's keys in their tables' ascending order, with room for the ids made for them.
    vertexKeys_.reserve(plan.newVertexPositions.size());
    vertexPositions_.reserve(plan.newVertexPositions.size());
    for (const auto& [key, position] : plan.newVertexPositions) {
      vertexKeys_.push_back(key);
      vertexPositions_.push_back(&position);
    }
    createdVertices_.assign(vertexKeys_.size(), EntityId::Invalid());
    vertexIndex_.Build(vertexKeys_);
    createdEdges_.assign(plan.newEdges.size(), EntityId::Invalid());
    edgeStarts_.assign(plan.newEdges.size(), EntityId::Invalid());
  }

  [[nodiscard]] std::expected<std::vector<Face>, ModelError> Run(const std::weak_ptr<ModelState>& handle,
                                                                 std::uint64_t serial) {
    NoteCurrentIndexes();
    // Deletions first: the ids they note for the derived bounds then stand in the room the
    // reservation counts from, and the creations do not outgrow it.
    if (!DeleteReplacedFaces()) return Mismatch();
    std::vector<Face> caps;
    caps.reserve(static_cast<std::size_t>(
        std::ranges::count_if(plan_.plannedFaces, [](const PlannedFace& face) { return face.isCap; })));
    // The creations read no list, owner or index, so their memberships are made per list;
    // the batch, opened first, gets its room with the rest.
    writer_.BeginMembershipBatch(plan_.context);
    writer_.ReserveCreations(plan_.context, CreationsOfPlan());
    for (const PlannedFace& face : plan_.plannedFaces) {
      const std::optional<EntityId> created = CreatePlannedFace(face);
      if (!created) return Mismatch();
      if (face.isCap) caps.emplace_back(handle, *created);
    }
    writer_.EndMembershipBatch();
    RemoveUnusedEdgesAndVertices();
    state_.MarkChanged(serial, plan_.context, kGeometryChange | kTransformChange);
    writer_.Commit();
    return caps;
  }

 private:
  static std::unexpected<ModelError> Mismatch() {
    return std::unexpected(ModelError(ModelError::kTransform, kMismatch));
  }

  // What publication creates: a vertex per new key, an edge per planned edge not reused, and
  // the planned faces with their loops and edge uses.
  CreationCounts CreationsOfPlan() const {
    CreationCounts counts;
    counts.vertices = plan_.newVertexPositions.size();
    counts.edges = static_cast<std::size_t>(
        std::ranges::count_if(plan_.newEdges, [](const auto& entry) { return !entry.second.Reuses(); }));
    counts.faces = plan_.plannedFaces.size();
    for (const PlannedFace& face : plan_.plannedFaces) {
      counts.loops += face.loops.size();
      for (const std::vector<VertexKey>& loop : face.loops) counts.edge_uses += loop.size();
    }
    return counts;
  }

  // A live record of `kind` in the plan's context (for faces, vertices and edges).
  template <typename T>
  const T* Live(EntityId id, EntityKind kind) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    if (record == nullptr || record->IsDeleted() || record->Kind() != kind) return nullptr;
    return record->If<T>();
  }

  bool DeleteReplacedFaces() {
    for (EntityId face : plan_.erasedFaces) {
      const FaceData* data = Live<FaceData>(face, EntityKind::Face);
      if (data == nullptr || state_.FindOwnerContext(face) != plan_.context) return false;
      for (EntityId loop : data->loops) {
        const LoopData* loopData = Live<LoopData>(loop, EntityKind::Loop);
        if (loopData == nullptr) return false;
        for (EntityId use : loopData->edge_uses) {
          const EdgeUseData* useData = Live<EdgeUseData>(use, EntityKind::EdgeUse);
          if (useData == nullptr) return false;
          edgeCandidates_.push_back(useData->edge);
        }
      }
    }
    // All at once and in id order, once every face is checked.
    writer_.DeleteFaces(plan_.erasedFaces);
    return true;
  }

  std::optional<EntityId> ResolveVertex(const VertexKey& key) {
    if (!key.IsNew()) {
      if (Live<VertexData>(key.vertex, EntityKind::Vertex) == nullptr) return std::nullopt;
      return key.vertex;
    }
    const std::optional<std::size_t> k = vertexIndex_.Find(key);
    if (!k) return std::nullopt;
    if (createdVertices_[*k].IsValid()) return createdVertices_[*k];
    const EntityId id = writer_.CreateEntity(EntityKind::Vertex, VertexData{*vertexPositions_[*k]});
    writer_.AddToContext(plan_.context, id);
    createdVertices_[*k] = id;
    return id;
  }

  // The attributes of a planned edge to create, read from the edge the plan names, which
  // must be live.
  std::optional<EdgeData> PlannedAttributes(const PlannedEdge& planned) const {
    using Kind = PlannedEdge::Kind;
    EdgeData edge;
    if (planned.kind == Kind::kPlain || (planned.kind == Kind::kSoftSmooth && !planned.edge.IsValid())) {
      edge.soft = edge.smooth = planned.kind == Kind::kSoftSmooth;
      return edge;
    }
    const EdgeData* from = Live<EdgeData>(planned.edge, EntityKind::Edge);
    if (from == nullptr) return std::nullopt;
    if (planned.kind == Kind::kSoftSmooth) {
      edge.soft = edge.smooth = true;
      edge.SetLayer(from->Layer());
      return edge;
    }
    edge.SetMaterial(from->Material());
    edge.soft = from->soft;
    edge.smooth = from->smooth;
    edge.hidden = from->hidden;
    edge.SetPluginData(from->PluginData());
    edge.SetLayer(from->Layer());
    return edge;
  }

  // The edge at position `k` of the plan's table, which must be the one of `key`; `resolved`
  // is what ResolveVertex gave for `corner`, one of the key's ends.
  std::optional<EntityId> ResolveEdge(std::size_t k, const EdgeKey& key, const VertexKey& corner,
                                      std::optional<EntityId> resolved) {
    if (k >= plan_.newEdges.size() || plan_.newEdges[k].first != key) return std::nullopt;
    if (createdEdges_[k].IsValid()) return createdEdges_[k];
    const PlannedEdge& planned = plan_.newEdges[k].second;
    EntityId id;
    if (planned.Reuses()) {
      id = planned.edge;
      const EdgeData* reused = Live<EdgeData>(id, EntityKind::Edge);
      if (reused == nullptr) return std::nullopt;
      edgeStarts_[k] = reused->start;
    } else {
      std::optional<EdgeData> edge = PlannedAttributes(planned);
      const std::optional<EntityId> start = key.first == corner ? resolved : ResolveVertex(key.first);
      const std::optional<EntityId> end = key.second == corner ? resolved : ResolveVertex(key.second);
      if (!edge || !start || !end) return std::nullopt;
      edge->start = *start;
      edge->end = *end;
      edgeStarts_[k] = *start;
      id = writer_.CreateEntity(EntityKind::Edge, std::move(*edge));
      writer_.AddToContext(plan_.context, id);
    }
    createdEdges_[k] = id;
    return id;
  }

  std::optional<EntityId> CreatePlannedFace(const PlannedFace& face) {
    std::vector<FaceLoopSpec>& loops = loops_;
    loops.resize(face.loops.size());
    for (std::size_t l = 0; l < face.loops.size(); ++l) {
      const std::vector<VertexKey>& keys = face.loops[l];
      FaceLoopSpec& spec = loops[l];
      spec.edges.clear();
      spec.reversed.clear();
      for (std::size_t j = 0; j < keys.size(); ++j) {
        const std::size_t side = nextSide_++;
        if (side >= plan_.loopEdges.size()) return std::nullopt;
        const std::size_t k = plan_.loopEdges[side];
        const EdgeKey key = OrderedEdge(keys[j], keys[NextCorner(j, keys.size())]);
        if (k < createdEdges_.size() && createdEdges_[k].IsValid() && plan_.newEdges[k].first == key) {
          // An edge met before: its ends were resolved with it, and distinct keys name distinct
          // vertices, so the side runs it backwards exactly when it leaves the edge's end.
          spec.edges.push_back(createdEdges_[k]);
          spec.reversed.push_back(plan_.newEdges[k].second.Reuses() ? edgeStarts_[k] != keys[j].vertex
                                                                     : keys[j] != key.first);
          continue;
        }
        const std::optional<EntityId> v = ResolveVertex(keys[j]);
        const std::optional<EntityId> edge = ResolveEdge(k, key, keys[j], v);
        if (!v || !edge) return std::nullopt;
        spec.edges.push_back(*edge);
        spec.reversed.push_back(edgeStarts_[k] != *v);
      }
    }
    if (loops.empty()) return std::nullopt;
    const FaceData& a = face.attributes;
    return writer_.CreateFace(plan_.context, loops, a.Material(), a.hidden, a.TexturePlacement(), a.PluginData(), a.Layer());
  }

  static bool IsLive(const ModelState& state, EntityId id) {
    ConstRecordPtr record = state.entity_table.Find(id);
    return record != nullptr && !record->IsDeleted();
  }

  // Whether the context's edge-use index (`uses`) or edge index lists every use or edge of
  // the context at the first write: they are brought up to date then, when they are built.
  // Their lists may only gain entries later (by a patch or a rebuild), so at the end they hold
  // every live use and edge publication did not make.
  void NoteCurrentIndexes() {
    if (plan_.context >= state_.context_indexes.indexes.size()) return;
    const ContextIndex& index = state_.context_indexes.indexes[plan_.context];
    if (index.uses_valid) {
      (void)state_.EdgeUsesOfEdge(plan_.context, EntityId::Invalid());
      usesIndexed_ = true;
    }
    if (index.edges_valid) {
      (void)state_.EdgesAtVertex(plan_.context, EntityId::Invalid());
      edgesIndexed_ = true;
    }
  }

  // Whether `id` is live and satisfies `names` (its record still names the entity it is
  // listed under).
  template <typename Names>
  bool IsLiveAnd(EntityId id, const Names& names) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    return record != nullptr && !record->IsDeleted() && names(record->Payload());
  }

  // Whether some listed id is live and satisfies `names`.
  template <typename Names>
  bool AnyLiveListed(const std::vector<EntityId>* listed, Names&& names) const {
    if (listed == nullptr) return false;
    return std::ranges::any_of(*listed, [&](EntityId id) { return IsLiveAnd(id, names); });
  }

  // The candidates some live use runs along: from the index and the edges the new faces reuse
  // when the index was current, else from every use of the context.
  std::vector<bool> UsedEdgeCandidates() const {
    std::vector<bool> used(edgeCandidates_.size(), false);
    const IdPositions candidates(edgeCandidates_);
    if (usesIndexed_) {
      // Parked uses are passed over: the index no longer holds them.
      const ContextIndex& index = state_.context_indexes.indexes[plan_.context];
      for (std::size_t c = 0; c < edgeCandidates_.size(); ++c) {
        const EntityId edge = edgeCandidates_[c];
        index.ForEachListedUse(edge, [&](EntityId use) {
          used[c] = IsLiveAnd(use, [edge](const EntityPayload& payload) {
            const auto* data = std::get_if<EdgeUseData>(&payload);
            return data != nullptr && data->edge == edge;
          });
          return !used[c];
        });
      }
      for (std::size_t k = 0; k < createdEdges_.size(); ++k) {
        if (!createdEdges_[k].IsValid() || !plan_.newEdges[k].second.Reuses()) continue;
        if (const std::optional<std::size_t> c = candidates.Find(createdEdges_[k])) used[*c] = true;
      }
      return used;
    }
    for (EntityId use : state_.contexts[plan_.context].edge_uses) {
      if (!IsLive(state_, use)) continue;
      const EntityId edge = state_.RecordAt(use).As<EdgeUseData>().edge;
      if (const std::optional<std::size_t> k = candidates.Find(edge)) used[*k] = true;
    }
    return used;
  }

  // The vertex candidates some live edge ends at, found as UsedEdgeCandidates finds edges.
  std::vector<bool> UsedVertexCandidates(const std::vector<EntityId>& vertexCandidates) const {
    std::vector<bool> used(vertexCandidates.size(), false);
    const IdPositions vertices(vertexCandidates);
    const auto mark = [&](const EdgeData& edge) {
      for (EntityId end : {edge.start, edge.end}) {
        if (const std::optional<std::size_t> k = vertices.Find(end)) used[*k] = true;
      }
    };
    if (edgesIndexed_) {
      const IdListMap& edgesAtVertex = state_.context_indexes.indexes[plan_.context].edges_at_vertex;
      for (std::size_t c = 0; c < vertexCandidates.size(); ++c) {
        const EntityId vertex = vertexCandidates[c];
        used[c] = used[c] || AnyLiveListed(edgesAtVertex.Find(vertex), [vertex](const EntityPayload& payload) {
                    const auto* edge = std::get_if<EdgeData>(&payload);
                    return edge != nullptr && (edge->start == vertex || edge->end == vertex);
                  });
      }
      for (std::size_t k = 0; k < createdEdges_.size(); ++k) {
        if (!createdEdges_[k].IsValid() || plan_.newEdges[k].second.Reuses()) continue;
        if (IsLive(state_, createdEdges_[k])) mark(state_.RecordAt(createdEdges_[k]).As<EdgeData>());
      }
      return used;
    }
    for (EntityId edge : state_.contexts[plan_.context].edges) {
      if (IsLive(state_, edge)) mark(state_.RecordAt(edge).As<EdgeData>());
    }
    return used;
  }

  void RemoveUnusedEdgesAndVertices() {
    std::ranges::sort(edgeCandidates_);
    edgeCandidates_.erase(std::unique(edgeCandidates_.begin(), edgeCandidates_.end()), edgeCandidates_.end());
    const std::vector<bool> used = UsedEdgeCandidates();
    std::vector<EntityId> vertexCandidates;
    for (std::size_t c = 0; c < edgeCandidates_.size(); ++c) {
      const EntityId edge = edgeCandidates_[c];
      if (used[c] || !IsLive(state_, edge)) continue;
      const EdgeData edgeData = state_.RecordAt(edge).As<EdgeData>();
      vertexCandidates.push_back(edgeData.start);
      vertexCandidates.push_back(edgeData.end);
      if (edgeData.Curve() && IsLive(state_, *edgeData.Curve())) DissolveCurve(*edgeData.Curve());
      writer_.DeleteEntity(edge);
    }
    std::ranges::sort(vertexCandidates);
    vertexCandidates.erase(std::unique(vertexCandidates.begin(), vertexCandidates.end()), vertexCandidates.end());
    if (vertexCandidates.empty()) return;
    const std::vector<bool> stillUsed = UsedVertexCandidates(vertexCandidates);
    for (std::size_t k = 0; k < vertexCandidates.size(); ++k) {
      if (!stillUsed[k] && IsLive(state_, vertexCandidates[k])) writer_.DeleteEntity(vertexCandidates[k]);
    }
  }

  // The curve goes; its edges that stay become plain edges.
  void DissolveCurve(EntityId curve) {
    const EntityPayload& payload = state_.RecordAt(curve).Payload();
    std::vector<EntityId> members;
    if (const auto* c = std::get_if<CurveData>(&payload)) members = c->edges;
    if (const auto* arc = PayloadIf<ArcCurveData>(&payload)) members = arc->edges;
    writer_.DeleteEntity(curve);
    for (EntityId edge : members) {
      if (IsLive(state_, edge)) writer_.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
    }
  }

  ModelState& state_;
  const ExtrudeFacesPlanData& plan_;
  MutationWriter writer_;
  std::vector<EntityId> edgeCandidates_;
  // Whether the context's edge-use and edge indexes were current at the first write.
  bool usesIndexed_ = false;
  bool edgesIndexed_ = false;
  // The plan's new vertices by key, ascending, and the ids made for them and for the plan's
  // edges so far (invalid until made).
  std::vector<VertexKey> vertexKeys_;
  std::vector<const cgmath::Point3<double>*> vertexPositions_;
  std::vector<EntityId> createdVertices_;
  std::vector<EntityId> createdEdges_;
  // The start vertex of each edge in `createdEdges_`.
  std::vector<EntityId> edgeStarts_;
  SortedKeyIndex<VertexKey> vertexIndex_;
  // The position in the plan's loop edges of the next side to write.
  std::size_t nextSide_ = 0;
  // One face's loop specifications, reused from face to face.
  std::vector<FaceLoopSpec> loops_;
};

}  // namespace
}  // namespace model::detail

namespace model {

std::expected<std::vector<Face>, ModelError> PublishExtrudeFaces(
    const Entities& context, ModelOperation& operation, const std::shared_ptr<detail::ExtrudeFacesPlanData>& plan) {
  const std::shared_ptr<detail::ModelState> state = context.State().lock();
  if (!state || operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(detail::OperationError("Extrude requires the active model operation."));
  }
  if (!plan || plan->stamp.model.lock() != state || context.Context() >= state->ContextCount() ||
      !state->contexts[context.Context()].alive || plan->context != context.Context() ||
      plan->stamp.context != context.Context() || !detail::IsCurrent(plan->stamp, *state)) {
    return std::unexpected(detail::OperationError("extrusion plan is expired, foreign or stale"));
  }
  if (plan->erasedFaces.empty()) return std::vector<Face>{};
  detail::MultiFacePublisher publisher(*state, *plan);
  return publisher.Run(state, operation.Serial());
}

}  // namespace model
