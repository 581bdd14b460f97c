// The face check and mend of a commit.
#include "model/src/edits/CommitMend.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <variant>

#include "model/ChangeCategories.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/FaceMend.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

template <typename Data>
const Data& Payload(const EntityRecord& record) {
  return std::get<Data>(record.payload);
}

/// The live record of `id` when it is of `kind` and holds that kind's payload.
template <typename Data>
const Data* LiveAs(const ModelState& state, EntityId id, EntityKind kind) {
  const EntityRecord* record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted() || record->kind != kind) return nullptr;
  return std::get_if<Data>(&record->payload);
}

/// Every loop, edge use, edge and vertex of `face` resolves as the face's topology should,
/// so that the face can be read as the mend and the overlap check read it.
bool FaceResolves(const ModelState& state, EntityId face) {
  const FaceData* data = LiveAs<FaceData>(state, face, EntityKind::Face);
  if (data == nullptr || data->loops.empty()) return false;
  for (EntityId l : data->loops) {
    const LoopData* loop = LiveAs<LoopData>(state, l, EntityKind::Loop);
    if (loop == nullptr || loop->face != face || loop->edge_uses.empty()) return false;
    for (EntityId u : loop->edge_uses) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state, u, EntityKind::EdgeUse);
      if (use == nullptr || use->loop != l || use->face != face) return false;
      const EdgeData* edge = LiveAs<EdgeData>(state, use->edge, EntityKind::Edge);
      if (edge == nullptr || LiveAs<VertexData>(state, edge->start, EntityKind::Vertex) == nullptr ||
          LiveAs<VertexData>(state, edge->end, EntityKind::Vertex) == nullptr) {
        return false;
      }
    }
  }
  return true;
}

/// Whether the write from `before` to `now` (both of one kind) changed the record's shape.
bool ShapeChanged(const EntityRecord& before, const EntityRecord& now) {
  if (before.payload.index() != now.payload.index()) return true;
  switch (now.kind) {
    case EntityKind::Vertex:
      return Payload<VertexData>(before).position != Payload<VertexData>(now).position;
    case EntityKind::Edge: {
      const EdgeData& a = Payload<EdgeData>(before);
      const EdgeData& b = Payload<EdgeData>(now);
      return a.start != b.start || a.end != b.end;
    }
    case EntityKind::EdgeUse:
      return Payload<EdgeUseData>(before) != Payload<EdgeUseData>(now);
    case EntityKind::Loop:
      return Payload<LoopData>(before) != Payload<LoopData>(now);
    case EntityKind::Face:
      return Payload<FaceData>(before).loops != Payload<FaceData>(now).loops;
    default:
      return false;
  }
}

bool IsShapeKind(EntityKind kind) {
  return kind == EntityKind::Vertex || kind == EntityKind::Edge || kind == EntityKind::EdgeUse ||
         kind == EntityKind::Loop || kind == EntityKind::Face;
}

class ShapedFaces {
 public:
  explicit ShapedFaces(ModelState& state) : state_(state) {}

  /// Collected as given; Take keeps each face once, and only faces that resolve.
  void AddFace(EntityId face) { candidates_.push_back(face); }

  void AddFacesAlong(std::uint64_t context, EntityId edge) {
    // Only the entity table is read while the span is held.
    for (EntityId use : state_.EdgeUsesOfEdge(context, edge)) {
      const EntityRecord* record = state_.entity_table.Find(use);
      if (record == nullptr || record->IsDeleted() || record->kind != EntityKind::EdgeUse) continue;
      if (const auto* data = std::get_if<EdgeUseData>(&record->payload)) AddFace(data->face);
    }
  }

  void AddFacesAt(std::uint64_t context, EntityId vertex) {
    // Copied: the lookups along each edge may rebuild the index that holds the span.
    const std::span<const EntityId> found = state_.EdgesAtVertex(context, vertex);
    edgesAtVertex_.assign(found.begin(), found.end());
    for (EntityId edge : edgesAtVertex_) AddFacesAlong(context, edge);
  }

