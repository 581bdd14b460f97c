// Applying a bevel plan: the operation and the plan checked, then the plan's faces published
// in place of the faces it replaces; and the read of a plan's preview loops.
#include <memory>

#include "model/Bevel.h"
#include "model/src/bevel/BevelPublication.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/state/ModelState.h"

namespace model {

namespace {

using detail::ModelState;

bool IsCurrentFor(const detail::BevelPlanData& plan, const ModelState& state, std::uint64_t context) {
  return plan.stamp.context == context && context < state.ContextCount() && state.contexts[context].alive &&
         detail::IsCurrent(plan.stamp, state);
}

}  // namespace

std::expected<void, ModelError> ApplyBevel(const Entities& context, ModelOperation& operation,
                                           const std::shared_ptr<const detail::BevelPlanData>& plan) {
  const std::shared_ptr<ModelState> state = context.State().lock();
  if (state == nullptr || operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(detail::OperationError("Bevel requires the active model operation."));
  }
  if (plan == nullptr || !IsCurrentFor(*plan, *state, context.Context())) {
    return std::unexpected(detail::OperationError("bevel plan is expired, foreign or stale"));
  }

  return detail::PublishBevelPlan(*state, context.Context(), *plan, operation.Serial());
}

std::vector<std::vector<cgmath::Point3<double>>> BevelPreviewLoops(const detail::BevelPlanData& plan) {
  return {plan.previewLoops.begin(), plan.previewLoops.end()};
}

}  // namespace model
