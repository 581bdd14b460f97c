// Erasing entities of a context: one entity by its kind's rules, edges with face healing and
// the collinear merge, and drawing elements of several kinds at once.
#include <algorithm>
#include <set>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/EdgeErasure.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/FaceHealing.h"

namespace model {
namespace {

using detail::ModelState;
using detail::MutationWriter;

// The range test comes first, so an index beyond the context list is answered as not alive instead
// of being read.
bool IsLive(const ModelState& state, std::uint64_t context) {
  return context < state.contexts.size() && state.contexts[context].alive;
}

ModelError InvalidContext(std::uint64_t context) {
  return ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {context});
}

// Decides whether an erasure is reported as a container change or as a geometry change.
bool IsContainer(EntityKind kind) {
  return kind == EntityKind::Group || kind == EntityKind::ComponentInstance;
}

/// A section plane cuts the whole context: taking one away is a container change, as
/// adding or moving one is. The commit cannot say so itself, since the erased plane no
/// longer names its context.
detail::ChangeCategories ErasedKindCategories(EntityKind kind) {
  return kind == EntityKind::SectionPlane ? kContainerChange : 0;
}

/// Kinds EraseElements deletes itself; edges go through EraseEdges.
bool IsDirectlyErasable(EntityKind kind) {
  // Every kind is named and there is no default, so a compiler that warns about unhandled
  // enumerators points here when a kind is added. A kind answered with false, other than an edge,
  // makes EraseElements refuse the whole call.
  switch (kind) {
    case EntityKind::Face:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane: return true;
    case EntityKind::Vertex:
    case EntityKind::Edge:
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::ComponentDefinition:
    case EntityKind::Material:
    case EntityKind::Layer: break;
  }
  return false;
}

/// The first live edge of `context` (in list order) that starts or ends at `vertex`.
std::optional<EntityId> EdgeUsingVertex(const ModelState& state, std::uint64_t context,
                                        EntityId vertex) {
  // A linear scan over the context's edges. Deleted edges may still stand in the list and must not
  // hold a vertex back.
  for (EntityId id : state.contexts[context].edges) {
    detail::ConstRecordRef record = state.RecordAt(id);
    if (record.IsDeleted()) continue;
    const auto& edge = record.As<detail::EdgeData>();
    if (edge.start == vertex || edge.end == vertex) return id;
  }
  return std::nullopt;
}

/// Step 4 of Erase for everything but edges.
std::expected<void, ModelError> EraseByKind(ModelState& state, MutationWriter& writer,
                                            std::uint64_t context, EntityId id, EntityKind kind) {
  switch (kind) {
    case EntityKind::Vertex:
      // Deleting the vertex would leave a live edge naming a deleted end point. The error carries
      // the vertex and the first such edge.
      if (const std::optional<EntityId> edge = EdgeUsingVertex(state, context, id)) {
        return std::unexpected(ModelError(ModelError::kGeometry,
                                          "cannot erase a vertex referenced by an edge",
                                          {id, *edge}, {context}));
      }
      writer.DeleteEntity(id);
      return {};
    case EntityKind::Curve:
    case EntityKind::ArcCurve: {
      const detail::PayloadView view = writer.Record(id).Payload();
      const detail::EntityPayload& payload = view;
      // Copied, so the loop below does not read the curve's record while the writer is changing
      // records.
      const std::vector<EntityId> edges = kind == EntityKind::Curve
                                              ? std::get<detail::CurveData>(payload).edges
                                              : detail::PayloadAs<detail::ArcCurveData>(payload).edges;
      for (EntityId edge : edges) {
        // Erasing a curve keeps its edges and only takes them out of it. Edges already deleted are
        // left untouched.
        if (!state.RecordAt(edge).IsDeleted()) {
          writer.Modify(edge).As<detail::EdgeData>().SetCurve(std::nullopt);
        }
      }
      // Comes after the edges have been released, so none of the live ones among them still names
      // the curve.
      writer.DeleteEntity(id);
      return {};
    }
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
      return std::unexpected(ModelError(ModelError::kGeometry,
                                        "loops and edge uses must be erased through their face",
                                        {id}, {context}));
    // Faces have their own deletion because loops and edge uses may not be erased by themselves,
    // as the case above enforces.
    case EntityKind::Face: writer.DeleteFace(id); return {};
    case EntityKind::Edge:
    case EntityKind::ComponentDefinition:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Material:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::Layer:
    case EntityKind::SectionPlane: break;
  }
  // Reached by the kinds that need no special step. Edges do not arrive here from Erase, which
  // hands them to EraseEdges first.
  writer.DeleteEntity(id);
  return {};
}

}  // namespace

