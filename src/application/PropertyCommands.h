// Renaming groups, components and section planes, the faces-camera flag of a definition, and
// deleting the guides of the open context.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// Code 5 "Invalid rename target" unless the handle resolves to a group, component instance,
/// component definition or section plane; "Names must be valid UTF-8 text" for such a name.
/// True when the name differs from the current one.
[[nodiscard]] std::expected<bool, document::DocumentError> CheckRename(const model::Model& model,
                                                                      const model::Entity& target,
                                                                      const std::string& name);

/// One step "Rename group", "Rename component" (instance or definition) or "Rename section plane".
[[nodiscard]] std::expected<void, document::DocumentError> RenameEntity(model::Model& model,
                                                                       const model::Entity& target,
                                                                       const std::string& name);

/// Code 5 "Invalid component definition" for a handle that does not resolve to one; true
/// when `facing` differs from the definition's flag.
[[nodiscard]] std::expected<bool, document::DocumentError> CheckFacesCamera(const model::Model& model,
                                                                           const model::Entity& definition,
                                                                           bool facing);

/// One step "Face camera" or "Stop facing camera".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyFacesCamera(model::Model& model,
                                                                           const model::Entity& definition,
                                                                           bool facing);

/// One step "Delete guides" erasing `guides` of `context` in order.
[[nodiscard]] std::expected<void, document::DocumentError> EraseGuides(model::Model& model, model::Entities context,
                                                                      const std::vector<model::Guide>& guides);

}  // namespace application
