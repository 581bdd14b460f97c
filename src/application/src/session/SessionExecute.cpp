// The request gate of the session and the handlers of the requests the session runs itself.
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include <spdlog/spdlog.h>

#include "application/CameraCheck.h"
#include "application/CameraFraming.h"
#include "application/RequestNames.h"
#include "application/SectionState.h"
#include "application/SelectionQueries.h"
#include "application/src/session/SessionData.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/InstanceDisplay.h"
#include "tools/TexturePositionTool.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;
using Result = std::expected<void, DocumentError>;

constexpr tools::ToolId kPickMaterialTool = 23;

/// Who answers a request that the session does not run: the plugin requests go to the
/// coordinator, the rest the session leaves to the application.
enum class Handler : std::uint8_t { Shell, PluginCoordinator };

// The index is the position of the request type in the gui::AppRequest variant, and both bounds
// are included: 33 gives Shell, 34 and 43 give PluginCoordinator, 44 gives Shell again. Adding,
// removing or moving a type ahead of this range shifts it, so the two numbers must change with the
// variant.
Handler HandlerOf(std::size_t index) { return index >= 34 && index <= 43 ? Handler::PluginCoordinator : Handler::Shell; }

/// A request that reaches the session without a handler here: a code 4 sentence, logged.
Result Unhandled(const gui::AppRequest& request) {
  std::string sentence(RequestName(request));
  // There is no default case, so a compiler that warns about unhandled enum values can point here
  // when Handler gains one.
  switch (HandlerOf(request.index())) {
    case Handler::Shell: sentence += " is handled by the application, not by the document session"; break;
    case Handler::PluginCoordinator:
      sentence += " is handled by the plugin coordinator, not by the document session";
      break;
  }
  // Logging comes before the return because the return moves the sentence away.
  spdlog::warn("{}", sentence);
  return Fail(DocumentErrorCode::kInvalidArgument, std::move(sentence));
}

/// The face an element names; an invalid face for anything else.
model::Face AsFace(const model::DrawingElement& element) {
  // Validity is tested first, so the kind is read from valid elements only. Callers must expect
  // the invalid face: the reset handler below treats it as nothing to do, while the positioning
  // handler hands it on to the tool.
  if (!element.IsValid() || element.Kind() != model::EntityKind::Face) return model::Face();
  return model::Face(element.State(), element.Id());
}

}  // namespace

/// One handler per request the session runs; everything else goes to Unhandled.
struct DocumentSession::Data::RequestHandlers {
  // Both members are borrowed. Dispatch makes this struct as a temporary for one std::visit call,
  // so a handler must not keep it or a reference to the request. The handlers are const, yet they
  // change the session through this reference.
  Data& d;
  // Held beside the visited alternative because the catch-all receives only the bare action, while
  // Unhandled needs the whole variant for its name and index.
  const gui::AppRequest& request;

  // Overload resolution prefers a plain function to a template on an equal match, so this one
  // catches just the actions with no overload of their own. A new request type therefore compiles
  // without a handler and fails at run time with the logged sentence; deleting an overload has the
  // same effect.
  template <typename Action>
  Result operator()(const Action&) const {
    return Unhandled(request);
  }

  Result operator()(const PickPaintMaterialAction&) const { return d.ActivateTool(kPickMaterialTool); }

  // A mesh or .skp file prepared off the main thread, then placed with the Paste tool.
  Result operator()(const ImportFileAction& a) const { return d.BeginImport(a); }

