// The edit path: setting it, revalidating it after model and display changes, and the three
// steps of a navigation (validate, make shared groups unique, apply).
#include "application/ContextNavigation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "model/Entity.h"
#include "model/EntityKind.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "viewport/View.h"

namespace application {
namespace {

std::unexpected<document::DocumentError> Refuse(std::string message) {
  return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, std::move(message)});
}

/// The definition a path step opens; none for a step that no longer resolves as a container.
std::optional<model::EntityId> StepDefinition(const model::DrawingElement& step) {
  if (!step.IsValid()) return std::nullopt;
  switch (step.Kind()) {
    case model::EntityKind::Group:
      return model::Group(step.State(), step.Id()).Definition().Id();
    case model::EntityKind::ComponentInstance:
      return model::ComponentInstance(step.State(), step.Id(), step.Kind()).Definition().Id();
    default:
      return std::nullopt;
  }
}

/// The container at `position` among the containers of `context` (ascending id).
std::optional<model::DrawingElement> ContainerAt(const model::Entities& context, std::uint64_t position) {
  model::ElementIterator it = context.Containers();
  // Stops at the end of the list, so a position past the last container gives none: with three
  // containers only 0 to 2 resolve.
  for (std::uint64_t k = 0; k < position && !it.AtEnd(); ++k) ++it;
  if (it.AtEnd()) return std::nullopt;
  return it.Current();
}

/// The position of `element` among the containers of `context`; none when it is not one.
std::optional<std::uint64_t> PositionOf(const model::Entities& context, const model::DrawingElement& element) {
  // The inverse of ContainerAt: both walk the same iterator, so a position found here leads back
  // to the same container as long as the order stays.
  std::uint64_t position = 0;
  for (model::ElementIterator it = context.Containers(); !it.AtEnd(); ++it, ++position) {
    if (it.Current() == element) return position;
  }
  return std::nullopt;
}

model::ModelError WalkError() {
  return model::ModelError(model::ModelErrorCode::kInvalidEntity, "Invalid navigation target");
}

}  // namespace

// ---- The edit path ----------------------------------------------------------------------------

void ContextNavigation::SetEditPath(document::EditContext& context, viewport::View& view,
                                    const model::InstancePath& path) {
  // The path and the view are set first because RefreshBoundary reads both.
  context.path = path;
  view.SetActivePath(path);
  // The old selection is dropped, as it belongs to the context being left. Apply stores the
  // outliner's selection only after this call for that reason.
  context.selection = model::Selection(path);
  // Rebuilt with one id per step, in step order, since Revalidate compares the two lists index by
  // index.
  definitionIds_.clear();
  walked_.reset();
  RefreshBoundary(context, view);
  for (const model::DrawingElement& step : path.Steps()) {
    // A step that does not resolve records an id no definition has, so Revalidate leaves it.
    definitionIds_.push_back(StepDefinition(step).value_or(model::EntityId{}));
  }
}

// Clears only what this object remembers; the edit context and the view are not touched. With no
// definition ids left, a later Revalidate keeps none of the steps and goes back to the root.
void ContextNavigation::Reset() {
  definitionIds_.clear();
  walked_.reset();
  boundary_ = ContextBoundary{};
  cameraDependent_ = false;
  camera_ = model::Camera{};
  facing_ = FacingParts{};
}

