// The shell's side of the agent protocol: the runtime at start, the requests it serves each
// frame, the explainer recording's input log and frames, the answer after a rendered frame,
// the frame pacing and the shutdown.
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/AgentBridge.h"
#include "app/AgentInput.h"
#include "app/AppImpl.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"

namespace {

// Uses the values' own equality and adds no tolerance, so any difference it sees makes
// CompleteAgentRequest treat the camera as moved.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

// Kinds whose answer carries the camera even when it stayed where it was; other kinds get it when
// it moved or when no start state was kept for the request.
bool ReportsCamera(mcp::RequestKind kind) {
  using K = mcp::RequestKind;
  return kind == K::CameraGet || kind == K::CameraSet || kind == K::CameraFit || kind == K::StateGet ||
         kind == K::OpenModel || kind == K::SceneShow;
}

// Kinds that report the recording status even when no recording runs and none has failed.
bool ReportsRecording(mcp::RequestKind kind) {
  using K = mcp::RequestKind;
  return kind == K::RecordingStart || kind == K::RecordingStop || kind == K::RecordingMark || kind == K::StateGet;
}

std::int64_t SteadyNowMs() { return SteadyNowNs() / 1000000; }

}  // namespace

// With the mode off, mcp_runtime stays null, and the other agent methods take that as "no agent".
// The runtime is moved into its member before the agent is built, because MakeAgentRuntime is
// handed the object held there.
void App::Impl::StartAgent() {
  if (options.mcp_mode == McpMode::Off) return;
  const mcp::Mode mode = options.mcp_mode == McpMode::Agent ? mcp::Mode::Agent : mcp::Mode::Input;
  auto started = mcp::Runtime::StartStdio(mode);
  if (!started) {
    std::fprintf(stderr, "plenora: %s\n", started.error().c_str());
    std::exit(1);
  }
  mcp_runtime = std::move(*started);
  agent = MakeAgentRuntime(*mcp_runtime);
}

// Polling and the quit request are handled on every call, also while a model loads; only input
// delivery and serving wait for the load.
void App::Impl::ProcessAgentRequests() {
  if (!mcp_runtime) return;
  mcp_runtime->PollInput();
  // Nothing is served until the model the requests would work on is there.
  if (!pending_open && !session.IsLoading()) {
    const std::pair<std::int32_t, std::int32_t> canvas = CanvasSize();
    DeliverAgentInput(mcp_runtime->InjectPendingInput(canvas.first, canvas.second));
    // Read after the input was delivered, not before, so the pointer is the request active now.
    // Its start state is recorded before it is served, or the comparison in CompleteAgentRequest
    // would miss what serving changed.
    const mcp::Request* request = mcp_runtime->ActiveRequest();
    RecordRequestStart(request);
    // A request stays active over several frames until it is answered. Remembering its sequence
    // keeps it from being served twice: if request 7 needs three frames to settle, it is served in
    // the first and skipped in the other two.
    if (request != nullptr && mcp_runtime->ReadyToComplete() && request->sequence != last_agent_request) {
      last_agent_request = request->sequence;
      ServeAgentRequest(*request);
    }
  }
  // An agent's quit ends the application without the unsaved-changes question.
  if (mcp_runtime->TakeQuitRequest() && window != nullptr) window->Quit();
}

// Keeps the state from before a request did anything, as the baseline for "moved", "committed" and
// "handled" in the answer. It is called before each input event and again before serving; the
// first call for a sequence wins, since a later one would take the request's own effects into the
// baseline.
void App::Impl::RecordRequestStart(const mcp::Request* request) {
  if (request == nullptr || (request_start_state && request_start_state->request == request->sequence)) return;
  RequestStart start;
  start.request = request->sequence;
  if (session.HasDocument()) {
    const model::Model& model = session.GetModel();
    start.model = model.GetId();
    start.revision = model.GetRevision();
    start.selection = session.GetSelection().Elements();
  }
  start.active_tool = session.ActiveToolId();
  start.current_tool = session.CurrentToolId();
  start.selection_hash = SelectionHash(start.selection);
  start.camera = session.GetCamera();
  start.modified = session.IsModified();
  start.modal = gui.IsInitialized() && gui.HasModal();
  request_start_state = std::move(start);
}