  // The edit commands: each wrapper runs on the edit state with a fresh command context.
  document::EditContext& Edit() const { return d.documentState->editContext; }
  // The wrappers below share this shape. The context is made per call because it holds a plain
  // pointer to the current document, and the edit state reports through the outcome it points to.
  // The session itself goes along as the last argument.
  Result operator()(const SetPaintColorAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetPaintColor(a, c, d);
  }
  Result operator()(const SelectPaintMaterialAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.PaintWithMaterial(a, c, d);
  }
  Result operator()(const EditMaterialColorAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.EditMaterialColor(a, c, d);
  }
  Result operator()(const EditMaterialTextureAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.EditMaterialTexture(a, c, d);
  }
  Result operator()(const RenameMaterialAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.RenameMaterial(a, c, d);
  }
  Result operator()(const DeleteMaterialAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.DeleteMaterial(a, c, d);
  }
  Result operator()(const RemoveUnusedMaterialsAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.RemoveUnusedMaterials(c, d);
  }
  Result operator()(const CreateMaterialAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.CreateMaterial(a, c, d);
  }
  // Unlike the material commands, the visibility commands receive the whole document state by
  // reference, so a document must be open when they run.
  Result operator()(const HideSelectionAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.ApplySelectionVisibility(*d.documentState, c, d);
  }
  Result operator()(const UnhideAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.UnhideRequest(a.scope, *d.documentState, c, d);
  }
  Result operator()(const SetHiddenAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetTargetVisibility(a, *d.documentState, c, d);
  }
  Result operator()(const RenameAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.Rename(a, c, d);
  }
  Result operator()(const SetFacingCameraAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetFacesCamera(a, c, d);
  }
  Result operator()(const SetAnnotationTextAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.EditText(a, c, d);
  }
  Result operator()(const SetTextStyleAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.ChangeTextStyle(a, c, d);
  }
  Result operator()(const Place3dTextAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.BeginText3dPlacement(a, c, d);
  }
  Result operator()(const Edit3dTextAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.RebuildText3d(a, c, d);
  }
  Result operator()(const DeleteGuidesAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.DeleteGuides(Edit(), c, d);
  }
  Result operator()(const DeleteSelectionAction&) const {
    // Selected plugin items go to their plugins; they make no model step.
    d.QueueSelectedPluginItemDeletions();
    CommandContext c = d.MakeCommandContext();
    // With only plugin items selected the element list is empty, and the request succeeds without
    // reaching the edit state. With two plugin items and one face selected, the items are queued
    // first and the face then goes through DeleteSelectionRequest.
    return Edit().selection.Elements().empty() ? Result{} : d.editState.DeleteSelectionRequest(Edit(), c, d);
  }
  Result operator()(const CopyAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.CopySelection(Edit(), c, d);
  }
  Result operator()(const CutAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.CutSelection(Edit(), c, d);
  }
  Result operator()(const PasteAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.Paste(c, d);
  }
  Result operator()(const PasteInPlaceAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.PasteInPlace(Edit(), c, d);
  }
  Result operator()(const MakeGroupAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.MakeGroup(Edit(), c, d);
  }
  Result operator()(const ExplodeSelectionAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.Explode(Edit(), c, d);
  }
  Result operator()(const MakeUniqueAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.MakeUnique(Edit(), c, d);
  }
  Result operator()(const MakeComponentAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.MakeComponent(a, Edit(), c, d);
  }
  // The selection commands act on the view's plugin items too.
  Result operator()(const ClearSelectionAction&) const {
    // Plugin items are selected in the view and model elements in the edit context, so clearing
    // one leaves the other; both have to be emptied.
    d.view.SetSelectedPickables({});
    return d.editState.SelectNone(Edit(), d);
  }
  Result operator()(const SelectAllAction&) const {
    // Drops the selected plugin items first, so they do not stay selected beside the model
    // elements chosen next.
    d.view.SetSelectedPickables({});
    CommandContext c = d.MakeCommandContext();
    return d.editState.SelectAll(Edit(), c, d);
  }
  Result operator()(const InvertSelectionAction&) const {
    Result inverted = d.editState.InvertSelection(Edit(), d);
    // The plugin half follows only when the model half succeeded. After a failure the plugin items
    // keep their selection, so the two halves do not end up inverted separately.
    if (inverted) d.InvertSelectedPluginItems();
    return inverted;
  }
  Result operator()(const SelectRelatedAction& a) const {
    d.view.SetSelectedPickables({});
    return d.editState.SelectRelated(a.relation, Edit(), d);
  }