  /// The faces of a changed record of a shape kind.
  void AddChanged(EntityId id, const EntityRecord& record) {
    switch (record.kind) {
      case EntityKind::Face:
        AddFace(id);
        return;
      case EntityKind::Loop:
        if (const auto* loop = std::get_if<LoopData>(&record.payload)) AddFace(loop->face);
        return;
      case EntityKind::EdgeUse:
        if (const auto* use = std::get_if<EdgeUseData>(&record.payload)) AddFace(use->face);
        return;
      case EntityKind::Edge:
      case EntityKind::Vertex: {
        const std::optional<std::uint64_t> context = state_.FindOwnerContext(id);
        if (!context || *context >= state_.ContextCount() || !state_.contexts[*context].alive) return;
        if (record.kind == EntityKind::Edge) {
          AddFacesAlong(*context, id);
        } else {
          AddFacesAt(*context, id);
        }
        return;
      }
      default:
        return;
    }
  }

  std::map<std::uint64_t, std::vector<EntityId>> Take() {
    std::ranges::sort(candidates_);
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    std::map<std::uint64_t, std::vector<EntityId>> faces;
    for (EntityId face : candidates_) {
      if (!FaceResolves(state_, face)) continue;
      const std::optional<std::uint64_t> context = state_.FindOwnerContext(face);
      if (!context || *context >= state_.ContextCount() || !state_.contexts[*context].alive) continue;
      faces[*context].push_back(face);
    }
    return faces;
  }

 private:
  ModelState& state_;
  std::vector<EntityId> candidates_;
  std::vector<EntityId> edgesAtVertex_;
};

/// The edges of `faces`, ascending, once each; faces that do not resolve are passed over
/// unless `resolved` says that every one does.
std::vector<EntityId> SortedEdgesOfFaces(const ModelState& state, std::span<const EntityId> faces, bool resolved) {
  std::vector<EntityId> edges;
  for (EntityId face : faces) {
    if (!resolved && !FaceResolves(state, face)) continue;
    for (EntityId loop : Payload<FaceData>(state.RecordAt(face)).loops) {
      for (EntityId use : Payload<LoopData>(state.RecordAt(loop)).edge_uses) {
        edges.push_back(Payload<EdgeUseData>(state.RecordAt(use)).edge);
      }
    }
  }
  std::ranges::sort(edges);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

/// The uses of the edges an operation created, from its journal alone: a use names a created
/// edge only when the operation created or wrote it. So a context whose use index is not
/// built is checked without building one over the whole context.
class CreatedEdgeUses {
 public:
  /// Every live use listed in `context` whose edge the journal created, ascending per edge.
  CreatedEdgeUses(const ModelState& state, const Journal& journal, std::uint64_t context) {
    auto note = [&](EntityId id) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state, id, EntityKind::EdgeUse);
      if (use != nullptr && journal.IsCreated(use->edge) && state.ListContains(context, ContextList::EdgeUses, id)) {
        pairs_.emplace_back(use->edge, id);
      }
    };
    for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) note(EntityId(value));
    for (const auto& [id, change] : journal.records) note(id);
    std::ranges::sort(pairs_);
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
  }

  /// Whether the journal answers for every one of `edges`: each was created by it.
  static bool Covers(const Journal& journal, std::span<const EntityId> edges) {
    return std::ranges::all_of(edges, [&](EntityId edge) { return journal.IsCreated(edge); });
  }

  /// The uses of `edge`, ascending as the index lists them; valid until the next call.
  std::span<const EntityId> Of(EntityId edge) {
    const auto first = std::ranges::lower_bound(pairs_, edge, {}, &std::pair<EntityId, EntityId>::first);
    found_.clear();
    for (auto it = first; it != pairs_.end() && it->first == edge; ++it) found_.push_back(it->second);
    return found_;
  }

 private:
  std::vector<std::pair<EntityId, EntityId>> pairs_;
  std::vector<EntityId> found_;
};

