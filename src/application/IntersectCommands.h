// Intersect Faces: the scopes, the availability and the body that gathers face occurrences
// and splits the edit context's faces along the crossings.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// What the selection's faces are intersected with; any other value acts as Context.
enum class IntersectScope : std::uint32_t { Model = 0, Selection = 1, Context = 2 };

[[nodiscard]] IntersectScope IntersectScopeFrom(std::uint32_t scope);

/// The selection test, then true when a face, group or component instance is selected.
[[nodiscard]] std::expected<bool, document::DocumentError> CanIntersectFaces(const document::EditContext& edit);

/// One step "Intersect Faces" selecting the edges along the crossings; nothing recorded when
/// nothing crosses. An edit path whose transformation cannot be inverted is refused first.
[[nodiscard]] std::expected<void, document::DocumentError> IntersectSelectedFaces(
    model::Model& model, document::EditContext& edit, const std::vector<model::DrawingElement>& selected,
    IntersectScope scope);

}  // namespace application