  // Scenes, layers and section planes: each wrapper runs on the edit state.
  Result operator()(const AddSceneAction&) const {
    CommandContext c = d.MakeCommandContext();
    // The new scene takes the camera and section state as they are in the view at this moment. The
    // capture goes through c.document, which is null without an open document, so this handler
    // relies on one being there.
    return d.editState.AddScene(d.view.Camera(), CaptureSectionState(c.document->Model(), d.view), c, d);
  }
  Result operator()(const UpdateSceneAction& a) const {
    CommandContext c = d.MakeCommandContext();
    // Captures camera and section state afresh, just as adding a scene does, and hands them over
    // with the index of the scene to overwrite.
    return d.editState.UpdateScene(a.index, d.view.Camera(), CaptureSectionState(c.document->Model(), d.view), c, d);
  }
  Result operator()(const SetSceneSavesLayersAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SaveSceneLayers({a.index, a.savesLayers}, c, d);
  }
  Result operator()(const RenameSceneAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.RenameScene({a.index, a.name}, c, d);
  }
  Result operator()(const DeleteSceneAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.DeleteScene(a.index, c, d);
  }
  Result operator()(const MoveSceneAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.MoveScene({a.from, a.to}, c, d);
  }
  Result operator()(const SetSceneTransitionAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetSceneTransition(a.transition, c, d);
  }
  Result operator()(const AddLayerAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.AddLayer(c, d);
  }
  Result operator()(const RenameLayerAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.RenameLayer({a.layer, a.name}, c, d);
  }
  Result operator()(const SetLayerColorAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetLayerColor({a.layer, a.color}, c, d);
  }
  Result operator()(const SetLayerVisibleAction& a) const {
    CommandContext c = d.MakeCommandContext();
    // The request carries a plain bool; the edit state takes the named enum, so true becomes
    // Visible and false Hidden.
    return d.editState.SetLayerVisible(
        {a.layer, a.visible ? LayerVisibility::Visible : LayerVisibility::Hidden}, c, d);
  }
  Result operator()(const DeleteLayerAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.DeleteLayer(a.layer, c, d);
  }
  Result operator()(const SetSelectionLayerAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.MoveSelectionToLayer(a.layer, d.documentState->editContext, c, d);
  }
  Result operator()(const ToggleSectionCutAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.ToggleSectionPlane(d.documentState->editContext, c, d);
  }
  Result operator()(const ReverseSectionPlaneAction&) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.ReverseSectionPlane(d.documentState->editContext, c, d);
  }
  Result operator()(const SetSectionSymbolAction& a) const {
    CommandContext c = d.MakeCommandContext();
    return d.editState.SetSectionSymbol(a.sectionPlane, a.symbol, c, d);
  }

  // Changes the units of the open model through the edit state. The next handler differs: it only
  // stores units in the session and leaves the open document alone.
  Result operator()(const SetUnitSettingsAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.ChangeModelUnits(a.units, context, d);
  }

  Result operator()(const SetNewModelUnitsAction& a) const {
    // Checked before the assignment, so a refused request leaves the earlier newModelUnits in
    // place.
    if (!a.units.IsValid()) return Fail(DocumentErrorCode::kFailed, "Invalid unit settings");
    d.newModelUnits = a.units;
    return {};
  }

  Result operator()(const RevealHiddenAction& a) const {
    viewport::View& view = d.view;
    // When all three flags already match, the request ends here, and a tool operation in progress
    // is not cancelled for nothing.
    if (view.ShowsHiddenGeometry() == a.hiddenGeometry && view.ShowsHiddenObjects() == a.hiddenObjects &&
        view.ShowsGuides() == a.guides) {
      return {};
    }
    // The running operation is cancelled while the old flags still hold, before the setters change
    // what is shown.
    d.CancelToolOperation(tools::CancelReason::FocusLost);
    view.SetShowsHiddenGeometry(a.hiddenGeometry);
    view.SetShowsHiddenObjects(a.hiddenObjects);
    view.SetShowsGuides(a.guides);
    if (d.documentState) {
      // Runs after the setters so that the edit path is checked against the new flags, and before
      // RefreshBoundary, which reads the edit context this call may have changed. Without a
      // document the flags are still set and this part is skipped.
      d.RevalidateEditPath();
      d.navigation.RefreshBoundary(Edit(), view);
    }
    return {};
  }

  // Only asks for the replacement; whether and when the current document gives way is decided by
  // RequestReplacement, whose result is returned.
  Result operator()(const NewDocumentAction&) const { return d.RequestReplacement(NewDocumentReplacement{}); }

  Result operator()(const UndoAction&) const {
    // Scene playback stops before the history step and stays stopped even if Undo then reports an
    // error. Redo does the same.
    d.scenePlayer.Stop();
    CommandContext context = d.MakeCommandContext();
    return d.editState.Undo(context, d);
  }

  Result operator()(const RedoAction&) const {
    d.scenePlayer.Stop();
    CommandContext context = d.MakeCommandContext();
    return d.editState.Redo(context, d);
  }

  Result operator()(const RequestMakeComponentAction&) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.OpenComponentPrompt(d.documentState->editContext, context, d);
  }

  // Needs no command context, since it just drops the prompt state kept by the edit state.
  Result operator()(const CancelMakeComponentAction&) const { return d.editState.CancelComponentPrompt(); }

  // The geometry commands on the selection.
  Result operator()(const MakeFacesAction&) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.MakeFaces(d.documentState->editContext, context, d);
  }
  Result operator()(const DivideEdgesAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.DivideEdges(a, d.documentState->editContext, context, d);
  }
  Result operator()(const SoftenEdgesAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.SoftenEdges(a, d.documentState->editContext, context, d);
  }
  Result operator()(const SetEdgesSoftAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.SetEdgeFlags(a, d.documentState->editContext, context, d);
  }
  Result operator()(const IntersectFacesAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.IntersectFaces(a, d.documentState->editContext, context, d);
  }
  Result operator()(const CombineSolidsAction& a) const {
    CommandContext context = d.MakeCommandContext();
    return d.editState.CombineSolids(a, d.documentState->editContext, context, d);
  }

  Result operator()(const SetDialogPreviewAction& a) const {
    d.dialogPreview = a.preview;
    // Stored with the preview so that a reader can tell whether it belongs to the model now open.
    // It is 0 when the preview is set without a document.
    d.dialogPreviewModelId = d.documentState ? d.documentState->document.Model().GetId() : 0;
    return {};
  }

  Result operator()(const ZoomExtentsAction&) const {
    // Playback also drives the camera, so it is stopped first; otherwise a later step could move
    // the camera off the fitted view.
    d.scenePlayer.Stop();
    d.FitCameraTo(d.PresentedBounds());
    return {};
  }

  Result operator()(const ZoomSelectionAction&) const {
    std::optional<EditBinding> binding = d.Binding();
    // No document, a session that is not editable and a selection without bounds all end as an
    // empty optional, and so share the one message below.
    std::optional<cgmath::BBox3<double>> bounds = binding ? application::SelectionBounds(*binding) : std::nullopt;
    if (!bounds) return Fail(DocumentErrorCode::kInvalidArgument, "Select something to zoom to.");
    // Comes after the check, so a request with nothing to zoom to leaves both playback and camera
    // as they were.
    d.scenePlayer.Stop();
    d.FitCameraTo(bounds);
    return {};
  }

  Result operator()(const SetStandardViewAction& a) const {
    d.scenePlayer.Stop();
    // Sets the view direction before the fit, since the fit works on the camera as it then stands.
    // The enum is passed by its number, so its values must stay in step with the codes
    // StandardView expects.
    StandardView(d.view.Camera(), static_cast<std::int32_t>(a.view));
    d.FitCameraTo(d.PresentedBounds());
    return {};
  }

  Result operator()(const SetProjectionAction& a) const {
    d.view.Camera().SetPerspective(a.perspective);
    return {};
  }

  Result operator()(const ShowAxesAction& a) const {
    d.view.SetShowsAxes(a.shown);
    return {};
  }

  Result operator()(const ShowSectionDisplayAction& a) const {
    viewport::View& view = d.view;
    // The same early return as for hidden geometry: repeating the current three flags must not
    // cancel the tool. No edit path is rechecked here, as these flags concern only how sections
    // are drawn.
    if (view.ShowsSectionPlanes() == a.sectionPlanes && view.ShowsSectionCuts() == a.sectionCuts &&
        view.ShowsSectionFill() == a.sectionFill) {
      return {};
    }
    d.CancelToolOperation(tools::CancelReason::FocusLost);
    view.SetShowsSectionPlanes(a.sectionPlanes);
    view.SetShowsSectionCuts(a.sectionCuts);
    view.SetShowsSectionFill(a.sectionFill);
    return {};
  }

  Result operator()(const AlignViewToSectionAction&) const {
    std::optional<EditBinding> binding = d.Binding();
    std::optional<model::SectionPlane> plane = binding ? SelectedSectionPlane(*binding) : std::nullopt;
    // Fails before playback is stopped, so a wrong selection changes nothing. An absent binding
    // gives the same answer as a missing plane.
    if (!plane) return Fail(DocumentErrorCode::kFailed, "Select one section plane");
    d.scenePlayer.Stop();
    (void)AlignViewToSectionPlane(d.view.Camera(), *plane, binding->editPath.get());
    return {};
  }

  Result operator()(const ShowSceneAction& a) const {
    std::span<const model::Scene> scenes = d.CurrentScenes();
    // Valid indices run from 0 to size minus 1: with three scenes, 2 passes and 3 fails. An empty
    // list refuses every index.
    if (a.index >= scenes.size()) return Fail(DocumentErrorCode::kFailed, "There is no such scene");
    // A local copy, so a glide time given in the request applies to this one glide and does not
    // alter the transition stored in the model.
    model::SceneTransition transition = d.CurrentTransition();
    if (a.glideSeconds) {
      // An unacceptable time returns before the player is touched, so a glide or playback already
      // running goes on.
      if (auto valid = ValidateGlideTime(*a.glideSeconds); !valid) return valid;
      transition.glide_time = *a.glideSeconds;
    }
    d.scenePlayer.GlideToScene(a.index, d.view.Camera(), scenes, transition, d.NowNanoseconds());
    // Takes the first step within this request instead of leaving it to the next regular one.
    d.StepPlayback();
    return {};
  }

  Result operator()(const PlayScenesAction&) const {
    d.scenePlayer.Play(d.view.Camera(), d.CurrentScenes(), d.CurrentTransition(), d.NowNanoseconds());
    d.StepPlayback();
    return {};
  }

  Result operator()(const StopScenesAction&) const {
    d.scenePlayer.Stop();
    return {};
  }

  Result operator()(const SelectToolAction& a) const { return d.ActivateTool(a.tool); }
  Result operator()(const ChangeComponentAxesAction&) const { return d.editState.ChangeAxes(Edit(), d); }

  // Texture positioning.
  Result operator()(const PositionTextureAction& a) const {
    // The running operation ends before the tool context is built, so the context reflects the
    // state after the cancel. If the new tool then refuses to begin, the old operation stays
    // cancelled.
    d.CancelToolOperation(tools::CancelReason::FocusLost);
    const tools::ToolContext context = d.MakeToolContext();
    const cgmath::Point3<double> point{a.hit.point[0], a.hit.point[1], a.hit.point[2]};
    auto begun = tools::TexturePositionTool::BeginFromSelection(d.tools, context, AsFace(a.face), point);
    if (!begun) return Fail(DocumentErrorCode::kInvalidArgument, std::move(begun.error().message));
    // Once the tool has begun, the remains of the previous interaction are dropped: the routing,
    // the click count and the typed text. Otherwise a click or text meant for the old tool could
    // carry over into the new one.
    d.routing.ForgetInteraction();
    ClickTracker::Reset(d.clicks);
    d.toolText.clear();
    d.outcome.handled = true;
    return {};
  }

  Result operator()(const ResetTexturePositionAction& a) const {
    const model::Face face = AsFace(a.face);
    std::optional<EditBinding> binding = d.Binding();
    // A missing face, no editable document, or a face outside the context being edited is a quiet
    // success. Returning here also spares the running tool, which is cancelled only on the next
    // line.
    if (!face.IsValid() || !binding || !binding->editPath.get().Context().Contains(face)) return {};
    // Ends the tool's work before this handler opens its own operation on the same model.
    d.CancelToolOperation(tools::CancelReason::History);
    auto operation = binding->model.get().BeginOperation("Reset Texture Position");
    if (!operation) return Fail(DocumentErrorCode::kFailed, std::move(operation.error().message));
    // An empty optional removes the placement instead of setting a new one.
    if (auto cleared = face.SetTexturePlacement(*operation, std::nullopt); !cleared) {
      return Fail(DocumentErrorCode::kFailed, std::move(cleared.error().message));
    }
    // A face that had no placement gives an operation without changes. It is aborted, so nothing
    // is committed, and the outcome flags stay as they were.
    if (!operation->HasChanges()) {
      operation->Abort();
      return {};
    }
    if (auto committed = operation->Commit(); !committed) {
      return Fail(DocumentErrorCode::kFailed, std::move(committed.error().message));
    }
    // Set only after a successful commit, so an error on the way never reports a committed change.
    // Synchronize comes last because it has to see the committed model.
    d.outcome.handled = true;
    d.outcome.committed = true;
    return d.Synchronize();
  }

  Result operator()(const TexturePositionCommandAction& a) const {
    // The id is compared first, and the cast then confirms the type. With another tool active the
    // command has no target and counts as done, not as an error.
    if (d.tools.CurrentToolId() != tools::TexturePositionTool::kId) return {};
    auto* tool = dynamic_cast<tools::TexturePositionTool*>(d.tools.CurrentTool());
    if (tool == nullptr) return {};
    const tools::ToolAnswer answer = tool->HandleCommand(d.MakeToolContext(), a.command);
    if (!answer) return Fail(DocumentErrorCode::kInvalidArgument, answer.error().message);
    d.outcome.handled = true;
    // Only ever raises the flag: an answer without a change set leaves an earlier committed mark
    // in the outcome untouched.
    if (answer->changeSet) d.outcome.committed = true;
    if (answer->nextTool) {
      // The switch happens before Synchronize, so the session is brought up to date with the next
      // tool already current.
      if (auto activated = d.ActivateTool(*answer->nextTool); !activated) return activated;
    }
    return d.Synchronize();
  }

  // The Outliner and the open context. The Outliner's modifier bits are its click modes:
  // Ctrl adds, Shift toggles, both remove.
  Result operator()(const SelectOutlinerItemAction& a) const {
    // Modifiers of 0 mean a plain click, which replaces the selection, so the plugin items go too.
    // With Ctrl or Shift held they stay selected beside the Outliner's items.
    if (a.modifiers == 0) d.view.SetSelectedPickables({});
    if (auto navigated = d.Navigate(a.path, NavigationMode::Outliner, a.modifiers); !navigated) return navigated;
    d.outcome.handled = true;
    return {};
  }
  Result operator()(const OpenOutlinerMenuAction& a) const {
    // Asked for here in addition to the check in Execute, and before the tool is cancelled, so a
    // session that cannot be edited keeps its state.
    if (auto access = CheckSessionAccess(d.Availability(), AccessKind::Editable); !access) return access;
    d.CancelToolOperation(tools::CancelReason::FocusLost);
    // An item that is already selected leaves the selection alone, so the menu can act on several
    // items at once. Any other item is first selected as by a plain click, and the plugin items
    // are dropped only once that has worked.
    if (!tools::IsInstancePathSelected(Edit().selection, a.path)) {
      if (auto navigated = d.Navigate(a.path, NavigationMode::Outliner, 0); !navigated) return navigated;
      d.view.SetSelectedPickables({});
    }
    // Execute has cleared the previous context target before dispatching, so the one opened here
    // survives the request.
    d.OpenContextTarget({a.x, a.y}, std::nullopt);
    return {};
  }
  Result operator()(const EnterContextAction& a) const { return d.Navigate(a.path, NavigationMode::Enter, 0); }
  Result operator()(const LeaveContextAction&) const { return d.LeaveContext(); }

  // Execute has closed the menu already.
  Result operator()(const DismissContextMenuAction&) const { return {}; }
  // The session has nothing to do on exit; success tells the caller that the request passed the
  // access check.
  Result operator()(const ExitAction&) const { return {}; }
};