namespace detail {

std::expected<void, ModelError> EraseEdgesWith(Entities& context, ModelOperation& operation,
                                               std::span<const Edge> edges,
                                               const CollinearMergeStep& merge) {
  auto locked = LockContextForEdit(context, operation, "edge erasure");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  const std::uint64_t index = context.Context();
  return GuardLookups("edge erasure", [&]() -> std::expected<void, ModelError> {
    if (!IsLive(*state, index)) return std::unexpected(InvalidContext(index));
    std::vector<EntityId> ids;
    std::set<EntityId> seen;
    for (const Edge& edge : edges) {
      // All edges are checked before the writer opens, so one foreign or invalid edge refuses the
      // call with nothing changed.
      if (!SameModel(edge.State(), context.State()) || !edge.IsValid() ||
          !state->ListContains(index, ContextList::Edges, edge.Id())) {
        return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                          "edge does not belong to this drawing context",
                                          {edge.Id()}, {index}));
      }
      // A repeated edge is passed to the healing once: e1, e2, e1 becomes e1, e2, in the order
      // given.
      if (seen.insert(edge.Id()).second) ids.push_back(edge.Id());
    }

    MutationWriter writer(*state);
    // Yields the vertices the erased edges have freed; the merge and the clean-up below look at
    // these alone.
    auto freed = HealFacesAfterErase(state, index, operation.Serial(), ids);
    if (!freed) return std::unexpected(std::move(freed.error()));
    if (!freed->empty()) {
      std::vector<Vertex> vertices;
      vertices.reserve(freed->size());
      for (EntityId id : *freed) vertices.emplace_back(context.State(), id);
      if (auto merged = merge(context, operation, vertices); !merged) {
        return std::unexpected(std::move(merged.error()));
      }
      std::vector<EntityId> loose;
      // Has to follow the merge, which can delete freed vertices or change the edges at them. Of
      // three freed vertices, one deleted by the merge is skipped, one that still has an edge
      // stays, and one with no edges is collected. The deleted test comes first, so EdgesAtVertex
      // is asked only about live vertices.
      for (EntityId id : *freed) {
        if (!state->RecordAt(id).IsDeleted() && state->EdgesAtVertex(index, id).empty()) loose.push_back(id);
      }
      writer.DeleteEntities(loose);
    }
    // The only way out that keeps the changes; each error return above leaves this writer
    // uncommitted.
    writer.Commit();
    return {};
  });
}

}  // namespace detail

std::expected<void, ModelError> Entities::Erase(ModelOperation& operation, const Entity& entity) {
  auto locked = detail::LockContextForEdit(*this, operation, "entity erasure");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("entity erasure", [&]() -> std::expected<void, ModelError> {
    // The context must be alive and the entity must be valid, of the same model and in this
    // context. Contains takes a drawing element, so the handle is wrapped as one whatever its
    // kind.
    if (!IsLive(*state, context_) || !detail::SameModel(entity.State(), state_) ||
        !entity.IsValid() ||
        !Contains(DrawingElement(entity.State(), entity.Id(), entity.Kind()))) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "entity does not belong to this drawing context",
                                        {entity.Id()}, {context_}));
    }
    // Read from the stored record, which decides the rules below, not from the handle passed in.
    const EntityKind kind = state->RecordAt(entity.Id()).Kind();
    if (kind == EntityKind::Edge) {
      // Edges need face healing and the merge, so they leave here before this method opens a
      // writer. The span points at this local, which lives until the call returns.
      const Edge edge(state_, entity.Id());
      return EraseEdges(operation, std::span(&edge, 1));
    }
    MutationWriter writer(*state);
    if (auto erased = EraseByKind(*state, writer, context_, entity.Id(), kind); !erased) {
      return erased;
    }
    writer.Commit();
    // Marked only after the commit, so a refused erasure reports no change. A group gives
    // container and transform, a face gives geometry and transform, and a section plane gives
    // geometry, transform and container.
    state->MarkChanged(operation.Serial(), context_,
                       (IsContainer(kind) ? kContainerChange | kTransformChange
                                          : kGeometryChange | kTransformChange) |
                           ErasedKindCategories(kind));
    return {};
  });
}

