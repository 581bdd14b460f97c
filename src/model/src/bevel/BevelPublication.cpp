// Bevel publication in named steps, run in this order by BevelPublisher::Run:
//   reading   CheckReplacedFaces, ReadCandidates (the edges of the replaced faces and their
//             uses), CountEntryUses, ReadCandidateEnds;
//   writing   the deletions, CreateFaces (with Vertex and Edge);
//   checking  CheckJunctions (through a JunctionCheck);
//   cleanup   RemoveUnusedEdges, RemoveUnusedVertices, then the change mark and the commit.
// The context's topology index is read only before the writes: the uses every changed edge
// keeps are counted from what was there, what the deleted faces took and what the new faces
// add, and only an edge left with three or more uses is looked at again.
#include "model/src/bevel/BevelPublication.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/EdgeJunctions.h"

namespace model::detail {

namespace {

class BevelPublisher {
 public:
  BevelPublisher(ModelState& state, std::uint64_t context, const BevelPlanData& plan, std::uint64_t serial)
      : state_(state), context_(context), plan_(plan), serial_(serial) {}

  std::expected<void, ModelError> Run() {
    if (auto checked = CheckReplacedFaces(); !checked) return checked;
    ReadCandidates();
    CountEntryUses();
    ReadCandidateEnds();
    MutationWriter writer(state_);
    for (EntityId face : plan_.replacedFaces) writer.DeleteFace(face);
    // After the deletions, so that the ids they note for the derived bounds stand in the
    // room the reservation counts from.
    writer.ReserveCreations(context_, CreationsOfPlan());
    // The creations read no list, owner or index, so their memberships are made per list.
    writer.BeginMembershipBatch(context_);
    if (auto created = CreateFaces(writer); !created) return created;
    writer.EndMembershipBatch();
    if (auto junctions = CheckJunctions(); !junctions) return junctions;
    RemoveUnusedEdges(writer);
    RemoveUnusedVertices(writer);
    state_.MarkChanged(serial_, context_, kGeometryChange | kTransformChange);
    writer.Commit();
    return {};
  }

 private:
  static ModelError InvalidFace() {
    return GeometryError("Bevel would create an invalid face; try a smaller distance.");
  }

  ConstRecordPtr Live(EntityId id) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    return record == nullptr || record->IsDeleted() ? nullptr : record;
  }

  const EdgeData& EdgeOf(EntityId edge) const { return state_.RecordAt(edge).As<EdgeData>(); }

  // --- Reading --------------------------------------------------------------------------

  std::expected<void, ModelError> CheckReplacedFaces() const {
    for (EntityId face : plan_.replacedFaces) {
      ConstRecordPtr record = Live(face);
      if (record == nullptr || record->Kind() != EntityKind::Face || state_.FindOwnerContext(face) != context_) {
        return std::unexpected(ModelError(ModelError::kInvalidEntity, "face is deleted or expired", {face}));
      }
    }
    return {};
  }

  // The edges of the replaced faces, ascending, with one entry in `removedUses_` per use the
  // deletions take away.
  void ReadCandidates() {
    entryEntityCount_ = state_.EntityCount();
    for (EntityId face : plan_.replacedFaces) {
      for (EntityId loop : state_.RecordAt(face).As<FaceData>().loops) {
        for (EntityId use : state_.RecordAt(loop).As<LoopData>().edge_uses) {
          removedUses_.push_back(state_.RecordAt(use).As<EdgeUseData>().edge);
        }
      }
    }
    std::sort(removedUses_.begin(), removedUses_.end());
    candidates_ = removedUses_;
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  }

  std::size_t LiveUseCount(EntityId edge) {
    const std::span<const EntityId> uses = state_.EdgeUsesOfEdge(context_, edge);
    return static_cast<std::size_t>(
        std::count_if(uses.begin(), uses.end(), [&](EntityId use) { return Live(use) != nullptr; }));
  }

