// Viewport input: the session's own steps before an event reaches the current tool, the input
// feedback and the cursor.
#include <algorithm>

#include "application/src/session/SessionData.h"

namespace application {
namespace {

bool IsPress(const ViewportInput& input) {
  return input.kind == ViewportInputKind::MouseDown || input.kind == ViewportInputKind::KeyDown;
}

bool IsEscapePress(const ViewportInput& input) {
  return input.kind == ViewportInputKind::KeyDown && input.key == ViewportKey::Escape;
}

/// Enter, press, release, move and scroll carry the pointer's position.
bool CarriesPointer(ViewportInputKind kind) {
  switch (kind) {
    case ViewportInputKind::MouseEnter:
    case ViewportInputKind::MouseDown:
    case ViewportInputKind::MouseUp:
    case ViewportInputKind::MouseMove:
    case ViewportInputKind::MouseScroll: return true;
    case ViewportInputKind::MouseLeave:
    case ViewportInputKind::KeyDown:
    case ViewportInputKind::KeyUp:
    case ViewportInputKind::Character:
    case ViewportInputKind::FocusLost: return false;
  }
  return false;
}

}  // namespace

float DocumentSession::Data::ApplyViewSize(std::int32_t canvasWidth, std::int32_t canvasHeight, float uiScale) {
  const float scale = std::max(uiScale, 0.01f);
  const viewport::PixelSize size{static_cast<std::int32_t>(static_cast<float>(canvasWidth) / scale),
                                 static_cast<std::int32_t>(static_cast<float>(canvasHeight) / scale)};
  view.SetSize(size, {canvasWidth, canvasHeight}, scale);
  return scale;
}

void DocumentSession::Data::TrackPointer(const ViewportInput& input, std::uint16_t capture, float scale) {
  if (CarriesPointer(input.kind)) {
    pointer.x = input.x / scale;
    pointer.y = input.y / scale;
  }
  if (input.kind == ViewportInputKind::MouseEnter) pointer.inside = true;
  if (input.kind == ViewportInputKind::MouseLeave || input.kind == ViewportInputKind::FocusLost) {
    pointer.inside = false;
  }
  pointer.capture = capture;
}

void DocumentSession::HandleViewportInput(const ViewportInput& input, std::uint16_t capture,
                                          std::int32_t canvasWidth, std::int32_t canvasHeight, float uiScale) {
  Data& d = *data_;
  if (!d.initialized) return;
  // The Make Component prompt holds the viewport: Escape closes it, nothing else gets through.
  if (d.editState.ComponentPrompt().has_value()) {
    if (IsEscapePress(input)) d.editState.CloseComponentPrompt();
    return;
  }
  const float scale = d.ApplyViewSize(canvasWidth, canvasHeight, uiScale);
  d.TrackPointer(input, capture, scale);
  if (IsPress(input)) {
    d.toolText.clear();
    d.inputFeedback.message.clear();
  }
  // The event goes on to the current tool once tools are registered; with none, nothing in the
  // viewport answers it.
}

bool DocumentSession::WantsEveryPointerMove() const {
  // Only a current tool can ask for every move, and no tool is registered yet.
  return false;
}

ViewportCursor DocumentSession::UpdateCursor() const {
  // A tool's cursor shows only while a tool is current; without one the cursor is the default.
  return {};
}

InputFeedback DocumentSession::GetInputFeedback() const { return data_->inputFeedback; }

void DocumentSession::ResetInputFeedback() { data_->inputFeedback = {}; }

const std::string& DocumentSession::ToolText() const { return data_->toolText; }

const PointerState& DocumentSession::Pointer() const { return data_->pointer; }

}  // namespace application
