// Whether the selection lies in the edit path, and deleting it.
#include "application/SelectionChecks.h"

#include "application/CommandErrors.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {

// With the selection's context equal to the edit path, an element in that context is one in
// the edit path's drawing context.
bool SelectionInEditPath(const document::EditContext& edit) {
  // A path ending in a leaf does not count as a drawing context, so it is turned down before the
  // contexts are compared.
  if (!edit.path.IsValid() || edit.path.HasLeaf()) return false;
  // The selection may have no context, so its presence is tested before it is dereferenced.
  if (!edit.selection.Context() || !(*edit.selection.Context() == edit.path)) return false;
  if (edit.selection.Elements().empty()) return false;
  return edit.selection.AllInContext();
}

std::expected<bool, document::DocumentError> CheckEditSelection(const document::EditContext& edit) {
  // Emptiness has to be tested first, because SelectionInEditPath also returns false for an empty
  // selection. Without this line, having nothing to do would be reported as an error.
  if (edit.selection.Elements().empty()) return false;
  if (!SelectionInEditPath(edit)) return detail::Refuse("Selection is outside the active drawing context");
  return true;
}

// CanCombineSolids compares this with the total: two groups and one edge give 2 against 3 selected
// elements.
std::uint64_t SelectedContainers(const model::Selection& selection) {
  return selection.CountOf(model::EntityKind::Group) + selection.CountOf(model::EntityKind::ComponentInstance);
}

document::DocumentError DeleteSelectionError(const model::ModelError& error) {
  return PrefixModelError("Could not delete selection: ", error);
}

std::expected<void, document::DocumentError> EraseSelection(model::Model& model, document::EditContext& edit,
                                                            std::span<const model::DrawingElement> elements,
                                                            const std::string& name) {
  model::Entities context = edit.path.Context();
  auto operation = model.BeginOperation(name);
  if (!operation) return std::unexpected(DeleteSelectionError(operation.error()));
  // Returning here leaves the operation uncommitted and the selection as it was.
  if (auto erased = context.EraseElements(*operation, elements); !erased) {
    return std::unexpected(DeleteSelectionError(erased.error()));
  }
  if (auto committed = operation->Commit(); !committed) return std::unexpected(DeleteSelectionError(committed.error()));
  // Cleared only after the commit, so a failed deletion keeps the user's selection.
  edit.selection.Clear();
  return {};
}

}  // namespace application