  // The live uses of the candidate edges and of the other existing edges the plan uses, and
  // what the candidates keep after the deletions.
  void CountEntryUses() {
    candidateUseCounts_.reserve(candidates_.size());
    keptUses_.reserve(candidates_.size());
    for (EntityId edge : candidates_) {
      const std::size_t live = LiveUseCount(edge);
      const auto range = std::equal_range(removedUses_.begin(), removedUses_.end(), edge);
      const auto removed = static_cast<std::size_t>(range.second - range.first);
      candidateUseCounts_.push_back(live);
      keptUses_.push_back(live > removed ? live - removed : 0);
    }
    edgeUses_.assign(plan_.edges.size(), 0);
    for (std::size_t k = 0; k < plan_.edges.size(); ++k) {
      const EntityId existing = plan_.edges[k].existing;
      if (existing.IsValid() && CandidateIndex(existing) == kNotCandidate) edgeUses_[k] = LiveUseCount(existing);
    }
  }

  static constexpr std::size_t kNotCandidate = static_cast<std::size_t>(-1);

  std::size_t CandidateIndex(EntityId edge) const {
    const auto it = std::lower_bound(candidates_.begin(), candidates_.end(), edge);
    return it != candidates_.end() && *it == edge ? static_cast<std::size_t>(it - candidates_.begin())
                                                   : kNotCandidate;
  }

  // The end vertices of every candidate edge, ascending, each with the edges there.
  void ReadCandidateEnds() {
    for (EntityId edge : candidates_) {
      const EdgeData& data = EdgeOf(edge);
      ends_.push_back(data.start);
      ends_.push_back(data.end);
    }
    std::sort(ends_.begin(), ends_.end());
    ends_.erase(std::unique(ends_.begin(), ends_.end()), ends_.end());
    endEdgeBegins_.reserve(ends_.size() + 1);
    for (EntityId vertex : ends_) {
      endEdgeBegins_.push_back(endEdges_.size());
      const std::span<const EntityId> edges = state_.EdgesAtVertex(context_, vertex);
      endEdges_.insert(endEdges_.end(), edges.begin(), edges.end());
    }
    endEdgeBegins_.push_back(endEdges_.size());
  }

  // --- Writing --------------------------------------------------------------------------

  // What CreateFaces makes: every new plan vertex and edge, and the faces with their loops
  // and one use per side that has an edge.
  CreationCounts CreationsOfPlan() const {
    CreationCounts counts;
    counts.vertices = static_cast<std::size_t>(
        std::ranges::count_if(plan_.vertices, [](const BevelPlanVertex& vertex) { return vertex.IsNew(); }));
    counts.edges = static_cast<std::size_t>(
        std::ranges::count_if(plan_.edges, [](const BevelPlanEdge& edge) { return !edge.existing.IsValid(); }));
    counts.edge_uses = static_cast<std::size_t>(
        std::ranges::count_if(plan_.sides, [](const BevelPlanSide& side) { return side.edge != kBevelNoEdge; }));
    counts.loops = plan_.loopEnds.size();
    counts.faces = plan_.faces.size();
    return counts;
  }

  EntityId Vertex(MutationWriter& writer, std::uint32_t key) {
    EntityId& id = vertexIds_[key];
    if (id.IsValid()) return id;
    const BevelPlanVertex& vertex = plan_.vertices[key];
    if (!vertex.IsNew()) return id = vertex.existing;
    id = writer.CreateEntity(EntityKind::Vertex, VertexData{vertex.position});
    writer.AddToContext(context_, id);
    return id;
  }

