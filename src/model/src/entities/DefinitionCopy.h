// Private copies of a component definition for some of its instances.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "model/Id.h"

namespace model::detail {

class ModelState;

/// The first name "{base}#{n}", n = 2, 3, …, that `taken` lacks. The base is `name` without
/// a final '#' and the digits after it ("Chair#007" → "Chair"); a name without such a suffix
/// is its own base ("Chair#" → "Chair##2", "" → "#2"). Names compare byte by byte.
[[nodiscard]] std::string UniqueDefinitionName(std::string_view name,
                                               const std::set<std::string, std::less<>>& taken);

/// Gives `instances` (groups or component instances of `definition`) a new definition whose
/// context is a copy of `definition`'s context; every other instance keeps `definition`.
/// With `rename` the copy is named by UniqueDefinitionName over the model's definition
/// names, else it keeps the name. Writes through one writer inside the open operation
/// `serial` and marks the instances' contexts (containers, transforms) and the new context
/// (geometry, transforms) changed. A `definition` that is not a live definition, or an
/// instance that is not a live container, is a programming error (checked).
void CopyDefinitionForInstances(ModelState& state, std::uint64_t serial, EntityId definition,
                                std::span<const EntityId> instances, bool rename);

}  // namespace model::detail