/// Whether each live face along an edge resolves; each face is resolved once.
class FacesAlongResolve {
 public:
  /// `created`, when given, answers for the uses of every edge asked about.
  FacesAlongResolve(ModelState& state, std::uint64_t context, std::span<const EntityId> faces,
                    CreatedEdgeUses* created = nullptr)
      : state_(state), context_(context), created_(created) {
    resolves_.reserve(faces.size());
    for (EntityId face : faces) resolves_[face] = kResolves;
  }

  /// Whether every live face along `edge` resolves; when it does and `liveUses` is given, it
  /// receives the edge's uses with a live record and a live face.
  bool Along(EntityId edge, std::vector<EntityId>* liveUses) {
    if (liveUses != nullptr) liveUses->clear();
    // FaceResolves reads only the entity table, so the span stays valid.
    const std::span<const EntityId> edgeUses =
        created_ != nullptr ? created_->Of(edge) : state_.EdgeUsesOfEdge(context_, edge);
    for (EntityId u : edgeUses) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state_, u, EntityKind::EdgeUse);
      if (use == nullptr) continue;
      const EntityRecord* face = state_.entity_table.Find(use->face);
      if (face == nullptr || face->IsDeleted()) continue;
      std::uint8_t& known = resolves_[use->face];
      if (known == kUnknown) known = FaceResolves(state_, use->face) ? kResolves : kFails;
      if (known == kFails) return false;
      if (liveUses != nullptr) liveUses->push_back(u);
    }
    return true;
  }

 private:
  ModelState& state_;
  std::uint64_t context_;
  CreatedEdgeUses* created_;
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kResolves = 1;
  static constexpr std::uint8_t kFails = 2;
  FlatIdMap<std::uint8_t> resolves_;
};

/// The edges of `faces` (faces that resolve) along which every live face resolves, ascending;
/// each face along them is resolved once.
std::vector<EntityId> EdgesOfFaces(ModelState& state, std::uint64_t context, std::span<const EntityId> faces) {
  std::vector<EntityId> edges = SortedEdgesOfFaces(state, faces, false);
  FacesAlongResolve along(state, context, faces);
  std::erase_if(edges, [&](EntityId edge) { return !along.Along(edge, nullptr); });
  return edges;
}

/// FindCoplanarOverlapAtEdges over EdgesOfFaces in one walk of the edges; every one of
/// `faces` resolves and is known to `check`. Where the context's use index is not built and
/// the journal created every edge, the uses come from the journal.
std::optional<CoplanarOverlap> FindOverlapAlongFaces(ModelState& state, const Journal& journal, std::uint64_t context,
                                                     std::span<const EntityId> faces, EdgeOverlapCheck& check) {
  const std::vector<EntityId> edges = SortedEdgesOfFaces(state, faces, true);
  std::optional<CreatedEdgeUses> created;
  if (!state.context_indexes.At(context).uses_valid && CreatedEdgeUses::Covers(journal, edges)) {
    created.emplace(state, journal, context);
  }
  FacesAlongResolve along(state, context, faces, created ? &*created : nullptr);
  std::vector<EntityId> uses;
  for (EntityId edge : edges) {
    if (LiveAs<EdgeData>(state, edge, EntityKind::Edge) == nullptr || !along.Along(edge, &uses)) continue;
    if (std::optional<CoplanarOverlap> overlap = check.AtEdge(edge, uses)) return overlap;
  }
  return std::nullopt;
}

