// Typed handles of a drawing element, beside TryAsComponentInstance in Entity.h.
#pragma once

#include <optional>

#include "model/Entity.h"

namespace model {

/// The element as a typed handle (same state and id) when it resolves and has that kind;
/// empty otherwise.
[[nodiscard]] std::optional<Text> TryAsText(const DrawingElement& element);
[[nodiscard]] std::optional<LinearDimension> TryAsLinearDimension(const DrawingElement& element);
[[nodiscard]] std::optional<SectionPlane> TryAsSectionPlane(const DrawingElement& element);
[[nodiscard]] std::optional<Face> TryAsFace(const DrawingElement& element);
[[nodiscard]] std::optional<Group> TryAsGroup(const DrawingElement& element);

}  // namespace model