// Bundles pointers into the session, not copies: commands write straight into the session's
// outcome, and the document pointer is null when none is open. Use the context within one request
// and do not store it, as replacing the document would leave it dangling.
CommandContext DocumentSession::Data::MakeCommandContext() {
  return CommandContext{documentState ? &documentState->document : nullptr, &outcome, 0};
}

// Resolved anew on each call from the current model, selection and path. The result wraps
// references, which callers reach through get(), so it must not outlive a change of document. An
// empty result covers both no document and one that is not editable.
std::optional<EditBinding> DocumentSession::Data::Binding() {
  if (!documentState || !Availability().editable) return std::nullopt;
  document::EditContext& context = documentState->editContext;
  return ResolveEditPath(documentState->document.Model(), context.selection, context.path);
}

// std::visit picks the overload for the type the request holds. It throws on a variant without a
// value, which is why Execute turns such a request away first.
std::expected<void, DocumentError> DocumentSession::Data::Dispatch(const gui::AppRequest& request) {
  return std::visit(RequestHandlers{*this, request}, request);
}

// The single entry for requests. The order matters: value check, access check, closing the prompt
// and menu, then the handler. The outcome is not reset here, so flags from several requests add up
// until ResetOutcome is called.
std::expected<void, DocumentError> DocumentSession::Execute(const gui::AppRequest& request) {
  Data& d = *data_;
  if (request.valueless_by_exception()) {
    spdlog::error("A request without a value reached the session");
    return Fail(DocumentErrorCode::kInvalidArgument, "The request holds no value");
  }
  // A refused request returns before any state is touched, so an open component prompt or context
  // menu survives it.
  if (auto access = CheckSessionAccess(d.Availability(), RequiredAccess(request)); !access) return access;
  // Closed before dispatch, not after, so that a prompt opened by the handler itself is not shut
  // again at once.
  if (ClosesComponentPrompt(request)) d.editState.CloseComponentPrompt();
  d.contextTarget.reset();
  return d.Dispatch(request);
}

const std::optional<std::string>& DocumentSession::ComponentPrompt() const {
  return data_->editState.ComponentPrompt();
}
// Returns a reference to the live outcome, so its values change as later requests run; copy it to
// keep a result.
const InputOutcome& DocumentSession::Outcome() const { return data_->outcome; }
void DocumentSession::ResetOutcome() { data_->outcome = InputOutcome{}; }
const std::optional<DialogPreview>& DocumentSession::GetDialogPreview() const { return data_->dialogPreview; }
// Meaningful together with GetDialogPreview: compare it with the id of the open model before using
// the preview.
std::uint64_t DocumentSession::DialogPreviewModelId() const { return data_->dialogPreviewModelId; }
std::optional<EditBinding> DocumentSession::Binding() { return data_->Binding(); }

}  // namespace application
