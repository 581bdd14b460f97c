// The solid operations on the selected solid groups and component instances: availability,
// the problem sentence, the body and its errors.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "tools/ToolId.h"

namespace application {

enum class SolidOperation : std::uint32_t { Union = 0, Subtract = 1, Intersect = 2, Trim = 3, Split = 4, OuterShell = 5 };

/// "Union", "Subtract", "Intersect", "Trim", "Split", "Outer Shell"; empty above 5.
[[nodiscard]] std::string SolidOperationLabel(std::uint32_t operation);

/// The interactive tool of an operation: 29 + the operation for 1 to 5, 29 for the rest.
[[nodiscard]] tools::ToolId SolidToolFor(std::uint32_t operation);

/// The selection test, an operation up to 5, a count that fits it and only groups and
/// component instances.
[[nodiscard]] std::expected<bool, document::DocumentError> CanCombineSolids(const document::EditContext& edit,
                                                                           std::uint32_t operation);

/// The first selected element's reason for not being a solid, as a sentence; cached on the
/// model id, its revision and the selected ids.
[[nodiscard]] std::optional<std::string> DescribeSolidProblem(const model::Model& model,
                                                              const document::EditContext& edit);

/// Code 5 "Could not <label>: " and the model's message.
[[nodiscard]] document::DocumentError SolidOperationError(std::uint32_t operation, const model::ModelError& error);

/// One step named after the operation; the resulting groups become the selection.
[[nodiscard]] std::expected<void, document::DocumentError> CombineSelectedSolids(
    model::Model& model, document::EditContext& edit, const std::vector<model::DrawingElement>& selected,
    std::uint32_t operation);

}  // namespace application
