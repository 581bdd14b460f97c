// The error of instance paths, occurrence traversal and ray casting.
#pragma once

#include <optional>
#include <string>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

/// Code 0 with `message`; `element`, when given, is the only id of the first list.
[[nodiscard]] ModelError MakePathError(std::string message,
                                       std::optional<EntityId> element = std::nullopt);

}  // namespace model::detail
