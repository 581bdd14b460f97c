// How groups and component instances are named and flagged as selected wherever they are shown.
#pragma once

#include <string>

#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Selection.h"

namespace tools {

/// A group's name or "Group"; an instance's name, else its definition's, else "Component";
/// empty for anything else or a handle that no longer resolves.
[[nodiscard]] std::string InstanceDisplayName(const model::Entity& entity);

/// The container a valid leafless, non-root path ends in is selected in the selection's
/// context (the path's parent).
[[nodiscard]] bool IsInstancePathSelected(const model::Selection& selection, const model::InstancePath& path);

}  // namespace tools
