// Window events: layout keys, the quit rule, events held until the interface's frame handles
// them (moves merged), drops.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"
#include "app/ViewportInputMapping.h"

namespace {

bool IsInputEvent(platform::EventType type) {
  using platform::EventType;
  switch (type) {
    case EventType::KeyDown:
    case EventType::Char:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseScroll:
    case EventType::MouseMove:
    case EventType::MouseEnter:
    case EventType::MouseLeave:
      return true;
    default:
      return false;
  }
}

/// The pointer events that an agent sends past the interface when captures leave it out.
bool IsPointerEvent(platform::EventType type) {
  using platform::EventType;
  return type == EventType::MouseDown || type == EventType::MouseUp || type == EventType::MouseScroll ||
         type == EventType::MouseMove || type == EventType::MouseEnter || type == EventType::MouseLeave;
}

/// The extension in lower case, ASCII letters only.
std::string LowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

gui::CursorRequest CursorRequestFor(const application::ViewportCursor& cursor) {
  switch (cursor.kind) {
    case application::CursorKind::Default:
      return {0, 0};
    case application::CursorKind::Tool:
      return {1, cursor.tool};
    case application::CursorKind::MaterialPicker:
      return {2, 0};
    case application::CursorKind::Rejected:
      return {3, 0};
  }
  return {0, 0};
}

void App::Impl::OnEvent(const platform::WindowEvent& event) {
  HandleEvent(MapKeyToLayout(event,
                             [this](int key, int scanCode) {
                               return window != nullptr ? window->LayoutCharacter(key, scanCode) : 0u;
                             }),
              false);
}

void App::Impl::HandleEvent(const platform::WindowEvent& event, bool fromAgent) {
  // 1. Input time for the recovery copy's quiet second; key releases do not count.
  if (IsInputEvent(event.type)) last_input_ns = SteadyNowNs();
  // 2. Quitting with unsaved changes waits for the user's answer; so does a quit the
  //    interface must first ask about.
  if (event.type == platform::EventType::QuitRequested) {
    if (gui.ConfirmQuit()) {
      if (window != nullptr) window->CancelQuit();
      ReleaseInput();
      return;
    }
    if (session.IsModified() || quit_requested) {
      if (window != nullptr) window->CancelQuit();
      quit_requested = true;
      ReleaseInput();
    }
    return;
  }
  // 3. The interface first: what it consumes goes no further. The agent's pointer goes past
  //    it when captures leave the interface out, unless a modal waits for an answer.
  const bool interfaceFirst = !fromAgent || capture.IncludeInterface() || !IsPointerEvent(event.type) ||
                              (gui.IsInitialized() && gui.HasModal());
  if (interfaceFirst && gui.HandleEvent(event)) {
    if (fromAgent) input_interaction.handled = true;
    gui.UpdateMouseCursor(CursorRequestFor(session.UpdateCursor()));
    return;
  }
  // The rest waits for the interface's frame that handles it, so that the view takes it with
  // the interface's capture at the event's own position and in its own order.
  const std::uint64_t ticket = gui.QueuedInputCount();
  const bool move = event.type == platform::EventType::MouseMove;
  if (move && !pending_input.empty() && pending_input.back().event.type == platform::EventType::MouseMove &&
      pending_input.back().from_agent == fromAgent && !session.WantsEveryPointerMove()) {
    QueuedInput& held = pending_input.back();
    platform::WindowEvent merged = event;
    merged.mouse_dx += held.event.mouse_dx;
    merged.mouse_dy += held.event.mouse_dy;
    held = {std::move(merged), ticket, fromAgent};
  } else {
    pending_input.push_back({event, ticket, fromAgent});
  }
  if (!gui.IsInitialized()) DeliverHandledInput(true);
}

void App::Impl::DeliverHandledInput(bool keepTrailingMove) {
  const std::uint64_t handled = gui.HandledInputCount();
  while (!pending_input.empty() && pending_input.front().ticket <= handled) {
    if (keepTrailingMove && pending_input.size() == 1 &&
        pending_input.front().event.type == platform::EventType::MouseMove) {
      return;
    }
    const platform::WindowEvent event = std::move(pending_input.front().event);
    const bool fromAgent = pending_input.front().from_agent;
    pending_input.pop_front();
    // 4. Drops.
    if (event.type == platform::EventType::FilesDropped) {
      HandleDrop(event);
      continue;
    }
    // 5. The viewport; nothing reaches it while a model is on its way.
    const std::optional<application::ViewportInput> input = ToViewportInput(event);
    if (!input) continue;
    // The interface's wish to hold the mouse or keyboard does not block the agent's input
    // while captures leave the interface out.
    std::uint16_t held = application::kCaptureNone;
    gui::Gui::InputCapture wanted = gui.GetInputCapture();
    if (fromAgent && !capture.IncludeInterface()) wanted = {};
    if (wanted.mouse) held = static_cast<std::uint16_t>(held | application::kCapturePointer);
    if (wanted.keyboard) held = static_cast<std::uint16_t>(held | application::kCaptureKeyboard);
    if (fromAgent) {
      using platform::EventType;
      const bool button = event.type == EventType::MouseDown || event.type == EventType::MouseUp ||
                          event.type == EventType::MouseScroll;
      const bool typing = event.type == EventType::KeyDown || event.type == EventType::Char;
      if ((button && wanted.mouse) || (typing && wanted.keyboard)) input_interaction.handled = true;
    }
    if (pending_open || session.IsLoading()) held = application::kCaptureBoth;
    const std::pair<std::int32_t, std::int32_t> canvas =
        window != nullptr ? CanvasSize() : std::pair{event.framebuffer_width, event.framebuffer_height};
    session.HandleViewportInput(*input, held, canvas.first, canvas.second, UiScale());
    if (fromAgent) {
      MergeSessionOutcome();
      agent_input_after_presentation = true;
    }
  }
}

bool App::Impl::HasPendingInput() const {
  return !pending_input.empty() || gui.HandledInputCount() < gui.QueuedInputCount();
}

void App::Impl::HandleDrop(const platform::WindowEvent& event) {
  if (quit_requested) return;
  if (event.dropped_files.size() != 1) {
    session.ShowMessage("Drop one file at a time.");
    return;
  }
  const std::filesystem::path path(event.dropped_files.front());
  const std::string extension = LowerExtension(path);
  if (extension == ".skp" || extension == ".plen") {
    if (auto opened = OpenModel(path); !opened) session.ShowMessage(opened.error().message);
    return;
  }
  if (!ImportFile(path)) session.ShowMessage("Choose a .skp or .plen file, or a file Plenora or a plugin imports.");
}

void App::Impl::ReleaseInput() {
  // The interface and the viewport see every held button and key released while a quit is
  // held back.
  platform::WindowEvent focusLost;
  focusLost.type = platform::EventType::Unfocused;
  if (mcp_runtime) {
    const std::array<float, 2> pointer = mcp_runtime->LastPointerPosition();
    focusLost.mouse_x = pointer[0];
    focusLost.mouse_y = pointer[1];
  }
  float dpiScale = 1.0f;
  if (window != nullptr) {
    focusLost.frame_count = window->FrameCount();
    focusLost.window_width = window->WindowWidth();
    focusLost.window_height = window->WindowHeight();
    focusLost.framebuffer_width = window->FramebufferWidth();
    focusLost.framebuffer_height = window->FramebufferHeight();
    dpiScale = window->DpiScale();
  } else {
    focusLost.framebuffer_width = session.View().Size().width;
    focusLost.framebuffer_height = session.View().Size().height;
  }
  (void)gui.HandleEvent(focusLost);
  if (const std::optional<application::ViewportInput> input = ToViewportInput(focusLost)) {
    session.HandleViewportInput(*input, application::kCaptureNone, focusLost.framebuffer_width,
                                focusLost.framebuffer_height, dpiScale);
  }
}

void App::Impl::MergeSessionOutcome() {
  const application::InputOutcome& outcome = session.Outcome();
  input_interaction.handled = input_interaction.handled || outcome.handled;
  input_interaction.committed = input_interaction.committed || outcome.committed;
  if (!outcome.inferenceKinds.empty()) input_interaction.inferenceKinds = outcome.inferenceKinds;
  if (outcome.inputPoint) input_interaction.inputPoint = outcome.inputPoint;
  if (!outcome.message.empty()) input_interaction.message = outcome.message;
}

std::expected<void, document::DocumentError> App::Impl::OpenModel(const std::filesystem::path& path) {
  auto opened = session.Open(path);
  if (opened) dialog_folder = path.parent_path();
  return opened;
}
