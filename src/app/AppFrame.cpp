// The frame step and the frame plan: session update, the window pass, snapshots, outputs,
// recovery; the command-line model opened in the first idle frame.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"

void App::Impl::Frame() {
  // 1. Nothing runs before the session has started.
  if (!session_initialized) return;
  const std::int64_t frameStart = SteadyNowNs();
  // 3. Without an interface, the events held back since the last frame go first; with one,
  //    each goes in the interface's frame that handles it.
  if (!gui.IsInitialized()) DeliverHandledInput(false);
  // 4. The agent's input and the one request it serves this frame.
  ProcessAgentRequests();
  // 5. A running animation export.
  CheckAnimationExport();
  // 6-7. Canvas and session: an agent's fixed canvas lays out the view and the interface at
  //      its size and at scale 1.
  const std::pair<std::int32_t, std::int32_t> canvas = CanvasSize();
  session.Update(canvas.first, canvas.second, UiScale());
  // 8. Usage milestones.
  ReportMilestones();
  // 9. Scripts.
  RunScripts();
  // 10. The frame plan.
  const FrameMarks drawn = CurrentMarks();
  FramePlan plan;
  BuildUiFrame(plan, canvas);
  // 11-14. The window pass, into the window's offscreen target: the same samples and resolve
  //        as a snapshot, so that a snapshot of the window is the window's picture. While the
  //        loading card's backdrop covers the window, only the interface is drawn, straight
  //        into the window: on a software renderer each pass, resolve and copy waits for every
  //        one of its threads, which the load keeps busy.
  const int windowWidth = window->FramebufferWidth();
  const int windowHeight = window->FramebufferHeight();
  const bool cardOnly = LoadingCardCoversWindow(plan, windowWidth, windowHeight);
  const bool offscreen = BeginWindowPass(windowWidth, windowHeight, !cardOnly);
  if (!cardOnly) renderer.DrawFrame(plan.frame);
  if (!plan.include_interface) gui.Render();
  render::gpu::EndPass();
  if (offscreen && !render::PresentSnapshot(window_target, windowWidth, windowHeight) && !window_target_warned) {
    spdlog::warn("Could not copy the frame to the window.");
    window_target_warned = true;
  }
  // 15-18. Snapshot pass, commit, outputs.
  const CaptureResult result = PrepareSnapshots(plan);
  render::gpu::Commit();
  if (mcp_runtime) mcp_runtime->CountFrame();
  CompleteFrameOutputs(plan, result);
  // 19. The frame's requests, after its outputs: what they start shows from the next frame.
  const bool requested = !plan.requests.empty();
  DispatchRequests(plan.requests);
  // 20. The file dialog that finished this frame.
  HandleFileDialogResult();
  // 21-23. Recovery last, after every change of the frame.
  OfferRecoveryFiles();
  CheckRestoredRecovery();
  AutosaveRecovery();
  // While nothing changes, the next frame waits for an event or the next timer.
  ScheduleNextFrame(drawn, requested, frameStart);
  PaceFrame(frameStart);
}

bool App::Impl::LoadingCardCoversWindow(const FramePlan& plan, int windowWidth, int windowHeight) const {
  // The card's backdrop is opaque and fills the interface's canvas; a capture needs the view.
  return plan.presentation.loading && gui.IsInitialized() && !plan.capture_needed && !plan.include_interface &&
         plan.canvas_size == std::pair<std::int32_t, std::int32_t>{windowWidth, windowHeight};
}

bool App::Impl::BeginWindowPass(int width, int height, bool offscreen) {
  if (offscreen && width > 0 && height > 0) {
    if (auto made = render::CreateSnapshotTarget(window_target, width, height, kFrameSampleCount)) {
      render::BeginSnapshotPassWithAction(window_target, pass_action);
      return true;
    } else if (!window_target_warned) {
      // The window still shows its frames, drawn into it directly without multisampling.
      spdlog::warn("Drawing into the window without its offscreen target: {}", made.error());
      window_target_warned = true;
    }
  }
  render::gpu::Pass pass;
  pass.action = pass_action;
  pass.swapchain = {width, height};
  pass.label = "window-pass";
  render::gpu::BeginPass(pass);
  return false;
}

