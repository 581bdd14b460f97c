// The sweep's entry points: plan, then publish inside the open operation or hand back the polygons.
#include "model/Sweep.h"

#include <memory>
#include <utility>

#include "model/Occurrences.h"
#include "model/src/extrusion/TopologyPublication.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"
#include "model/src/sweep/SweepPlan.h"
#include "model/src/sweep/SweepSurface.h"

namespace model {

namespace {

// Both entry points build the same plan from the profile and the path. SweepFace publishes the
// planned faces into the profile's model under the caller's open operation, while SweepAlongPath
// hands their loops back and publishes nothing. SweepFace checks the operation, the plan and the
// faces to be replaced in that order, and the first failure returns before PublishTopology is
// called.
constexpr std::string_view kNonmanifoldMessage = "The sweep would create a nonmanifold boundary.";
constexpr std::string_view kConnectivityMessage = "The sweep would break closed oriented connectivity.";

detail::TopologyPublishOptions PublishOptions(const detail::SweepPlan& plan) {
  detail::TopologyPublishOptions options;
  options.requireClosedShell = false;
  // Tee junctions are let through only when the plan integrates a path sheet, whereas an open
  // shell is accepted for every plan.
  options.allowTeeJunctions = plan.integratesPathSheet;
  options.vertexTolerance = detail::kSweepPointTolerance;
  options.nonmanifoldMessage = kNonmanifoldMessage;
  options.connectivityMessage = kConnectivityMessage;
  return options;
}

// The profile's model, when `operation` is that model's open operation.
std::shared_ptr<detail::ModelState> ActiveState(const Face& profile, const ModelOperation& operation) {
  // Locking keeps the model alive for as long as the caller holds the result. Null stands for a
  // model that has gone, an operation of another model, or a serial that is not the active one.
  std::shared_ptr<detail::ModelState> state = profile.State().lock();
  if (!state || !detail::SameModel(profile.State(), operation.State()) ||
      !state->IsOperationActive(operation.Serial())) {
    return nullptr;
  }
  return state;
}

}  // namespace

std::expected<void, ModelError> SweepFace(const Face& profile, ModelOperation& operation,
                                          std::span<const cgmath::Point3<double>> path) {
  const std::shared_ptr<detail::ModelState> state = ActiveState(profile, operation);
  if (!state) return std::unexpected(detail::OperationError("Sweep requires the active model operation."));
  auto plan = detail::PlanSweep(profile, state, path);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The boundaries read here are dropped: the loop only proves that each face about to be replaced
  // can be read, so an unreadable one ends the sweep with its own error before publication.
  for (EntityId face : plan->replacedFaces) {
    auto readable = FaceBoundary(Face(profile.State(), face), cgmath::Affine3<double>::Identity());
    if (!readable) return std::unexpected(std::move(readable.error()));
  }
  const std::uint64_t context = state->FindOwnerContext(profile.Id()).value_or(0);
  auto published = detail::PublishTopology(state, context, plan->faces, plan->replacedFaces,
                                           PublishOptions(*plan), operation.Serial());
  if (!published) return std::unexpected(std::move(published.error()));
  return {};
}

std::expected<std::vector<SweepPolygonSet>, ModelError> SweepAlongPath(
    const Face& profile, std::span<const cgmath::Point3<double>> path) {
  auto plan = detail::PlanSweep(profile, profile.State().lock(), path);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::vector<SweepPolygonSet> polygons;
  polygons.reserve(plan->faces.size());
  // The loops are moved out because the plan is local and not used again; the result has one
  // polygon set per planned face, in the plan's order.
  for (detail::TopologyPolygon& face : plan->faces) polygons.push_back(std::move(face.loops));
  return polygons;
}

}  // namespace model
