// Writer-side edits of containers and plugin data: a container's transformation and name,
// plugin data of containers, definitions and materials, and the shared plugin-data maps of
// faces and edges. The public edits check the handle and the open operation, then call
// these with the operation's serial.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Affine3.h"
#include "model/ModelError.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ModelState;

/// Refuses a transform that fails IsValidTransformation (code 2, tested first) and a
/// container that is erased or has no live owner context (code 0). An equal transform
/// writes nothing; otherwise marks the owner context with categories 10. `container` must
/// name a group or component instance.
[[nodiscard]] std::expected<void, ModelError> SetContainerTransformation(
    ModelState& state, EntityId container, std::uint64_t serial,
    const cgmath::Affine3<double>& transformation);

/// As SetContainerTransformation for the name; marks the owner context with category 32.
[[nodiscard]] std::expected<void, ModelError> SetContainerName(ModelState& state,
                                                               EntityId container,
                                                               std::uint64_t serial,
                                                               std::string name);

/// Sets (`data` given) or erases one plugin's data on a live group, component instance,
/// component definition or material. Marks category 32 on the container's owner context, or
/// on context 0 for definitions and materials, when something changed.
[[nodiscard]] std::expected<void, ModelError> SetEntityPluginData(ModelState& state,
                                                                  EntityId id,
                                                                  std::uint64_t serial,
                                                                  std::string_view pluginId,
                                                                  std::optional<std::string> data);

/// Sets or erases one plugin's data on a live face or edge. The record gets a new map (or
/// none once empty); records that shared the old map keep it. Marks category 32 on the
/// element's owner context when it has one.
[[nodiscard]] std::expected<void, ModelError> SetElementPluginData(ModelState& state,
                                                                   EntityId id,
                                                                   std::uint64_t serial,
                                                                   std::string_view pluginId,
                                                                   std::optional<std::string> data);

/// The value stored under `pluginId`, a copy; none without a map or without the key.
[[nodiscard]] std::optional<std::string> FindSharedPluginData(const SharedPluginData& data,
                                                              std::string_view pluginId);

}  // namespace model::detail