void App::Impl::BuildUiFrame(FramePlan& plan, std::pair<std::int32_t, std::int32_t> canvasSize) {
  // 1-2. The session's frame, with the environment of the preferences.
  plan = FramePlan{};
  plan.canvas_size = canvasSize;
  // The view is laid out before its frame is recorded: in the interface's central area as the
  // last frame left it, or over the whole canvas for a capture served this frame that leaves
  // the interface out.
  // The command-line script runs before the command-line captures.
  const bool scriptWaits = !command_line_script_done && !options.script_path.empty();
  const bool wholeCanvas = !pending_open.has_value() && !session.IsLoading() && !scriptWaits &&
                           !capture_queue.empty() && gui_drew_once && gui.IsIdle() &&
                           capture_queue.front().kind != SnapshotKind::Interface;
  // An agent whose captures leave the interface out has the view over the whole canvas.
  const bool interfaceExcluded = mcp_runtime && !capture.IncludeInterface();
  const auto viewArea = [&]() -> std::optional<application::ViewportRect> {
    const gui::ViewportRect area = gui.GetViewportRect();
    if (!area.valid || wholeCanvas || interfaceExcluded) return std::nullopt;
    return application::ViewportRect{area.x, area.y, area.width, area.height};
  };
  session.SetViewportRect(viewArea());
  application::ViewModel viewModel = session.BuildViewModel();
  agent_input_after_presentation = false;
  plan.presentation = std::move(viewModel.presentation);
  plan.frame = std::move(viewModel.frame);
  // 3. The script console.
  PresentScripts(plan.presentation);
  // 4. The plugins and their surfaces.
  if (plugins) plugins->DescribeExtensions(plan.presentation);
  // The frame shows the presented scene's model and revision.
  if (const auto& scene = session.PresentedScene()) {
    plan.frame.model_id = scene->modelId;
    plan.frame.revision = scene->modelRevision;
  }
  // 5-6. The save questions and the title.
  PresentSaveQuestions(plan.presentation);
  UpdateWindowTitle(plan.presentation);
  CheckCommandLineLoad();
  // 7. Captures wait for the command-line model and script and for loads; with no interface
  //    yet, the interface counts as drawn and idle.
  const bool blocked = pending_open.has_value() || session.IsLoading() || scriptWaits;
  if (!blocked && !capture_queue.empty() && gui_drew_once && gui.IsIdle()) {
    plan.capture_request = capture_queue.front();
  }
  // 8-10. The interface's frame; a plan built before start-up has no interface to draw.
  if (gui.IsInitialized()) {
    gui.NewFrame({canvasSize.first, canvasSize.second, window != nullptr ? window->FrameDuration() : 0.0,
                  UiScale()});
    // The events this interface frame handled reach the view with its capture, before the
    // interface draws: what they start shows from the next frame.
    DeliverHandledInput(false);
    // "Agent has control" while an agent drives the program, unless the panel is hidden.
    std::optional<gui::AutomationPresentation> automation;
    if (mcp_runtime) {
      automation = gui::AutomationPresentation{.pointer = mcp_runtime->PointerPosition(),
                                               .showStatus = !options.hide_automation_panel};
    }
    plan.requests = gui.Draw(plan.presentation, session.HasDocument() ? &session.GetModel() : nullptr, automation);
  }
  gui_drew_once = true;
  // 11. The 3D view lies in the interface's central area, unless this frame's capture leaves
  //     the interface out.
  session.SetViewportRect(viewArea());
  // 12. The command-line model, once the interface is idle.
  if (pending_open && gui.IsIdle()) {
    const std::filesystem::path path = std::move(*pending_open);
    pending_open.reset();
    if (auto opened = OpenModel(path); !opened) {
      session.ShowMessage(opened.error().message);
      if (!capture_queue.empty()) Fail(opened.error().message);
    } else {
      command_line_load_pending = true;
    }
  }
  // 13-14. Cursor and environment.
  gui.UpdateMouseCursor(CursorRequestFor(session.UpdateCursor()));
  plan.frame.sky_settings = gui.GetEnvironment();
  // The agent's request is answered after this frame when the frame has settled and no
  // queued capture takes the snapshot pass.
  DecideAgentCompletion(plan);
  // 20-21. Capture flags.
  // 18. The feedback form's picture, with the interface, when no queued capture is served.
  plan.workspace_capture = !blocked && !plan.capture_request && workspace_capture_pending;
  // 17. The explainer recording takes a frame on its grid, and the stop's last frame.
  plan.recording_frame = !blocked && !plan.capture_request && RecordingFrameDue();
  // 19. The running animation export takes a frame that no other capture needs.
  plan.animation_frame = !blocked && animation_export.has_value() && !plan.capture_request &&
                         !plan.workspace_capture && !plan.agent_image && !plan.recording_frame;
  plan.capture_needed = plan.capture_request.has_value() || plan.workspace_capture || plan.agent_image ||
                        plan.recording_frame || plan.animation_frame;
  plan.include_interface = plan.workspace_capture ||
                           ((plan.agent_image || plan.recording_frame) && capture.IncludeInterface()) ||
                           (plan.capture_request && plan.capture_request->kind == SnapshotKind::Interface);
}

void App::Impl::CheckCommandLineLoad() {
  if (!command_line_load_pending || session.IsLoading()) return;
  command_line_load_pending = false;
  if (session.LoadStatus() != application::LoadStatus::Failed) return;
  // A snapshot of the empty model in place of the named one would look like success.
  if (!capture_queue.empty()) {
    capture_queue.clear();
    Fail(session.Message());
  }
}

void App::Impl::UpdateWindowTitle(const application::PresentationState& presentation) {
  if (presentation.windowTitle == window_title) return;
  window_title = presentation.windowTitle;
  if (window != nullptr) window->SetTitle(window_title);
}
