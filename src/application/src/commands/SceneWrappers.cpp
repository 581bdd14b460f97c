// The edit state's scene wrappers: copy the list, compute the new one, commit it; showing a
// scene amends the previous show's step while nothing else changed the model.
#include <utility>

#include "application/EditState.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {

using Result = std::expected<void, document::DocumentError>;

// Connects the scene commands to the open document. List edits pass a copy of the model's scenes
// through one With function and hand the result, error or not, to CommitSceneList, which decides
// whether anything is committed. Transitions and showing a scene do their own test for "no change"
// first, then cancel the tool and finish the edit. ShowScene also keeps showSceneMemo, which links
// one show to the next.
Result EditState::AddScene(const model::Camera& camera, const SectionState& sections, CommandContext& context,
                           EditHost& host) {
  const model::Model& model = context.document->Model();
  return CommitSceneList(context, host, "Add scene",
                         WithAddedScene(model.Scenes(), camera, HiddenLayerIds(model), sections));
}

Result EditState::UpdateScene(std::uint64_t index, const model::Camera& camera, const SectionState& sections,
                              CommandContext& context, EditHost& host) {
  const model::Model& model = context.document->Model();
  return CommitSceneList(context, host, "Update scene",
                         WithUpdatedScene(model.Scenes(), index, camera, HiddenLayerIds(model), sections));
}

Result EditState::SaveSceneLayers(const SceneLayersRequest& request, CommandContext& context, EditHost& host) {
  const model::Model& model = context.document->Model();
  // The current hidden layers are always gathered, but used only when the request turns saving on.
  return CommitSceneList(context, host, request.save ? "Save scene layers" : "Stop saving scene layers",
                         WithSceneLayersSaved(model.Scenes(), request, HiddenLayerIds(model)));
}

Result EditState::RenameScene(const SceneRenameRequest& request, CommandContext& context, EditHost& host) {
  return CommitSceneList(context, host, "Rename scene", WithRenamedScene(context.document->Model().Scenes(), request));
}

Result EditState::DeleteScene(std::uint64_t index, CommandContext& context, EditHost& host) {
  return CommitSceneList(context, host, "Delete scene", WithoutScene(context.document->Model().Scenes(), index));
}

Result EditState::MoveScene(const SceneMoveRequest& request, CommandContext& context, EditHost& host) {
  return CommitSceneList(context, host, "Move scene", WithMovedScene(context.document->Model().Scenes(), request));
}

Result EditState::SetSceneTransition(const model::SceneTransition& transition, CommandContext& context,
                                     EditHost& host) {
  model::Model& model = context.document->Model();
  const model::SceneTransition& current = model.SceneTransition();
  // Compares all three settings, so confirming unchanged values adds no step and leaves the tool
  // running.
  if (transition.motion == current.motion && transition.glide_time == current.glide_time &&
      transition.pause_time == current.pause_time) {
    return {};
  }
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplySceneTransition(model, transition), ReportCommitted::No);
}

Result EditState::ShowScene(std::uint64_t index, CommandContext& context, EditHost& host) {
  model::Model& model = context.document->Model();
  if (index >= model.Scenes().size()) return detail::Refuse("There is no such scene");
  // Copied so that the scene stays intact while the model is being changed.
  const model::Scene scene = model.Scenes()[index];
  // Returns with the memo untouched, so showing a scene that is already in effect does not break a
  // run of shows.
  if (!SceneWouldChangeModel(model, scene)) return {};
  std::optional<std::uint64_t> amendRevision;
  // Both the model and its revision must match. If the last show left revision 12 and it is still
  // 12, this show may amend that step; after another edit has made it 13, it gets a step of its
  // own.
  if (showSceneMemo && showSceneMemo->modelId == model.GetId() && showSceneMemo->revision == model.GetRevision()) {
    amendRevision = model.GetRevision();
  }
  host.CancelToolOperation(tools::CancelReason::History);
  Result result = FinishCommand(host, context.outcome, ApplyScene(model, scene, amendRevision), ReportCommitted::No);
  // Cleared first, so a failed show leaves no memo and the next one commits normally.
  showSceneMemo.reset();
  // The revision is read after the edit, since that is the value the next show will compare with.
  if (result) showSceneMemo = ShowSceneMemo{model.GetId(), model.GetRevision()};
  return result;
}

}  // namespace application
