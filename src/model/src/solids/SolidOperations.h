// What every solid tool does around the boolean evaluation: the operation check, the
// refusals, and the new group that receives a result.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/src/solids/BooleanEvaluation.h"

namespace model::detail {

class ModelState;

/// The locked model state when `operation` is the open operation of the context's model
/// (else code 4) and the context is live (else code 0 with the context's index).
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> CheckSolidOperation(
    const Entities& context, const ModelOperation& operation);

/// Code 1 with the element's solid diagnostics (or the generic sentence) and its id.
[[nodiscard]] ModelError NotASolidError(const DrawingElement& element);

/// Code 1 with `message` and `ids` as the entities.
[[nodiscard]] ModelError SolidGeometryError(std::string message, std::vector<EntityId> ids = {});

/// The definition context and placement of a valid group or component instance.
struct OperandPlacement {
  Entities context;
  cgmath::Affine3<double> placement;
};
[[nodiscard]] std::optional<OperandPlacement> OperandContext(const DrawingElement& solid);

/// A new group in `context` holding the boolean of one or two solids (slot order as given),
/// or none when the result is empty (the group then is rolled back). The solids stay.
[[nodiscard]] std::expected<std::optional<Group>, ModelError> CombineIntoNewGroup(
    const Entities& context, ModelOperation& operation, std::span<const DrawingElement> solids,
    SolidBooleanMode mode);

/// How many of the union's next merges refuse to erase their accumulator, as an erasure
/// that fails would: 0; tests raise it to reach a merge that is undone.
[[nodiscard]] std::size_t& UnionErasureRefusals();

}  // namespace model::detail