// Lists the selected elements whose visibility may differ from the last walk, so that Revalidate
// need not test the whole selection. No value means that this cannot be told and everything has to
// be tested; an empty list means nothing needs a test.
std::optional<std::vector<model::DrawingElement>> ContextNavigation::ChangedSinceWalk(
    const document::EditContext& context, const model::Model& model, const viewport::View& view,
    const model::ModelChangeSet* changes) const {
  if (!walked_ || changes == nullptr || !changes->IsFor(model) || changes->RequiresFullRebuild()) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>>& touched = changes->TouchedEntities();
  const std::vector<model::DrawingElement>& now = context.selection.Elements();
  // The change set must begin at the revision of the last walk and end at the current one, or
  // changes in between would be missed. The path and the display switches must match too, since
  // they decide what is visible. The size test gives up when a full walk is about as cheap: with
  // 1000 selected, up to 1000 / 4 + 64 = 314 touched entities are accepted.
  if (!touched || walked_->modelId != model.GetId() || walked_->modelRevision != changes->RevisionBefore() ||
      changes->RevisionAfter() != model.GetRevision() || !(walked_->path == context.path) ||
      walked_->hiddenGeometry != view.ShowsHiddenGeometry() || walked_->hiddenObjects != view.ShowsHiddenObjects() ||
      touched->size() > now.size() / 4 + 64) {
    return std::nullopt;
  }
  std::vector<model::DrawingElement> changed;
  for (const std::uint64_t id : *touched) {
    const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
    if (!entity) continue;  // erased: pruned
    switch (entity->Kind()) {
      case model::EntityKind::Layer:
      case model::EntityKind::Group:
      case model::EntityKind::ComponentInstance:
      case model::EntityKind::ComponentDefinition:
        return std::nullopt;  // may hide or show what it holds or colours
      default:
        break;
    }
    if (!model::IsDrawingElementKind(entity->Kind())) continue;
    const model::DrawingElement element(entity->State(), entity->Id(), entity->Kind());
    // A touched element that is not selected has no bearing on the selection and is left out.
    if (context.selection.Contains(element)) changed.push_back(element);
  }
  // Those selected since the walk: what lies between the front and back the two lists share
  // (both of the one model, where an id names one element).
  const std::vector<model::DrawingElement>& old = walked_->selection.Elements();
  // Finds what was inserted by cutting off the common front and back. From ids 1, 2, 3, 5 to 1, 2,
  // 4, 3, 5 the front is 2 and the back is 2, which leaves 4. The back may use only what the front
  // left of the shorter list, so the two never overlap.
  const std::size_t limit = std::min(old.size(), now.size());
  std::size_t front = 0;
  while (front < limit && old[front].Id() == now[front].Id()) ++front;
  std::size_t back = 0;
  while (back < limit - front && old[old.size() - 1 - back].Id() == now[now.size() - 1 - back].Id()) ++back;
  // An element can appear twice, as touched and as newly selected; it is then just tested twice.
  changed.insert(changed.end(), now.begin() + static_cast<std::ptrdiff_t>(front),
                 now.end() - static_cast<std::ptrdiff_t>(back));
  return changed;
}

