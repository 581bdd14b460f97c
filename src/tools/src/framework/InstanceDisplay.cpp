/*
 * Gives groups and component instances a name to show, and tells whether an instance path is what
 * the selection holds.
 */
#include "tools/InstanceDisplay.h"

namespace tools {

std::string InstanceDisplayName(const model::Entity& entity) {
  if (!entity.IsValid()) return {};
  if (entity.Kind() == model::EntityKind::Group) {
    std::string name = model::Group(entity.State(), entity.Id()).Name();
    return name.empty() ? "Group" : name;
  }
  if (entity.Kind() == model::EntityKind::ComponentInstance) {
    const model::Container instance(entity.State(), entity.Id(), entity.Kind());
    // The instance's own name wins over its definition's, and a fixed word stands in when both are
    // empty.
    if (std::string name = instance.Name(); !name.empty()) return name;
    if (std::string name = instance.Definition().Name(); !name.empty()) return name;
    return "Component";
  }
  return {};
}

bool IsInstancePathSelected(const model::Selection& selection, const model::InstancePath& path) {
  // Rejecting empty steps here also protects the back() call below.
  if (!path.IsValid() || path.HasLeaf() || path.Steps().empty()) return false;
  const std::optional<model::InstancePath> parent = path.Parent();
  // The last step counts as selected only in the context where the selection was made.
  if (!parent || !selection.Context() || !(*parent == *selection.Context())) return false;
  return selection.Contains(path.Steps().back());
}

}  // namespace tools
