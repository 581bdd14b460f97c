// The model units change: the validator and the body of the Model Settings' units request.
#pragma once

#include <expected>

#include "document/DocumentError.h"
#include "model/Model.h"
#include "model/UnitSettings.h"

namespace application {

/// "Invalid unit settings" for settings that are not valid; false when they equal the model's.
[[nodiscard]] std::expected<bool, document::DocumentError> CheckUnitSettings(const model::Model& model,
                                                                             const model::UnitSettings& wanted);

/// Sets the unit settings in one operation named "Change model units".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyUnitSettings(model::Model& model,
                                                                            const model::UnitSettings& wanted);

}  // namespace application