// Brings the edit path and then the selection back in line with the model and the view. True means
// that the edit path was changed; false means that it stayed, even if elements left the selection.
bool ContextNavigation::Revalidate(document::EditContext& context, const model::Model& model, viewport::View& view,
                                   const model::ModelChangeSet* changes) {
  auto root = model::InstancePath::Root(model);
  if (!root) return false;
  model::InstancePath result = std::move(*root);
  const std::vector<model::DrawingElement>& steps = context.path.Steps();
  // Keeps the longest run of steps that still resolve and still open the definition recorded by
  // SetEditPath. If the second of three steps now opens another definition, only the first is
  // kept.
  for (std::size_t k = 0; k < steps.size() && k < definitionIds_.size(); ++k) {
    auto appended = result.Append(steps[k]);
    if (!appended) break;
    const std::optional<model::EntityId> definition = StepDefinition(steps[k]);
    if (!definition || *definition != definitionIds_[k]) break;
    result = std::move(*appended);
  }
  // Climbs until the context is visible, so that the user is not left editing inside something
  // hidden. The root ends the climb.
  while (!result.IsRoot() && !view.IsPathVisible(result)) {
    std::optional<model::InstancePath> parent = result.Parent();
    if (!parent) break;
    result = std::move(*parent);
  }
  // A changed path starts with an empty selection, so the pruning below is not needed.
  if (!(result == context.path)) {
    SetEditPath(context, view, result);
    return true;
  }
  // Pruned before ChangedSinceWalk and the visibility test, so that both work on the reduced
  // selection.
  context.selection.Prune(changes);
  // A container is tested as a further step of the path, anything else as its leaf.
  const auto shown = [&](const model::DrawingElement& element) {
    const bool container =
        element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
    auto path = container ? context.path.Append(element) : context.path.WithLeaf(element);
    return path && view.IsPathVisible(*path);
  };
  // Removal waits until the loop is over, because the loop may be running over the selection's own
  // list.
  std::vector<model::DrawingElement> unseen;
  const std::optional<std::vector<model::DrawingElement>> changed = ChangedSinceWalk(context, model, view, changes);
  for (const model::DrawingElement& element : changed ? *changed : context.selection.Elements()) {
    if (!shown(element)) unseen.push_back(element);
  }
  for (const model::DrawingElement& element : unseen) (void)context.selection.Remove(element);
  // Recorded after the removals, so this selection is the one that passed the test. The next
  // ChangedSinceWalk relies on that when it tests only touched and added elements.
  walked_ = Walked{model.GetId(),
                   model.GetRevision(),
                   context.path,
                   view.ShowsHiddenGeometry(),
                   view.ShowsHiddenObjects(),
                   context.selection};
  return false;
}

// ---- Navigation -------------------------------------------------------------------------------

std::optional<NavigationPlan> ContextNavigation::ResolveTarget(const model::Model& model,
                                                               const model::InstancePath& target, NavigationMode mode) {
  auto root = model::InstancePath::Root(model);
  // A path with a leaf ends at something that cannot be opened, so only container paths are
  // accepted.
  if (!root || !target.IsValid() || target.HasLeaf()) return std::nullopt;
  // Entering the root is allowed and gives a plan without positions, but the outliner needs an
  // item to select.
  if (mode == NavigationMode::Outliner && target.Steps().empty()) return std::nullopt;
  NavigationPlan plan{{}, mode, false};
  model::InstancePath walked = std::move(*root);
  for (const model::DrawingElement& step : target.Steps()) {
    // Steps are kept as positions rather than ids, so that MakeGroupsUnique can find the matching
    // container inside a group it has just made unique.
    const std::optional<std::uint64_t> position = PositionOf(walked.Context(), step);
    if (!position) return std::nullopt;
    auto appended = walked.Append(step);
    if (!appended) return std::nullopt;
    plan.positions.push_back(*position);
    walked = std::move(*appended);
  }
  // The path rebuilt from the current root must equal the target, not merely have the same steps.
  if (!(walked == target)) return std::nullopt;
  return plan;
}

// Changes neither model nor context, so a refusal here costs nothing. The unchanged flag in the
// plan tells the caller that the navigation would lead to where the user already is.
std::expected<NavigationPlan, document::DocumentError> ContextNavigation::ValidateTarget(
    const model::Model& model, const document::EditContext& context, const viewport::View& view,
    const model::InstancePath& target, NavigationMode mode, OutlinerClickMode clickMode) {
  std::optional<NavigationPlan> plan = ResolveTarget(model, target, mode);
  if (!plan) return Refuse("Invalid navigation target");
  if (mode == NavigationMode::Enter) {
    if (!view.IsPathVisible(target)) return Refuse("Navigation target is hidden");
    plan->unchanged = target == context.path;
    return *plan;
  }
  // Only the parent has to be visible, because the outliner opens the parent and merely selects
  // the target. A hidden item can therefore still be selected.
  const std::optional<model::InstancePath> parent = target.Parent();
  if (!parent || !view.IsPathVisible(*parent)) return Refuse("Navigation parent is hidden");
  // Worked out here to find refusals early and to compare with the current selection. Apply works
  // it out again, since the path may have changed by then.
  auto selection = OutlinerTarget(model, context.selection, target, clickMode);
  if (!selection) return Refuse(std::move(selection.error().message));
  const model::Selection& current = context.selection;
  // The edit path must stay too: a selection whose context lags behind it would hide a move.
  plan->unchanged = *parent == context.path && selection->Context() == current.Context() &&
                    std::ranges::equal(selection->Elements(), current.Elements());
  return *plan;
}

