// Publishing a planned push/pull of one face, and the one-shot Face::Extrude.
#include "model/src/pushpull/FaceExtrusionPublish.h"

#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/extrusion/TopologyPublication.h"
#include "model/src/pushpull/FaceExtrusionPlan.h"
#include "model/src/state/ModelState.h"

namespace model {

namespace {

// Writes a finished single-face plan into the model, or plans and writes in one call.
// PublishExtrusion locks the model for the operation, refuses a plan that doesn't fit the face or
// the model's present state, turns the plan's flags into publication options and hands the planned
// and retired faces to PublishTopology. Face::Extrude checks the operation, plans, and then goes
// through PublishExtrusion, which takes the lock again.
constexpr std::string_view kNoActiveOperation = "extrusion requires the active operation for this model";

}  // namespace

std::expected<ExtrusionResult, ModelError> PublishExtrusion(
    const Face& face, ModelOperation& operation,
    const std::shared_ptr<const detail::ExtrudePlanData>& plan) {
  std::expected<std::shared_ptr<detail::ModelState>, ModelError> state =
      detail::LockEntityForEdit(face.State(), operation, kNoActiveOperation);
  if (!state) return std::unexpected(std::move(state.error()));
  // The null test has to come first, as the tests after it read the plan.
  if (!plan || plan->faceId != face.Id() || !detail::IsCurrent(plan->stamp, **state) || !face.IsValid()) {
    return std::unexpected(detail::OperationError("extrusion plan is expired, foreign or stale"));
  }
  const detail::ExtrusionPlan& planned = plan->plan;
  // A plan that retires no face changes nothing: the caller gets its own face back, unmerged, and
  // nothing is published.
  if (planned.retiredFaces.empty()) return ExtrusionResult{face, false};

  detail::TopologyPublishOptions options;
  options.requireClosedShell = planned.cutsShell;
  options.allowTeeJunctions = planned.keepTeeJunctions || planned.hasPartitions;
  options.teeJunctionSegments = planned.holeEdges;
  options.vertexTolerance = cgmath::kDistanceTolerance;
  options.nonmanifoldMessage = "extrusion would create a nonmanifold boundary";
  options.connectivityMessage = "extrusion publication would break closed oriented connectivity";
  return detail::GuardLookups("extrusion publication", [&]() -> std::expected<ExtrusionResult, ModelError> {
    const std::expected<std::vector<EntityId>, ModelError> created = detail::PublishTopology(
        *state, planned.context, planned.plannedFaces, planned.retiredFaces, options, operation.Serial());
    if (!created) return std::unexpected(created.error());
    ExtrusionResult result;
    // `created` is read at the cap's position among the planned faces. Without a cap the result
    // keeps its default face.
    if (planned.capIndex) result.face = Face(face.State(), created->at(*planned.capIndex));
    result.capMerged = planned.capMerged;
    return result;
  });
}

std::expected<ExtrusionResult, ModelError> Face::Extrude(ModelOperation& op, double distance,
                                                         const cgmath::Affine3<double>& toWorld) const {
  // Asked before planning, so an operation that can't edit this model is refused without any
  // planning work.
  if (auto state = detail::LockEntityForEdit(State(), op, kNoActiveOperation); !state) {
    return std::unexpected(std::move(state.error()));
  }
  const auto plan = PrepareAndPlanExtrusion(*this, distance, toWorld);
  if (!plan) return std::unexpected(plan.error());
  return PublishExtrusion(*this, op, *plan);
}

}  // namespace model
