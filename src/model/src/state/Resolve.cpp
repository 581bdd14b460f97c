// The per-thread resolution cache.
#include "model/src/state/Resolve.h"

#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

// Holds a weak reference only: the control block stays alive while cached, so its address
// cannot be reused by another model.
struct ResolutionCache {
  std::weak_ptr<ModelState> model;
  ModelState* raw = nullptr;
};

thread_local ResolutionCache tCache;

}  // namespace

ModelState* ResolveState(const std::weak_ptr<ModelState>& model) {
  ResolutionCache& cache = tCache;
  if (SameModel(model, cache.model)) {
    if (model.expired()) return nullptr;
    return cache.raw;
  }
  const std::shared_ptr<ModelState> locked = model.lock();
  if (!locked) return nullptr;
  cache.model = model;
  cache.raw = locked.get();
  return cache.raw;
}

RecordPtr ResolveRecord(const std::weak_ptr<ModelState>& model, EntityId id, bool includeDeleted) {
  ModelState* state = ResolveState(model);
  if (state == nullptr) return nullptr;
  RecordPtr record = state->entity_table.Find(id);
  if (record == nullptr || (!includeDeleted && record->IsDeleted())) return nullptr;
  return record;
}

}  // namespace model::detail