// Sets the flag that CaptureAgentPixels, RecordingFrameDue and CompleteAgentRequest read later, so
// it has to run before them in a frame. The flag is cleared first, so a decision from an earlier
// frame never carries over.
void App::Impl::DecideAgentCompletion(FramePlan& plan) {
  constexpr std::uint64_t kSettleLimitMs = 500;
  complete_agent_request = false;
  if (!mcp_runtime || plan.capture_request || session.IsLoading() || !mcp_runtime->ReadyToComplete()) return;
  // The answer describes a settled frame: no request of the interface waiting, the interface
  // idle, the camera still and the presentation made after the view took the request's input,
  // or half a second since the first wait.
  const bool settled = plan.requests.empty() && gui.IsIdle() && !session.Player().IsPlaying() &&
                       !session.Player().IsMoving() && !agent_input_after_presentation;
  // PostponeCompletion is asked only for an unsettled frame. Once it declines to wait longer, the
  // answer goes out with the frame as it is, so an endless scene playback can't hold a request
  // forever.
  if (!settled && mcp_runtime->PostponeCompletion(kSettleLimitMs)) return;
  complete_agent_request = true;
  plan.agent_image = mcp_runtime->WantsCapture();
}

// Answers the active request from the frame just made. The flag is cleared before anything else,
// so one decision gives at most one answer, and a request that CaptureAgentPixels already refused
// is not answered again.
void App::Impl::CompleteAgentRequest(const FramePlan& plan, std::vector<std::uint8_t> image) {
  if (!mcp_runtime || !complete_agent_request) return;
  complete_agent_request = false;
  const mcp::Request* request = mcp_runtime->ActiveRequest();
  if (request == nullptr) return;
  const std::uint64_t selectionCount = session.HasDocument() ? session.GetSelection().Elements().size() : 0;
  mcp::InteractionState state = FrameInteractionState(plan.presentation, selectionCount, true);
  if (session.HasDocument()) {
    state.revision = session.GetModel().GetRevision();
    const std::vector<model::DrawingElement>& selected = session.GetSelection().Elements();
    state.selectedItems = SelectedItemLabels(selected);
    state.selectionSize = SelectionSize(selected, session.EditPath().Transformation());
  }
  // False when the kept baseline belongs to another request or there is none. The answer then
  // carries the camera without comparing it, and the change flags aren't derived from a baseline.
  const bool startHere = request_start_state && request_start_state->request == request->sequence;
  const bool toolChanged = startHere && request_start_state->active_tool != session.ActiveToolId();
  // The key hints are listed when the state was asked for or when the request switched the active
  // tool, because the keys then differ from those the agent knew.
  if (request->kind == mcp::RequestKind::StateGet || toolChanged) {
    for (const tools::KeyHint& hint : plan.presentation.guidance.keyHints) {
      std::string keys;
      // Joins the keys that are present: "Ctrl", "" and "Z" become "Ctrl+Z", followed by ": " and
      // the action.
      for (const std::string_view key : {hint.key, hint.second, hint.third}) {
        if (key.empty()) continue;
        if (!keys.empty()) keys += "+";
        keys += key;
      }
      state.shortcuts.push_back(keys + ": " + std::string(hint.action));
    }
  }

  mcp::InteractionResult result;
  result.renderedFrame = mcp_runtime->RenderedFrames();
  result.state = std::move(state);
  result.captureSize = plan.canvas_size;
  result.includeInterface = capture.IncludeInterface();
  // The view's rectangle, in canvas pixels as the session keeps it.
  const application::ViewportSize view = session.GetViewportSize();
  if (view.width > 0 && view.height > 0) {
    const application::ViewportRect rect = session.GetViewportRect();
    // The edges are rounded and the size is taken from them, so the far edge stays within half a
    // pixel of the true one. With x = 10.4 and width = 20.3, the edges are 10 and 31 and the width
    // 21; rounding the width alone would give 20 and end at 30.
    const auto x0 = static_cast<std::int32_t>(std::lroundf(rect.x));
    const auto y0 = static_cast<std::int32_t>(std::lroundf(rect.y));
    const auto x1 = static_cast<std::int32_t>(std::lroundf(rect.x + rect.width));
    const auto y1 = static_cast<std::int32_t>(std::lroundf(rect.y + rect.height));
    result.viewport = {{x0, y0, x1 - x0, y1 - y0}};
  }
  const model::Camera camera = session.GetCamera();
  if (!startHere) {
    result.camera = camera;
  } else {
    const RequestStart& start = *request_start_state;
    const bool moved = !SameCamera(camera, start.camera);
    if (moved || ReportsCamera(request->kind)) result.camera = camera;
    // Scripts and model opening are left out of this comparison; for an opened model the committed
    // flag comes from shell_interaction further down.
    if (request->kind != mcp::RequestKind::RunScript && request->kind != mcp::RequestKind::OpenModel) {
      // Revisions are compared only within one model, as a number from another model says nothing
      // about a change in this one.
      const bool sameModel = session.HasDocument() && session.GetModel().GetId() == start.model;
      result.committed = sameModel && session.GetModel().GetRevision() != start.revision;
      const std::vector<model::DrawingElement> noSelection;
      const auto& selection = session.HasDocument() ? session.GetSelection().Elements() : noSelection;
      // The selection hashes are compared first, so the full element lists are walked only when
      // the hashes agree.
      result.handled = result.committed || moved || session.ActiveToolId() != start.active_tool ||
                       SelectionHash(selection) != start.selection_hash || selection != start.selection ||
                       session.IsModified() != start.modified ||
                       (gui.IsInitialized() && gui.HasModal()) != start.modal;
    }
  }
  MergeAgentInputNote(*request, plan, result);
  // A model that did not load answers with the message its load left.
  if (request->kind == mcp::RequestKind::OpenModel && session.LoadStatus() != application::LoadStatus::Installed) {
    shell_request_id.reset();
    const std::string& shown = plan.presentation.message;
    mcp_runtime->CompleteWithText(shown.empty() ? std::string("Could not open the model") : shown);
    return;
  }
  // Set by the open, save and scene requests when they succeed. This assigns committed and so
  // replaces the value compared and merged above. The strings are cleared after the move because a
  // moved-from string has no specified content, and the members are used again by later requests.
  if (shell_request_id == request->sequence) {
    result.output = std::move(shell_request_text);
    shell_request_text.clear();
    result.savedPath = std::move(shell_request_saved_path);
    shell_request_saved_path.clear();
    result.committed = shell_interaction.committed;
    shell_request_id.reset();
  }
  // The stop's last frame was stored by this frame's outputs.
  if (request->kind == mcp::RequestKind::RecordingStop) {
    // Finishing comes before the status is read below, so the answer to a stop describes the
    // recording after its end. If finishing fails, the error text is the whole answer.
    if (auto finished = capture.GetRecording().Finish(SteadyNowMs()); !finished) {
      mcp_runtime->CompleteWithText(finished.error());
      return;
    }
  }
  const mcp::RecordingStatus status = capture.GetRecording().Status(SteadyNowMs());
  if (status.active || !status.error.empty() || ReportsRecording(request->kind)) result.recording = status;
  if (plan.agent_image) {
    mcp_runtime->CompleteScreenshot(image, result);
  } else {
    mcp_runtime->CompleteActiveRequest(result);
  }
}

