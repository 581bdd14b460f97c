// Edge insertion keeping curves: the checks, the face-topology insertion, the curve
// bookkeeping, and finding the faces an existing edge can bound.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <cmath>
#include <set>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/topology/CurveBreaks.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/topology/FaceSplit.h"
#include "model/src/state/Resolve.h"

namespace model {

// Inserts a straight segment into a drawing context and settles what follows from it.
// InsertEdgeKeepingCurves checks the input, passes it to SplitFacesAtNewEdges, and records the
// vertices that divided existing edges in the log, leaving curves alone. AddEdge runs that step
// first and then splits the curves at the logged vertices in a second mutation. FindFaces inserts
// an existing edge over itself and returns the faces the edge has gained.
std::expected<EdgeInsertionResult, ModelError> Entities::InsertEdgeKeepingCurves(
    ModelOperation& operation, const cgmath::Point3<double>& start,
    const cgmath::Point3<double>& end, std::optional<Material> material, const FaceFill& fill,
    CrossingLog& log) {
  auto locked = detail::LockContextForEdit(*this, operation, "edge insertion");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // Holds the state alive until return, as state_ is only a weak reference.
  const std::shared_ptr<detail::ModelState> state = std::move(*locked);
  // The size test comes first because it guards the index.
  if (context_ >= state->contexts.size() || !state->contexts[context_].alive) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {context_}));
  }
  // Squared lengths are compared, so a segment whose squared length exactly equals the tolerance
  // is refused too.
  if (!cgmath::IsFinite(start) || !cgmath::IsFinite(end) ||
      !(cgmath::DistanceSquared(start, end) > cgmath::kSquaredDistanceTolerance)) {
    return std::unexpected(ModelError(ModelError::kGeometry,
                                      "edge endpoints must be finite and distinct", {},
                                      {context_}));
  }
  std::optional<EntityId> materialId;
  if (material) {
    // A material of another model gives null without a lookup, so it ends in the same error as a
    // missing record.
    detail::ConstRecordPtr record = detail::SameModel(material->State(), state_)
                                        ? detail::ResolveRecord(material->State(), material->Id(), false)
                                        : nullptr;
    if (record == nullptr || record->Kind() != EntityKind::Material) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "edge material belongs to another model or is deleted",
                                        {material->Id()}, {context_}));
    }
    materialId = material->Id();
  }

  detail::SplitFacesOptions options;
  options.fill_regions = fill.fill;
  options.reuse_counts_as_created = fill.includeExisting;
  if (fill.accept) {
    // The callback refers to the caller's fill, so it must not be kept beyond this call.
    options.accept_region = [&fill, weak = state_](std::span<const EntityId> ids) {
      std::vector<Edge> edges;
      edges.reserve(ids.size());
      for (EntityId id : ids) edges.emplace_back(weak, id);
      return fill.accept(edges);
    };
  }

  detail::EdgeData style;
  style.SetMaterial(materialId);
  auto inserted = detail::SplitFacesAtNewEdges(state, context_, start, end, style, options);
  if (!inserted) return std::unexpected(inserted.error());

  EdgeInsertionResult result;
  result.edges.reserve(inserted->edges.size());
  for (EntityId id : inserted->edges) result.edges.emplace_back(state_, id);
  result.madeFaces = inserted->faces_added;
  // Vertices are appended while the two flags below are overwritten, so a log reused across calls
  // gathers the vertices of all of them.
  for (EntityId id : inserted->split_vertices) log.vertices.emplace_back(state_, id);
  log.startsNew = inserted->first_created;
  log.endsNew = inserted->last_created;
  return result;
}

std::expected<EdgeInsertionResult, ModelError> Entities::AddEdge(
    ModelOperation& operation, const cgmath::Point3<double>& start,
    const cgmath::Point3<double>& end, std::optional<Material> material, const FaceFill& fill) {
  CrossingLog log;
  std::expected<EdgeInsertionResult, ModelError> result =
      InsertEdgeKeepingCurves(operation, start, end, std::move(material), fill, log);
  if (!result) return result;
  // The set drops repeated vertices.
  std::set<EntityId> vertices;
  for (const Vertex& vertex : log.vertices) vertices.insert(vertex.Id());
  // If the model is gone by now, the result is returned with no curve split.
  const std::shared_ptr<detail::ModelState> state = state_.lock();
  if (!state) return result;
  detail::MutationWriter writer(*state);
  detail::SplitCurvesAtCrossings(writer, *state, context_, vertices);
  writer.Commit();
  return result;
}

std::expected<std::vector<Face>, ModelError> Entities::FindFaces(ModelOperation& operation,
                                                                const Edge& edge) {
  const std::shared_ptr<detail::ModelState> state = state_.lock();
  if (!state || !edge.IsValid() || !detail::SameModel(edge.State(), state_) || !Contains(edge)) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "the edge must belong to this context"));
  }
  // Must be read before the insertion: with face A before and faces A and B after, only B is
  // returned.
  const std::vector<Face> before = edge.Faces();
  FaceFill fill;
  fill.fill = true;
  // The segment runs over an edge that already exists, so its reuse has to count as creation.
  fill.includeExisting = true;
  auto inserted =
      AddEdge(operation, edge.Start().Position(), edge.End().Position(), std::nullopt, fill);
  if (!inserted) return std::unexpected(inserted.error());
  std::vector<Face> made;
  // The insertion may have replaced the edge; a dead handle gives an empty list, not an error.
  if (!edge.IsValid()) return made;
  for (const Face& face : edge.Faces()) {
    if (std::find(before.begin(), before.end(), face) == before.end()) made.push_back(face);
  }
  return made;
}

}  // namespace model
