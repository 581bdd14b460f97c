// Hide, unhide last and unhide all, with the hide history.
#include "application/VisibilityCommands.h"

#include <algorithm>

#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {
namespace {

// Compares who owns the state, not pointer values: if neither side orders before the other, both
// share one owner. The context must match as well, since one model holds many contexts.
bool SameContext(const model::Entities& a, const model::Entities& b) {
  return !a.State().owner_before(b.State()) && !b.State().owner_before(a.State()) && a.Context() == b.Context();
}

// Validity comes first, so the context is only asked about an element that still resolves. A
// recorded element may have been erased or moved elsewhere since it was hidden.
bool LiveIn(const model::Entities& context, const model::DrawingElement& element) {
  return element.IsValid() && context.Contains(element);
}

template <typename List>
void AppendAll(std::vector<model::DrawingElement>& out, const List& list) {
  out.insert(out.end(), list.begin(), list.end());
}

// Walks from the newest record to the oldest and takes the first that still has something to show.
// Records of another context, or of a hide that is not applied now, are skipped. If the newest
// hide was already shown again element by element, the one before it is used; with none left the
// list is empty.
std::vector<model::DrawingElement> LastHidden(const model::Model& model, const model::Entities& context,
                                              const std::vector<HideRecord>& history) {
  for (auto record = history.rbegin(); record != history.rend(); ++record) {
    if (!SameContext(record->context, context) || !model.IsRevisionApplied(record->revision)) continue;
    // One live element that is still hidden is enough to choose the record.
    const bool usable = std::ranges::any_of(record->elements, [&](const model::DrawingElement& element) {
      return LiveIn(context, element) && element.IsHidden();
    });
    if (!usable) continue;
    // Live elements that are already shown stay in the list; ElementsToChange drops them later.
    std::vector<model::DrawingElement> elements;
    for (const model::DrawingElement& element : record->elements) {
      if (LiveIn(context, element)) elements.push_back(element);
    }
    return elements;
  }
  return {};
}

// Removes a single record, which is enough because SetElementsHidden trims after each one it adds.
// The oldest record whose hide is not applied goes first, as LastHidden would skip it anyway;
// otherwise the oldest of all goes.
void TrimHistory(const model::Model& model, std::vector<HideRecord>& history) {
  if (history.size() <= kHideHistoryLimit) return;
  auto undone = std::ranges::find_if(history, [&](const HideRecord& r) { return !model.IsRevisionApplied(r.revision); });
  history.erase(undone != history.end() ? undone : history.begin());
}

}  // namespace

// An empty selection is accepted and gives a request without elements. The path check applies only
// when something is selected.
std::expected<VisibilityRequest, document::DocumentError> SelectionVisibilityRequest(
    const document::EditContext& edit) {
  if (!edit.selection.Elements().empty() && !SelectionInEditPath(edit)) return detail::Refuse("Invalid selection");
  return VisibilityRequest{edit.selection.Elements(), Visibility::Hidden, edit.path.Context()};
}

std::vector<model::DrawingElement> UnhideCandidates(const model::Model& model, const document::EditContext& edit,
                                                    const std::vector<HideRecord>& history, std::uint32_t mode) {
  const model::Entities context = edit.path.Context();
  switch (static_cast<UnhideMode>(mode)) {
    case UnhideMode::Last:
      return LastHidden(model, context, history);
    // Gathers shown and hidden elements alike; ElementsToChange later keeps the hidden ones.
    case UnhideMode::All: {
      std::vector<model::DrawingElement> all = context.Elements();
      AppendAll(all, context.Guides());
      AppendAll(all, context.Texts());
      AppendAll(all, context.Dimensions());
      AppendAll(all, context.SectionPlanes());
      return all;
    }
    default:
      return edit.selection.Elements();
  }
}

// Last and All do not read the selection, so one that lies outside the edit path does not block
// them.
std::expected<VisibilityRequest, document::DocumentError> UnhideVisibilityRequest(
    const model::Model& model, const document::EditContext& edit, const std::vector<HideRecord>& history,
    std::uint32_t mode) {
  if (static_cast<UnhideMode>(mode) == UnhideMode::Selected && !edit.selection.Elements().empty() &&
      !SelectionInEditPath(edit)) {
    return detail::Refuse("Invalid selection");
  }
  return VisibilityRequest{UnhideCandidates(model, edit, history, mode), Visibility::Shown, edit.path.Context()};
}

std::expected<VisibilityRequest, document::DocumentError> TargetVisibilityRequest(const model::Model& model,
                                                                                   const model::InstancePath& target,
                                                                                   Visibility wanted) {
  constexpr std::uint32_t kShowHiddenLeafAndContainers = 0x101;
  // The root is refused because it is not an element that could be hidden.
  if (!target.IsValid() || target.IsRoot() || !model.IsVisible(target, kShowHiddenLeafAndContainers)) {
    return detail::Refuse("Invalid visibility target");
  }
  // A path with a leaf means that leaf; otherwise the element is the last container on the path.
  const model::DrawingElement element = target.HasLeaf() ? *target.Leaf() : target.Steps().back();
  // Without its leaf, or else one level up: the context that holds the element.
  const std::optional<model::InstancePath> parent = target.Parent();
  if (!parent) return detail::Refuse("Invalid visibility target");
  return VisibilityRequest{{element}, wanted, parent->Context()};
}

// Keeps only elements whose state really changes, so a hide record lists just what that hide did.
// Hiding A, already hidden, together with B, still shown, yields B alone, and a later unhide of
// the last hide leaves A hidden.
std::vector<model::DrawingElement> ElementsToChange(const VisibilityRequest& request) {
  const bool hide = request.wanted == Visibility::Hidden;
  std::vector<model::DrawingElement> elements;
  for (const model::DrawingElement& element : request.elements) {
    if (element.IsValid() && element.IsHidden() != hide) elements.push_back(element);
  }
  return elements;
}

// All changes go into one operation, and the history is touched only after a successful commit. An
// error on any element returns before Commit, so no record describes a hide that did not take
// place.
std::expected<void, document::DocumentError> SetElementsHidden(model::Model& model, std::vector<HideRecord>& history,
                                                               const VisibilityRequest& request) {
  const bool hide = request.wanted == Visibility::Hidden;
  auto operation = model.BeginOperation(hide ? "Hide" : "Unhide");
  if (!operation) return detail::Refuse(operation.error());
  std::vector<model::DrawingElement> changed;
  for (const model::DrawingElement& element : ElementsToChange(request)) {
    if (auto set = element.SetHidden(*operation, hide); !set) return detail::Refuse(set.error());
    changed.push_back(element);
  }
  auto committed = operation->Commit();
  if (!committed) return detail::Refuse(committed.error());
  // Unhiding adds no record, and neither does a hide that found nothing to change.
  if (hide && !changed.empty()) {
    // The revision after the commit is what lets LastHidden and TrimHistory ask whether this hide
    // is still applied.
    history.push_back({committed->RevisionAfter(), request.context, std::move(changed)});
    TrimHistory(model, history);
  }
  return {};
}

}  // namespace application
