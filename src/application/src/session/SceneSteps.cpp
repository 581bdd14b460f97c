// Taking model changes and rebuilding the scenes.
#include "application/SceneSteps.h"

#include <utility>

#include "model/ChangeCategories.h"

namespace application {
namespace {

void ResetDisplayOptions(viewport::View& view) {
  view.SetShowsHiddenGeometry(false);
  view.SetShowsHiddenObjects(false);
  view.SetShowsGuides(true);
  view.SetShowsSectionPlanes(true);
  view.SetShowsSectionCuts(true);
  view.SetShowsSectionFill(true);
}

}  // namespace

// Storing the new model's id keeps TakeModelChanges from starting over again at its next call. The
// hide history is cleared because it was recorded for the earlier model.
void StartOverForModel(SessionDocument& record, viewport::View& view) {
  record.modelId = record.document.Model().GetId();
  record.hideHistory.clear();
  ResetDisplayOptions(view);
}

std::optional<TakenChanges> TakeModelChanges(SessionDocument& record, viewport::View& view, const SceneSync& sync,
                                             SyncMode mode) {
  // Taken before the checks below, so changes are also collected when the model was replaced or a
  // full rebuild is asked for and the change set is not used.
  std::optional<model::ModelChangeSet> changes = record.document.TakeChanges();
  const model::Model& model = record.document.Model();
  if (model.GetId() != record.modelId) {
    StartOverForModel(record, view);
    // An empty TakenChanges asks for a rebuild without a change set; std::nullopt, further down,
    // means there is nothing to do.
    return TakenChanges{};
  }
  if (mode == SyncMode::FullRebuild) return TakenChanges{};
  if (!changes) {
    if (mode == SyncMode::Frame && sync.NeedsRebuild(model)) return TakenChanges{std::nullopt, true, false};
    return std::nullopt;
  }
  // Read before the next statement moves the change set away.
  const bool visibility = (changes->Categories() & model::kVisibilityChange) != 0;
  return TakenChanges{std::move(changes), false, visibility};
}

SyncOutcome RebuildScenes(const TakenChanges& taken, SceneSync& sync, SessionDocument& record, viewport::View& view,
                          ContextNavigation& navigation, const std::string& messageLine) {
  const model::ModelChangeSet* changes = taken.changes ? &*taken.changes : nullptr;
  auto rebuilt = sync.Rebuild(record.document.Model(), view, &record.editContext.selection, changes);
  if (rebuilt) {
    navigation.RefreshBoundary(record.editContext, view);
    return {true, std::nullopt};
  }
  // A retry that fails with the text already on the message line reports no new error, so repeated
  // frames do not announce the same failure again.
  if (taken.retry && rebuilt.error() == messageLine) return {false, std::nullopt};
  return {false, std::move(rebuilt.error())};
}

}  // namespace application
