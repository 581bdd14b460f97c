// Window events: mouse moves held back and merged, layout keys, the quit rule, drops.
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
    case EventType::MouseLeave: return true;
    default: return false;
  }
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

void App::Impl::OnEvent(const platform::WindowEvent& event) {
  platform::WindowEvent copy = MapKeyToLayout(event, [this](int key, int scanCode) {
    return window != nullptr ? window->LayoutCharacter(key, scanCode) : 0u;
  });
  // No tool wants every move yet: moves are merged into one per frame.
  if (copy.type == platform::EventType::MouseMove) {
    if (held_mouse_move) {
      copy.mouse_dx += held_mouse_move->mouse_dx;
      copy.mouse_dy += held_mouse_move->mouse_dy;
    }
    held_mouse_move = std::move(copy);
    return;
  }
  if (std::optional<platform::WindowEvent> held = std::exchange(held_mouse_move, std::nullopt)) {
    HandleEvent(*held, false);
  }
  HandleEvent(copy, false);
}

void App::Impl::HandleEvent(const platform::WindowEvent& event, bool /*fromAgent*/) {
  // 1. Input time for the recovery copy's quiet second; key releases do not count.
  if (IsInputEvent(event.type)) last_input_ns = SteadyNowNs();
  // 2. Quitting with unsaved changes waits for the user's answer.
  if (event.type == platform::EventType::QuitRequested) {
    if (session.IsModified() || quit_requested) {
      if (window != nullptr) window->CancelQuit();
      quit_requested = true;
    }
    return;
  }
  // 4. Drops.
  if (event.type == platform::EventType::FilesDropped) {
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
    session.ShowMessage("Choose a .skp or .plen file, or a file Plenora or a plugin imports.");
    return;
  }
}

std::expected<void, document::DocumentError> App::Impl::OpenModel(const std::filesystem::path& path) {
  auto opened = session.Open(path);
  if (opened) dialog_folder = path.parent_path();
  return opened;
}