// Holds the loop to one frame per kAgentFrameNs, measured from the start of the frame, so the time
// spent on the frame counts towards the wait. A frame that overran its deadline isn't delayed
// during loading. Without an agent there is no pacing here.
void App::Impl::PaceFrame(std::int64_t frameStartNs) {
  if (!mcp_runtime) return;
  const std::int64_t deadline = frameStartNs + kAgentFrameNs;
  if (pending_open || session.IsLoading()) {
    const std::int64_t now = SteadyNowNs();
    if (deadline > now) std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
    return;
  }
  mcp_runtime->SleepUntilDue(deadline);
}

// The recording is closed first, and also when there is no runtime. A failure is only logged, as
// the application is closing.
void App::Impl::ShutDownAgent() {
  if (capture.GetRecording().IsActive()) {
    if (auto finished = capture.FinishRecording("application closed before recording_stop", SteadyNowMs());
        !finished) {
      spdlog::warn("Could not finalize recording: {}", finished.error());
    }
  }
  if (!mcp_runtime) return;
  // The releases of held input reach the interface and the view as the agent's.
  for (const mcp::InputEvent& event : mcp_runtime->Shutdown()) {
    // Converting an event needs the window's frame count and size. Without a window the events are
    // dropped, but Shutdown has already run, since the loop evaluates it once before the first
    // pass.
    if (window == nullptr) break;
    HandleEvent(ToWindowEvent(event, window->FrameCount(), window->FramebufferWidth(), window->FramebufferHeight()),
                true);
  }
}

