// Stamps of push/pull preparations and plans.
#include "model/src/extrusion/ExtrusionRecords.h"

#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// A context whose index record was never made still has a fresh record's generation.
std::uint64_t TopologyGeneration(const ModelState& state, std::uint64_t context) {
  const std::vector<ContextIndex>& indexes = state.context_indexes.indexes;
  // The bounds test comes first because `context` indexes the vector directly. Both stamping and
  // checking come through here, so a context without a record compares equal to itself later.
  return context < indexes.size() ? indexes[context].generation : ContextIndex{}.generation;
}

}  // namespace

// Dereferences `state`, so it must not be null. The stamp keeps only a weak reference and does not
// prolong the model's life.
PlanStamp StampPlan(const std::shared_ptr<ModelState>& state, std::uint64_t context) {
  return PlanStamp{state,
                   state->model_id,
                   state->revision,
                   state->replay_generation,
                   context,
                   TopologyGeneration(*state, context)};
}

PreparationStamp StampPreparation(const std::shared_ptr<ModelState>& state,
                                  std::uint64_t context) {
  return PreparationStamp{StampPlan(state, context), state->context_indexes.instance_generation};
}

bool IsCurrent(const PlanStamp& stamp, const ModelState& state) {
  // An expired reference locks to null, which never equals `&state`, so a stamp of a destroyed
  // model fails even if a new state reuses its address.
  const std::shared_ptr<ModelState> model = stamp.model.lock();
  return model.get() == &state && stamp.modelId == state.model_id &&
         stamp.revision == state.revision && stamp.replayGeneration == state.replay_generation &&
         stamp.topologyGeneration == TopologyGeneration(state, stamp.context);
}

bool IsCurrent(const PreparationStamp& stamp, const ModelState& state) {
  // The instance generation is one per model, not per context, so a preparation can be stale while
  // its plan stamp is still current.
  return IsCurrent(stamp.plan, state) &&
         stamp.instanceGeneration == state.context_indexes.instance_generation;
}

}  // namespace model::detail
