// An unnamed operation for passes that write a model outside any model operation (the
// builder's face passes).
#pragma once

#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

/// While the pass runs, the model holds an unnamed operation with serial 0 so that writer
/// commits have somewhere to go; it must never outlive the pass, whatever way the pass ends,
/// or every later operation would be refused as nested.
class TemporaryOperation {
 public:
  explicit TemporaryOperation(ModelState& state) : state_(state) {
    state_.history->active.emplace();
  }
  ~TemporaryOperation() {
    History& history = *state_.history;
    if (history.active) state_.ReleaseDeletedPayloads(history.active->changes);
    history.active.reset();
    state_.SizeDerivedRecords();
    for (DerivedContextRecord& record : state_.derived_records) {
      record.stale = true;
      record.geometry_stale = true;
    }
  }
  TemporaryOperation(const TemporaryOperation&) = delete;
  TemporaryOperation& operator=(const TemporaryOperation&) = delete;

 private:
  ModelState& state_;
};

}  // namespace model::detail
