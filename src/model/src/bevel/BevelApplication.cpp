// Applying a bevel plan: the plan's faces published in place of the faces it replaces, then
// the new edges along the plan's soft segments made soft and smooth, in one writer.
#include <algorithm>
#include <memory>
#include <vector>

#include "model/Bevel.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/extrusion/TopologyPublication.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {

namespace {

using detail::ModelState;

constexpr std::string_view kInvalidFaceMessage =
    "Bevel would create an invalid face; try a smaller distance.";

bool IsCurrentFor(const detail::BevelPlanData& plan, const ModelState& state, std::uint64_t context) {
  return plan.stamp.context == context && context < state.ContextCount() &&
         state.contexts[context].alive && detail::IsCurrent(plan.stamp, state);
}

// New edges lying along a soft segment become soft and smooth, with no other attributes.
void SoftenNewEdges(detail::MutationWriter& writer, std::uint64_t context, EntityId firstNew,
                    const detail::SegmentSet& softSegments) {
  ModelState& state = writer.State();
  const detail::IdList& edges = state.contexts[context].edges;
  const std::vector<EntityId> created(edges.LowerBound(firstNew), edges.end());
  for (EntityId id : created) {
    const detail::EdgeData* edge = detail::LivePayload<detail::EdgeData>(state, id, EntityKind::Edge);
    if (edge == nullptr) continue;
    const auto* start = detail::LivePayload<detail::VertexData>(state, edge->start, EntityKind::Vertex);
    const auto* end = detail::LivePayload<detail::VertexData>(state, edge->end, EntityKind::Vertex);
    if (start == nullptr || end == nullptr ||
        !softSegments.contains(detail::CanonicalSegment(start->position, end->position))) {
      continue;
    }
    detail::EdgeData& soft = std::get<detail::EdgeData>(writer.Modify(id).payload);
    soft.soft = true;
    soft.smooth = true;
    soft.hidden = false;
    soft.material.reset();
    soft.layer.reset();
    soft.plugin_data.reset();
  }
}

}  // namespace

std::expected<void, ModelError> ApplyBevel(const Entities& context, ModelOperation& operation,
                                           const std::shared_ptr<const detail::BevelPlanData>& plan) {
  const std::shared_ptr<ModelState> state = context.State().lock();
  if (state == nullptr || operation.State().lock() != state ||
      !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(detail::OperationError("Bevel requires the active model operation."));
  }
  if (plan == nullptr || !IsCurrentFor(*plan, *state, context.Context())) {
    return std::unexpected(detail::OperationError("bevel plan is expired, foreign or stale"));
  }

  detail::MutationWriter writer(*state);
  const EntityId firstNew(state->EntityCount());
  detail::TopologyPublishOptions options;
  options.nonmanifoldMessage = kInvalidFaceMessage;
  options.connectivityMessage = kInvalidFaceMessage;
  auto published = detail::PublishTopology(state, context.Context(), plan->faces, plan->replacedFaces,
                                           options, operation.Serial());
  if (!published) return std::unexpected(std::move(published.error()));
  SoftenNewEdges(writer, context.Context(), firstNew, plan->softSegments);
  writer.Commit();
  return {};
}

}  // namespace model
