// The checked read behind the typed handle accessors: resolve the id (deleted records
// excluded), require the handle's kind and payload alternative, hand out the record or the
// payload. Anything else is a programming error that stops the process ("entity {} does not
// resolve as its requested type").
#pragma once

#include <memory>
#include <variant>

#include "model/Entity.h"
#include "model/src/state/Check.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/Resolve.h"

namespace model::detail {

/// `record` when it is live and of `kind`, else stops. `record` may be null.
inline ConstRecordRef RequireRecord(ConstRecordPtr record, EntityId id, EntityKind kind) {
  CheckEntityResolves(record != nullptr && !record->IsDeleted() && record->Kind() == kind, id);
  return *record;
}

/// The payload of `record` as alternative `Payload`, else stops.
template <typename Payload, typename Record>
requires std::is_same_v<Record, ConstRecordRef> || std::is_same_v<Record, RecordRef>
auto& RequirePayload(Record record, EntityId id) {
  auto* payload = record.template If<Payload>();
  CheckEntityResolves(payload != nullptr, id);
  return *payload;
}

/// The live record of `kind` behind `id`. The reference is valid until the model next changes.
inline ConstRecordRef ReadRecord(const std::weak_ptr<ModelState>& state, EntityId id, EntityKind kind) {
  return RequireRecord(ResolveRecord(state, id, false), id, kind);
}

/// The payload of a live record of `kind` holding alternative `Payload`.
template <typename Payload>
const Payload& ReadPayload(const std::weak_ptr<ModelState>& state, EntityId id, EntityKind kind) {
  return RequirePayload<Payload>(ReadRecord(state, id, kind), id);
}

/// ReadPayload for the handle's own kind.
template <typename Payload>
const Payload& ReadPayload(const Entity& handle) {
  return ReadPayload<Payload>(handle.State(), handle.Id(), handle.Kind());
}

}  // namespace model::detail