  // The plan edge's existing edge, or a new one from `va` to `vb` with its host's attributes
  // (no curve), soft and smooth and nothing else when the plan says so.
  EntityId Edge(MutationWriter& writer, std::uint32_t index, EntityId va, EntityId vb) {
    EntityId& id = edgeIds_[index];
    if (id.IsValid()) return id;
    const BevelPlanEdge& planned = plan_.edges[index];
    if (planned.existing.IsValid()) {
      id = planned.existing;
      if (const std::size_t candidate = CandidateIndex(id); candidate != kNotCandidate) {
        edgeUses_[index] += keptUses_[candidate];
        usedCandidates_.push_back(candidate);
      }
      return id;
    }
    EdgeData data;
    if (planned.host.IsValid()) {
      data = EdgeOf(planned.host);
      data.SetCurve(std::nullopt);
    }
    data.start = va;
    data.end = vb;
    if (planned.soft) {
      data.soft = true;
      data.smooth = true;
      data.hidden = false;
      data.SetMaterial(std::nullopt);
      data.SetLayer(std::nullopt);
      data.SetPluginData(nullptr);
    }
    id = writer.CreateEntity(EntityKind::Edge, std::move(data));
    writer.AddToContext(context_, id);
    // Only an existing vertex can be the end of a candidate.
    for (const std::uint32_t key : {planned.first, planned.second}) {
      if (!plan_.vertices[key].IsNew()) touchedVertices_.push_back(vertexIds_[key]);
    }
    return id;
  }

  std::expected<void, ModelError> CreateFaces(MutationWriter& writer) {
    vertexIds_.assign(plan_.vertices.size(), EntityId::Invalid());
    edgeIds_.assign(plan_.edges.size(), EntityId::Invalid());
    for (const BevelPlannedFace& face : plan_.faces) {
      loops_.resize(face.endLoop - face.firstLoop);
      for (std::uint32_t l = face.firstLoop; l < face.endLoop; ++l) {
        FaceLoopSpec& loop = loops_[l - face.firstLoop];
        loop.edges.clear();
        loop.reversed.clear();
        corners_.clear();
        const std::uint32_t begin = l == 0 ? 0 : plan_.loopEnds[l - 1];
        for (std::uint32_t k = begin; k < plan_.loopEnds[l]; ++k) {
          const BevelPlanSide& side = plan_.sides[k];
          const EntityId vb = Vertex(writer, side.end);
          const EntityId va = Vertex(writer, side.start);
          if (side.edge == kBevelNoEdge) continue;
          const EntityId edge = Edge(writer, side.edge, va, vb);
          ++edgeUses_[side.edge];
          loop.edges.push_back(edge);
          loop.reversed.push_back(EdgeOf(edge).start != va);
          corners_.push_back(va);
        }
        std::sort(corners_.begin(), corners_.end());
        if (loop.edges.size() < 3 || std::adjacent_find(corners_.begin(), corners_.end()) != corners_.end()) {
          return std::unexpected(InvalidFace());
        }
      }
      writer.CreateFace(context_, loops_, face.material, face.hidden, face.texturePlacement, face.pluginData,
                        face.layer);
    }
    return {};
  }

  // --- Checking -------------------------------------------------------------------------

  // Every changed edge counted with three or more uses is tallied and judged, in ascending
  // order: the candidates and the edges the new faces use.
  std::expected<void, ModelError> CheckJunctions() {
    std::sort(usedCandidates_.begin(), usedCandidates_.end());
    std::vector<EntityId> crowded;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (keptUses_[i] >= 3 && !std::binary_search(usedCandidates_.begin(), usedCandidates_.end(), i)) {
        crowded.push_back(candidates_[i]);
      }
    }
    for (std::size_t k = 0; k < plan_.edges.size(); ++k) {
      if (edgeUses_[k] >= 3) crowded.push_back(edgeIds_[k]);
    }
    std::sort(crowded.begin(), crowded.end());
    // Only two flat surfaces crossing pass.
    JunctionCheck check(state_, context_, {entryEntityCount_, candidates_, candidateUseCounts_});
    for (EntityId edge : crowded) {
      const EdgeTally tally = TallyEdgeUses(state_, context_, edge);
      if (tally.uses.size() < 3) continue;
      const EdgeData& data = EdgeOf(edge);
      if (check.Classify(data, tally) == EdgeJunction::Crossing || check.WasAlreadyJunction(data, tally)) continue;
      return std::unexpected(InvalidFace());
    }
    return {};
  }

