// The section plane bodies: toggle the active state, reverse, change the symbol; each one
// named model operation.
#pragma once

#include <expected>
#include <string>

#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// "Deactivate section plane" for an active plane, else "Activate section plane".
[[nodiscard]] std::expected<void, document::DocumentError> ApplySectionPlaneActive(model::Model& model,
                                                                                  const model::SectionPlane& plane);
/// "Reverse section plane".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyReverseSectionPlane(model::Model& model,
                                                                                   const model::SectionPlane& plane);
/// "Change section symbol".
[[nodiscard]] std::expected<void, document::DocumentError> ApplySectionSymbol(model::Model& model,
                                                                             const model::SectionPlane& plane,
                                                                             const std::string& symbol);
/// The plane when the handle is valid and the model's entity of its id equals it, else
/// "Invalid section plane" (code 5).
[[nodiscard]] std::expected<model::SectionPlane, document::DocumentError> ResolveSectionPlane(
    const model::Model& model, const model::DrawingElement& handle);

}  // namespace application