// Walks the planned positions from the root, makes each group on the way unique and returns the
// path to open. All of it is one operation, so a failure at a deeper group also takes back the
// groups before it.
std::expected<model::InstancePath, model::ModelError> ContextNavigation::MakeGroupsUnique(model::Model& model,
                                                                                          const NavigationPlan& plan) {
  auto root = model::InstancePath::Root(model);
  if (!root) return std::unexpected(std::move(root.error()));
  std::size_t walk = plan.positions.size();
  // The outliner's last position is the item to select, not a context to open, so it is left to
  // Apply. Positions 0, 2, 1 are all walked when entering, but only 0 and 2 for the outliner.
  if (plan.mode == NavigationMode::Outliner && walk > 0) --walk;

  model::InstancePath path = std::move(*root);
  std::optional<model::ModelOperation> operation;
  for (std::size_t k = 0; k < walk; ++k) {
    const std::optional<model::DrawingElement> element = ContainerAt(path.Context(), plan.positions[k]);
    if (!element) return std::unexpected(WalkError());  // dropping the operation restores the model
    // Component instances are passed through as they are and go on sharing their definition.
    if (element->Kind() == model::EntityKind::Group && element->IsValid()) {
      // Begun at the first group, so a path without groups opens no operation.
      if (!operation) {
        auto begun = model.BeginOperation("Make group unique");
        if (!begun) return std::unexpected(std::move(begun.error()));
        operation.emplace(std::move(*begun));
      }
      // Has to come before the step is appended: the next position must be looked up in the
      // group's own contents, not in the shared ones.
      if (auto unique = model::Group(element->State(), element->Id()).MakeUnique(*operation); !unique) {
        return std::unexpected(std::move(unique.error()));
      }
    }
    auto appended = path.Append(*element);
    if (!appended) return std::unexpected(std::move(appended.error()));
    path = std::move(*appended);
  }
  if (operation) {
    // Groups that were unique already leave nothing to commit, and the operation is given up
    // rather than recorded empty.
    if (!operation->HasChanges()) {
      operation->Abort();
    } else if (auto committed = operation->Commit(); !committed) {
      return std::unexpected(std::move(committed.error()));
    }
  }
  return path;
}

// Takes the path returned by MakeGroupsUnique for the same plan. The edit path and selection
// change only after the last check, so a refusal leaves both as they were.
std::expected<void, document::DocumentError> ContextNavigation::Apply(document::EditContext& context,
                                                                      const model::Model& model, viewport::View& view,
                                                                      const model::InstancePath& path,
                                                                      const NavigationPlan& plan,
                                                                      OutlinerClickMode clickMode) {
  if (plan.mode == NavigationMode::Enter) {
    SetEditPath(context, view, path);
    return {};
  }
  if (plan.positions.empty()) return Refuse("Invalid navigation target");
  // Looked up again by position within the new path, because making a group unique may have
  // replaced the element the user clicked.
  const std::optional<model::DrawingElement> instance = ContainerAt(path.Context(), plan.positions.back());
  if (!instance) return Refuse("Invalid navigation target");
  auto target = path.Append(*instance);
  if (!target) return Refuse(std::move(target.error().message));
  // Must be worked out before SetEditPath, which replaces the selection that a click may add to or
  // take from.
  auto selection = OutlinerTarget(model, context.selection, *target, clickMode);
  if (!selection) return Refuse(std::move(selection.error().message));
  SetEditPath(context, view, path);
  context.selection = std::move(*selection);
  return {};
}

}  // namespace application
