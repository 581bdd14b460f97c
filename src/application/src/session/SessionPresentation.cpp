// The presentation state of each frame and the view model that pairs it with the frame.
#include <utility>

#include "application/DocumentSession.h"
#include "application/PresentationBuilder.h"
#include "application/src/session/SessionData.h"

namespace application {

PresentationState DocumentSession::GetPresentationState() {
  Data& d = *data_;
  PresentationState state;
  const SessionDocument* document = d.documentState.get();
  FillPaintFacts(state, d.editState.paint, d.tools);
  FillSessionFacts(state, d.Availability(), document, d.editState, d.contextTarget, d.view, &d.presentation);
  state.unsavedChangesPrompt = d.pendingReplacement.has_value();
  state.loading = IsLoading();
  state.loadingFileName = FileNameText(d.load.path);
  state.message = d.message;
  state.messageSerial = d.messageSerial;
  state.importWarnings = d.importWarnings;
  state.newModelUnits = d.newModelUnits;
  state.scenesPlaying = d.scenePlayer.IsPlaying();
  state.sceneTransitionMoving = d.scenePlayer.IsMoving();
  state.playedScene = d.scenePlayer.CurrentScene();
  state.transitionSeconds = d.scenePlayer.TransitionSeconds();
  state.selectionClicks = d.selectionClicks;
  state.textEditRequests = d.textEditRequests;
  if (!d.initialized) return state;
  state = FillPresentationState(std::move(state), document, d.view, d.tools, d.sceneSync.HeldScene(),
                                {d.pointer.x, d.pointer.y}, &d.presentation);
  // A failed tool event's message stands in for the prompt until the next press.
  if (!d.toolText.empty()) {
    state.guidance.prompt = d.toolText;
    state.guidance.message = d.toolText;
    state.guidance.warning = true;
  }
  return state;
}

ViewModel DocumentSession::BuildViewModel() {
  ViewModel model;
  // The frame first: the tool's preview it records is what the overlay's labels and images
  // describe.
  model.frame = BuildFrameSnapshot();
  model.presentation = GetPresentationState();
  return model;
}

}  // namespace application