  // --- Cleanup --------------------------------------------------------------------------

  // Candidates that no face uses any more go, their curves dissolved.
  void RemoveUnusedEdges(MutationWriter& writer) {
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      const EntityId edge = candidates_[i];
      if (keptUses_[i] != 0 || std::binary_search(usedCandidates_.begin(), usedCandidates_.end(), i) ||
          Live(edge) == nullptr) {
        continue;
      }
      if (const std::optional<EntityId> curve = EdgeOf(edge).Curve(); curve && Live(*curve)) {
        ConstRecordRef record = state_.RecordAt(*curve);
        const std::vector<EntityId> members =
            record.Kind() == EntityKind::ArcCurve ? record.As<ArcCurveData>().edges : record.As<CurveData>().edges;
        for (EntityId member : members) {
          if (Live(member) != nullptr && EdgeOf(member).Curve() == curve) {
            writer.Modify(member).As<EdgeData>().SetCurve(std::nullopt);
          }
        }
        writer.DeleteEntity(*curve);
      }
      writer.DeleteEntity(edge);
    }
  }

  // An end of a candidate goes when no live edge is left there: none of the edges there
  // before, and no new edge.
  void RemoveUnusedVertices(MutationWriter& writer) {
    std::sort(touchedVertices_.begin(), touchedVertices_.end());
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      const EntityId vertex = ends_[i];
      if (Live(vertex) == nullptr || std::binary_search(touchedVertices_.begin(), touchedVertices_.end(), vertex)) {
        continue;
      }
      const auto first = endEdges_.begin() + static_cast<std::ptrdiff_t>(endEdgeBegins_[i]);
      const auto last = endEdges_.begin() + static_cast<std::ptrdiff_t>(endEdgeBegins_[i + 1]);
      if (std::none_of(first, last, [&](EntityId edge) { return Live(edge) != nullptr; })) {
        writer.DeleteEntity(vertex);
      }
    }
  }

  ModelState& state_;
  std::uint64_t context_;
  const BevelPlanData& plan_;
  std::uint64_t serial_;

  std::uint64_t entryEntityCount_ = 0;
  // The edges of the replaced faces, ascending; per use the deletions take, its edge.
  std::vector<EntityId> candidates_;
  std::vector<EntityId> removedUses_;
  // Per candidate: its live uses before the deletions, and after them.
  std::vector<std::size_t> candidateUseCounts_;
  std::vector<std::size_t> keptUses_;
  // The candidates the new faces use.
  std::vector<std::size_t> usedCandidates_;
  // Per plan edge: the uses it will have, counted as the faces are made.
  std::vector<std::size_t> edgeUses_;
  // The ends of the candidates, ascending, and the edges at each before the writes.
  std::vector<EntityId> ends_;
  std::vector<std::size_t> endEdgeBegins_;
  std::vector<EntityId> endEdges_;
  // The existing vertices at the ends of the new edges, with repeats.
  std::vector<EntityId> touchedVertices_;
  // The entity made or used for each plan vertex and plan edge, once reached.
  std::vector<EntityId> vertexIds_;
  std::vector<EntityId> edgeIds_;
  // Working storage of one face.
  std::vector<FaceLoopSpec> loops_;
  std::vector<EntityId> corners_;
};

}  // namespace

std::expected<void, ModelError> PublishBevelPlan(ModelState& state, std::uint64_t context, const BevelPlanData& plan,
                                                 std::uint64_t operationSerial) {
  return BevelPublisher(state, context, plan, operationSerial).Run();
}

}  // namespace model::detail
