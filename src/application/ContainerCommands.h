// Explode, make unique, make group and make component: the availability tests, the name
// checks of the Make Component prompt and the bodies.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// The valid component instances among `elements`, in order.
[[nodiscard]] std::vector<model::ComponentInstance> CollectSelectedInstances(
    std::span<const model::DrawingElement> elements);

/// The selection check, then whether a group or component instance is selected.
[[nodiscard]] std::expected<bool, document::DocumentError> CanExplode(const document::EditContext& edit);

/// The selection check, then whether some selected instance's definition has instances
/// outside the selection.
[[nodiscard]] std::expected<bool, document::DocumentError> CanMakeUnique(const document::EditContext& edit);

/// One step "Explode" of the containers among `elements` in the edit path's context; the new
/// selection is the other elements, then what the containers released. Errors are prefixed
/// "Could not explode: " and leave the selection alone.
[[nodiscard]] std::expected<void, document::DocumentError> ExplodeSelection(
    model::Model& model, document::EditContext& edit, std::span<const model::DrawingElement> elements);

/// One step "Make Unique" over the selected instances; errors prefixed "Could not make unique: ".
[[nodiscard]] std::expected<void, document::DocumentError> MakeSelectionUnique(model::Model& model,
                                                                              const document::EditContext& edit);

/// Some component definition is named exactly `name`.
[[nodiscard]] bool DefinitionNameExists(const model::Model& model, std::string_view name);

/// The typed name trimmed of spaces, tabs, line feeds and carriage returns. Code 5: "Select
/// geometry to make a component", "Enter a component name", "Component names must be valid
/// UTF-8 text" or "A component with that name already exists".
[[nodiscard]] std::expected<std::string, document::DocumentError> ValidateComponentName(
    const model::Model& model, const document::EditContext& edit, std::string_view typed);

/// One step "Make Group"; the new group becomes the selection. Errors prefixed "Could not make
/// group: ". Once committed the command succeeds: a group the selection refuses is logged and
/// the selection pruned.
[[nodiscard]] std::expected<void, document::DocumentError> GroupSelection(
    model::Model& model, document::EditContext& edit, std::span<const model::DrawingElement> elements);

/// One step "Make Component" with a new definition named `name`, as GroupSelection; errors
/// prefixed "Could not make component: ".
[[nodiscard]] std::expected<void, document::DocumentError> ComponentFromSelection(
    model::Model& model, document::EditContext& edit, std::span<const model::DrawingElement> elements,
    std::string name);

}  // namespace application
