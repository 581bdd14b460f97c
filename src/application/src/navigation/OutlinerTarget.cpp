// The selection an Outliner click leads to.
#include <utility>

#include "application/ContextNavigation.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace application {

// Works on a copy of the current selection, so the caller's selection is unchanged when an error
// is returned.
std::expected<model::Selection, model::ModelError> OutlinerTarget(const model::Model& model,
                                                                  const model::Selection& current,
                                                                  const model::InstancePath& target,
                                                                  OutlinerClickMode mode) {
  auto root = model::InstancePath::Root(model);
  if (!root) return std::unexpected(std::move(root.error()));
  // A path without steps is the root itself, which has no instance to select. The check also makes
  // the later call to back() on the steps valid.
  if (!target.IsValid() || target.HasLeaf() || target.Steps().empty()) {
    return std::unexpected(model::ModelError(model::ModelErrorCode::kInvalidEntity,
                                             "Outliner target is not a valid container occurrence"));
  }
  // Building the path again from this model's root puts each step through Append, whose error ends
  // the click.
  model::InstancePath rebuilt = std::move(*root);
  for (const model::DrawingElement& step : target.Steps()) {
    auto appended = rebuilt.Append(step);
    if (!appended) return std::unexpected(std::move(appended.error()));
    rebuilt = std::move(*appended);
  }
  std::optional<model::InstancePath> parent = rebuilt.Parent();
  if (!parent) {
    return std::unexpected(model::ModelError(model::ModelErrorCode::kInvalidEntity,
                                             "Outliner target is not a valid container occurrence"));
  }
  const model::DrawingElement instance = target.Steps().back();
  const bool sameContext = current.Context() && *current.Context() == *parent;

  model::Selection selection = current;
  if (auto moved = selection.SetContext(*parent); !moved) return std::unexpected(std::move(moved.error()));
  // Modes 1 to 3 change the existing selection only within its own context. In another context
  // each mode acts as 0: with mode 1 and a target inside a different group, the target alone ends
  // up selected.
  switch (sameContext ? mode : 0) {
    case 0:
      if (auto selected = selection.SelectOnly(instance); !selected)
        return std::unexpected(std::move(selected.error()));
      break;
    case 1:
      if (auto added = selection.Add(instance); !added) return std::unexpected(std::move(added.error()));
      break;
    case 2:
      if (auto toggled = selection.Toggle(instance); !toggled) return std::unexpected(std::move(toggled.error()));
      break;
    case 3:
      (void)selection.Remove(instance);
      break;
    // An unlisted mode still returns the selection, with its context set to the target's parent.
    default:
      break;
  }
  return selection;
}

}  // namespace application
