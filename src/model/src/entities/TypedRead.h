// The checked read behind the typed handle accessors: resolve the id (deleted records
// excluded), require the handle's kind and payload alternative, hand out the payload.
#pragma once

#include <variant>

#include "model/Entity.h"
#include "model/src/state/Check.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/Resolve.h"

namespace model::detail {

/// The payload of a live record of `kind` holding alternative `Payload`; anything else is
/// a programming error that stops the process ("entity {} does not resolve as its
/// requested type"). The reference is valid until the model next changes.
template <typename Payload>
const Payload& ReadPayload(const std::weak_ptr<ModelState>& state, EntityId id, EntityKind kind) {
  const EntityRecord* record = ResolveRecord(state, id, false);
  const Payload* payload = record != nullptr && record->kind == kind
                               ? std::get_if<Payload>(&record->payload)
                               : nullptr;
  CheckEntityResolves(payload != nullptr, id);
  return *payload;
}

/// ReadPayload for the handle's own kind.
template <typename Payload>
const Payload& ReadPayload(const Entity& handle) {
  return ReadPayload<Payload>(handle.State(), handle.Id(), handle.Kind());
}

}  // namespace model::detail