/// The first fault among the shaped faces (faces that resolve, as FacesShapedBy gives them):
/// one out of plane, a hole that leaves its outer loop or meets another hole, or two faces
/// overlapping in one plane.
std::optional<ModelError> FindFault(ModelState& state, const Journal& journal,
                                    const std::map<std::uint64_t, std::vector<EntityId>>& shaped) {
  std::vector<std::vector<cgmath::Point3<double>>> points;
  for (const auto& [context, faces] : shaped) {
    // Each face's corners are read once, for its plane and for its frame in the overlap check.
    EdgeOverlapCheck check(state);
    for (EntityId face : faces) {
      if (!FaceLiesInPlane(state, face, points)) {
        return ModelError(ModelError::kGeometry, fmt::format("entity {} lies out of plane", face.GetValue()), {face},
                          {context});
      }
      if (std::optional<ModelError> holes = ValidateFaceHoles(state, face, context, HoleCheck::Complete)) {
        return holes;
      }
      check.KnowOuterLoop(face, points.empty() ? std::span<const cgmath::Point3<double>>() : points.front());
    }
    if (const std::optional<CoplanarOverlap> overlap = FindOverlapAlongFaces(state, journal, context, faces, check)) {
      return ModelError(ModelError::kGeometry,
                        fmt::format("entity {} and entity {} overlap in one plane", overlap->first.GetValue(),
                                    overlap->second.GetValue()),
                        {overlap->first, overlap->second, overlap->edge}, {context});
    }
  }
  return std::nullopt;
}

ModelError Refusal(ModelError fault) {
  fault.message = "the edit was refused: " + fault.message;
  return fault;
}

}  // namespace

std::map<std::uint64_t, std::vector<EntityId>> FacesShapedBy(ModelState& state, const Journal& journal) {
  ShapedFaces shaped(state);
  for (const auto& [id, change] : journal.records) {
    const EntityRecord* now = state.entity_table.Find(id);
    if (now == nullptr || !IsShapeKind(now->kind)) continue;
    const EntityRecord* before = change.before ? &*change.before : nullptr;
    const bool beforeLive = before != nullptr && !before->IsDeleted() && before->kind == now->kind;
    if (now->IsDeleted()) {
      // A deleted loop or edge use leaves its face, when that lives on, with a loop less.
      if (beforeLive && (now->kind == EntityKind::Loop || now->kind == EntityKind::EdgeUse)) {
        shaped.AddChanged(id, *before);
      }
      continue;
    }
    if (!beforeLive || ShapeChanged(*before, *now)) shaped.AddChanged(id, *now);
  }
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    const EntityRecord* record = state.entity_table.Find(EntityId(value));
    if (record != nullptr && !record->IsDeleted() && record->kind == EntityKind::Face) {
      shaped.AddFace(EntityId(value));
    }
  }
  return shaped.Take();
}

void LeaveFacesAsWritten(ModelState& state) {
  if (state.history->active) state.history->active->faces_as_written = true;
}

std::expected<void, ModelError> MendShapedFaces(ModelState& state) {
  if (!state.history->active || state.history->active->faces_as_written) return {};
  // Every write that changes a shape reports a geometry change; a stream of soft flags or
  // paint is passed by here without reading its journal.
  if ((state.history->active->categories & kGeometryChange) == 0) return {};
  const Journal& journal = state.history->active->changes;
  const std::map<std::uint64_t, std::vector<EntityId>> shaped = FacesShapedBy(state, journal);
  if (shaped.empty() || !FindFault(state, journal, shaped)) return {};
  {
    MutationWriter writer(state);
    for (const auto& [context, faces] : shaped) {
      const std::vector<EntityId> edges = EdgesOfFaces(state, context, faces);
      static_cast<void>(MendHoleFaults(state, writer, context, faces));
      if (auto flattened = MendOutOfPlaneFaces(state, writer, context, faces); !flattened) {
        return std::unexpected(Refusal(std::move(flattened.error())));
      }
      if (auto covered = MendCoplanarOverlapsAtEdges(state, writer, context, edges); !covered) {
        return std::unexpected(Refusal(std::move(covered.error())));
      }
    }
    writer.Commit();
  }
  const Journal& mended = state.history->active->changes;
  if (std::optional<ModelError> fault = FindFault(state, mended, FacesShapedBy(state, mended))) {
    return std::unexpected(Refusal(std::move(*fault)));
  }
  return {};
}

}  // namespace model::detail
