// Typed record access for handle accessors and edits: the resolution check of reads and the
// record look-ups that edits make before they write.
#pragma once

#include <memory>
#include <variant>

#include "model/Entity.h"
#include "model/src/state/Check.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model::detail {

/// The record of a live entity of `kind` in `state`, or null.
inline ConstRecordPtr LiveRecordOfKind(const ModelState& state, EntityId id, EntityKind kind) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted() || record->Kind() != kind) return nullptr;
  return record;
}

/// The payload of a live entity of `kind` holding `Payload` in `state`, or null.
template <typename Payload>
const Payload* LivePayload(const ModelState& state, EntityId id, EntityKind kind) {
  ConstRecordPtr record = LiveRecordOfKind(state, id, kind);
  return record != nullptr ? record->If<Payload>() : nullptr;
}

/// ReadPayload in a state already resolved: the payload of a live entity of `kind` holding
/// `Payload`, else stops.
template <typename Payload>
const Payload& ReadPayload(const ModelState& state, EntityId id, EntityKind kind) {
  return RequirePayload<Payload>(RequireRecord(state.entity_table.Find(id), id, kind), id);
}

/// The owner context of `id` when it has one that is still alive.
inline std::optional<std::uint64_t> LiveOwnerContext(const ModelState& state, EntityId id) {
  const std::optional<std::uint64_t> owner = state.FindOwnerContext(id);
  if (!owner || *owner >= state.contexts.size() || !state.contexts[*owner].alive) {
    return std::nullopt;
  }
  return owner;
}

/// Records `categories` for the owner context of `id`, when it has one.
inline void MarkOwnerChanged(ModelState& state, std::uint64_t serial, EntityId id,
                             ChangeCategories categories) {
  if (const std::optional<std::uint64_t> owner = state.FindOwnerContext(id)) {
    state.MarkChanged(serial, *owner, categories);
  }
}

/// Every component finite and within 0 to 1 (negative zero counts as 0).
inline bool IsNormalizedColor(const Color& color) {
  for (const float c : {color.r, color.g, color.b, color.a}) {
    if (!(c >= 0.0f && c <= 1.0f)) return false;  // NaN fails both comparisons
  }
  return true;
}

/// Copy of a plugin-data map into the public map type.
inline std::map<std::string, std::string> CopyPluginData(const PluginDataMap& data) {
  return {data.begin(), data.end()};
}

/// The value under exactly `pluginId`.
inline std::optional<std::string> FindPluginData(const PluginDataMap& data,
                                                 std::string_view pluginId) {
  const auto it = data.find(pluginId);
  if (it == data.end()) return std::nullopt;
  return it->second;
}

}  // namespace model::detail
