// Preparing a bevel: the context, edges and reference faces checked, the plan made and
// stamped; and bevelling in one call.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/Bevel.h"
#include "model/src/bevel/BevelPlanner.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {

namespace {

using detail::ModelState;

// The selection the planner gets: edge ids without repeats, each with its reference face.
struct BevelSelection {
  // Parallel lists: entry i of one belongs to entry i of the other. The reference list stays empty
  // unless the profile is Bevel.
  std::vector<EntityId> edges;
  std::vector<EntityId> referenceFaces;
};

// An id means something only within its own model, so the models are compared before the id is
// looked up.
bool BelongsTo(const ModelState& state, const Entities& context, const Entity& handle,
               EntityKind kind) {
  return detail::SameModel(handle.State(), context.State()) &&
         detail::LiveRecordOfKind(state, handle.Id(), kind) != nullptr;
}

std::expected<BevelSelection, ModelError> SelectEdges(const ModelState& state, const Entities& context,
                                                      std::span<const Edge> edges,
                                                      const BevelOptions& options,
                                                      std::span<const Face> referenceFaces) {
  // For the other profiles any reference faces passed in are ignored, neither checked nor counted.
  const bool withReferences = options.profile == BevelProfile::Bevel;
  // Compares the lists as the caller gave them, before repeats are dropped, because faces are
  // matched to edges by position.
  if (withReferences && referenceFaces.size() != edges.size()) {
    return std::unexpected(MakeModelError("Bevel needs a reference face for each edge."));
  }
  BevelSelection selection;
  std::set<EntityId> seen;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& edge = edges[i];
    if (!BelongsTo(state, context, edge, EntityKind::Edge) ||
        state.FindOwnerContext(edge.Id()) != context.Context()) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "edge does not belong to this drawing context", {edge.Id()},
                                        {context.Context()}));
    }
    if (withReferences) {
      const Face& face = referenceFaces[i];
      // This only establishes that the face is live and in the same model. Whether it borders its
      // edge is decided later, in ComputeSetbacks.
      detail::ConstRecordPtr record = state.entity_table.Find(face.Id());
      if (!detail::SameModel(face.State(), context.State()) || record == nullptr || record->IsDeleted()) {
        return std::unexpected(ModelError(ModelError::kInvalidEntity, "bevel reference face is invalid"));
      }
    }
    // A repeated edge is still checked in full and then skipped with its face, so the first
    // reference wins. Edges e1, e2, e1 with faces f1, f2, f3 become e1, e2 with f1, f2.
    if (!seen.insert(edge.Id()).second) continue;
    selection.edges.push_back(edge.Id());
    if (withReferences) selection.referenceFaces.push_back(referenceFaces[i].Id());
  }
  return selection;
}

}  // namespace

std::expected<std::shared_ptr<const detail::BevelPlanData>, ModelError> PrepareBevel(
    const Entities& context, std::span<const Edge> edges, const BevelOptions& options,
    const cgmath::Affine3<double>& measurement, std::span<const Face> referenceFaces) {
  // Holding the model through a shared pointer keeps it alive until planning ends. The tests below
  // run in order: model present, index in range, and only then the context's own flag.
  const std::shared_ptr<ModelState> state = context.State().lock();
  if (state == nullptr || context.Context() >= state->ContextCount() ||
      !state->contexts[context.Context()].alive) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {context.Context()}));
  }
  auto selection = SelectEdges(*state, context, edges, options, referenceFaces);
  if (!selection) return std::unexpected(std::move(selection.error()));

  // The planning state exists only inside this call, so its working storage is released before the
  // plan is stamped and shared.
  std::expected<detail::BevelPlanData, ModelError> plan = [&] {
    detail::BevelPlanningState planning;
    planning.model = state;
    planning.contextIndex = context.Context();
    planning.measurement = measurement;
    planning.options = options;
    return detail::PlanBevel(planning, selection->edges, selection->referenceFaces);
  }();
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Replaces the planner's stamp, which names only the context, with the full one. This must
  // happen before the plan becomes const below.
  plan->stamp = detail::StampPlan(state, context.Context());
  return std::make_shared<const detail::BevelPlanData>(std::move(*plan));
}

std::expected<void, ModelError> BevelEdges(const Entities& context, ModelOperation& operation,
                                           std::span<const Edge> edges, const BevelOptions& options,
                                           const cgmath::Affine3<double>& measurement,
                                           std::span<const Face> referenceFaces) {
  // Planning finishes before the operation is passed on, so a refused bevel returns without having
  // used it.
  auto plan = PrepareBevel(context, edges, options, measurement, referenceFaces);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return ApplyBevel(context, operation, *plan);
}

}  // namespace model
