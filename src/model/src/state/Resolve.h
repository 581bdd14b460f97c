// Resolution of entity ids through a per-thread cache of the last model state used.
#pragma once

#include <memory>

#include "model/Id.h"
#include "model/src/state/EntityRecordRef.h"

namespace model::detail {

class ModelState;

/// Same shared control block (both empty counts as the same).
inline bool SameModel(const std::weak_ptr<ModelState>& a, const std::weak_ptr<ModelState>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

/// The model state behind `model`, or null when it is gone. Takes no strong reference on
/// the fast path (the thread's cached model); the pointer is valid only while nothing
/// destroys the model.
ModelState* ResolveState(const std::weak_ptr<ModelState>& model);

/// The id's record, or null when the model is gone, the id is invalid or beyond the table,
/// its page is missing, or the record is deleted (unless `includeDeleted`).
RecordPtr ResolveRecord(const std::weak_ptr<ModelState>& model, EntityId id, bool includeDeleted);

}  // namespace model::detail