std::expected<void, ModelError> Entities::EraseEdges(ModelOperation& operation,
                                                     std::span<const Edge> edges) {
  // Supplies the real merge step. The freed vertices are handed on, which limits the merge to the
  // places the erasure touched.
  return detail::EraseEdgesWith(
      *this, operation, edges,
      [](Entities& context, ModelOperation& op, std::span<const Vertex> vertices) {
        return context.MergeCollinearEdges(op, vertices);
      });
}

// Sorts the selection into edges and directly erasable elements while checking it, then erases
// both groups under one writer, so the call takes effect as a whole or not at all.
std::expected<void, ModelError> Entities::EraseElements(ModelOperation& operation,
                                                        std::span<const DrawingElement> elements) {
  auto locked = detail::LockContextForEdit(*this, operation, "element erasure");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("element erasure", [&]() -> std::expected<void, ModelError> {
    if (!IsLive(*state, context_)) return std::unexpected(InvalidContext(context_));
    std::set<EntityId> seen;
    std::vector<std::pair<EntityId, EntityKind>> direct;
    std::vector<Edge> edges;
    for (const DrawingElement& element : elements) {
      if (!Contains(element)) {
        return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                          "element does not belong to this drawing context",
                                          {element.Id()}, {context_}));
      }
      // A repeated element is skipped, so no id is put twice into the deletion lists.
      if (!seen.insert(element.Id()).second) continue;
      const EntityKind kind = state->RecordAt(element.Id()).Kind();
      if (kind == EntityKind::Edge) {
        edges.emplace_back(state_, element.Id());
      } else if (IsDirectlyErasable(kind)) {
        direct.emplace_back(element.Id(), kind);
      } else {
        return std::unexpected(ModelError(ModelError::kGeometry,
                                          "element kind cannot be erased as drawing geometry",
                                          {element.Id()}, {context_}));
      }
    }
    // An empty selection succeeds without opening a writer or marking a change.
    if (seen.empty()) return {};

    MutationWriter writer(*state);
    // Transform is reported in every case; the loop adds the rest. A lone group gives transform
    // and container, a lone face transform and geometry, and a group with an edge all three.
    detail::ChangeCategories categories = edges.empty() ? kTransformChange
                                                        : kGeometryChange | kTransformChange;
    std::vector<EntityId> faces;
    std::vector<EntityId> others;
    for (const auto& [id, kind] : direct) {
      (kind == EntityKind::Face ? faces : others).push_back(id);
      categories |= (IsContainer(kind) ? kContainerChange : kGeometryChange) | ErasedKindCategories(kind);
    }
    // Selected faces go before the edges, because EraseEdges heals faces: run first, it would work
    // on faces about to be deleted and could leave the ids gathered here out of date.
    writer.DeleteFaces(faces);
    writer.DeleteEntities(others);
    if (!edges.empty()) {
      // Its writer nests in the one opened above. If it fails, returning without a commit drops
      // the deletions already made here as well.
      if (auto erased = EraseEdges(operation, edges); !erased) return erased;
    }
    writer.Commit();
    // One mark covers the whole call, with the categories gathered from every erased kind.
    state->MarkChanged(operation.Serial(), context_, categories);
    return {};
  });
}

}  // namespace model