// Input that arrives with no active request is logged without a sequence. A log that fails ends
// the recording but not the input: DeliverAgentInput still handles the event.
void App::Impl::LogAgentInput(const mcp::InputEvent& event) {
  const mcp::Request* request = mcp_runtime ? mcp_runtime->ActiveRequest() : nullptr;
  const std::optional<std::uint64_t> sequence =
      request != nullptr ? std::optional<std::uint64_t>(request->sequence) : std::nullopt;
  if (auto logged = capture.GetRecording().LogInput(event, sequence, SteadyNowMs()); !logged) {
    FailRecording(logged.error());
  }
}

// The message is stored as the reason the recording ended and then shown. If ending it fails too,
// that later error is shown instead.
void App::Impl::FailRecording(std::string message) {
  if (auto finished = capture.FinishRecording(message, SteadyNowMs()); !finished) message = finished.error();
  session.ShowMessage(message);
}

// Returns true when nothing was wanted or everything was delivered. On false, a recording that
// wanted the frame has been ended and a request due for its answer has received the error as text.
// It must run before CompleteAgentRequest, which sends the image filled in here.
bool App::Impl::CaptureAgentPixels(const FramePlan& plan, const CaptureResult& result,
                                   std::vector<std::uint8_t>& image) {
  if (!plan.recording_frame && !plan.agent_image) return true;
  // Takes two messages because the recording's reason and the agent's answer can differ, as for a
  // frame that wasn't rendered. Clearing the flag stops CompleteAgentRequest from answering a
  // second time.
  const auto refuse = [this, &plan](const std::string& recordingError, const std::string& answer) {
    if (plan.recording_frame) FailRecording(recordingError);
    if (complete_agent_request && mcp_runtime) {
      complete_agent_request = false;
      mcp_runtime->CompleteWithText(answer);
    }
    return false;
  };
  if (!result.rendered) return refuse("could not render recording frame", "could not prepare the framebuffer capture");
  auto pixels = render::ReadSnapshotPixels(snapshot_target);
  if (!pixels) return refuse(pixels.error(), pixels.error());
  const auto [width, height] = plan.canvas_size;
  // The agent's picture is encoded at once because the answer needs it in this frame. When the
  // recording wants the same frame, it stores these PNG bytes and nothing is encoded twice.
  if (plan.agent_image) {
    auto encoded = render::EncodeSnapshotPng(*pixels, width, height);
    if (!encoded) return refuse(encoded.error(), encoded.error());
    image = std::move(*encoded);
  }
  if (!plan.recording_frame) return true;

  const std::uint64_t selectionCount = session.HasDocument() ? session.GetSelection().Elements().size() : 0;
  const mcp::InteractionState state = FrameInteractionState(plan.presentation, selectionCount, false);
  const std::uint64_t frame = mcp_runtime ? mcp_runtime->RenderedFrames() : 0;
  mcp::Recording& recording = capture.GetRecording();
  std::expected<void, std::string> stored;
  if (plan.agent_image) {
    stored = recording.Capture(image, frame, state, SteadyNowMs());
  } else {
    // Taken before the encoder moves the pixels out; afterwards the vector no longer holds them
    // and its size would be wrong.
    const std::uint64_t byteCount = pixels->size();
    // The encoder owns the pixels: it runs on one of the recording's writer threads.
    mcp::FrameEncoder encoder = [pixels = std::move(*pixels), width,
                                 height]() -> std::expected<std::vector<std::uint8_t>, std::string> {
      return render::EncodeSnapshotPng(pixels, width, height);
    };
    stored = recording.CaptureFrame(std::move(encoder), byteCount, frame, state, SteadyNowMs());
  }
  if (!stored) return refuse(stored.error(), stored.error());
  return true;
}

// Depends on complete_agent_request, so it gives the right answer for a stop only after
// DecideAgentCompletion has run in this frame.
bool App::Impl::RecordingFrameDue() const {
  const mcp::Recording& recording = capture.GetRecording();
  if (!recording.IsActive()) return false;
  if (recording.FrameDue(SteadyNowMs())) return true;
  // The stop's own frame is the recording's last.
  const mcp::Request* request = mcp_runtime ? mcp_runtime->ActiveRequest() : nullptr;
  return complete_agent_request && request != nullptr && request->kind == mcp::RequestKind::RecordingStop;
}
