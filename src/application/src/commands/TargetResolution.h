// Resolving an entity handle that a request carries against the document's model.
#pragma once

#include <optional>

#include "model/Entity.h"
#include "model/Model.h"

namespace application::detail {

/// The live entity the handle names in `model`: valid, found by id and the same entity.
[[nodiscard]] inline std::optional<model::Entity> ResolveTarget(const model::Model& model,
                                                                const model::Entity& handle) {
  if (!handle.IsValid()) return std::nullopt;
  std::optional<model::Entity> found = model.FindEntity(handle.Id());
  if (!found || !(*found == handle)) return std::nullopt;
  return found;
}

}  // namespace application::detail
