// Double-clicks counted by the presses' arrival times.
#include "gui/src/frame/ClickTiming.h"

#include <imgui_internal.h>

namespace gui {
namespace {

/// Presses of `button` that ImGui has queued and not yet handled.
int PendingPresses(int button) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  int pending = 0;
  for (const ImGuiInputEvent& e : g.InputEventsQueue) {
    if (e.Type == ImGuiInputEventType_MouseButton && e.MouseButton.Button == button && e.MouseButton.Down) ++pending;
  }
  return pending;
}

}  // namespace

void ClickTiming::Offered(int button, double time, int queuedBefore) {
  if (button < 0 || button >= ImGuiMouseButton_COUNT) return;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui drops a press when the button is already down.
  if (g.InputEventsQueue.Size <= queuedBefore) return;
  const ImGuiInputEvent& e = g.InputEventsQueue.back();
  if (e.Type != ImGuiInputEventType_MouseButton || e.MouseButton.Button != button || !e.MouseButton.Down) return;
  Button& b = buttons_[button];
  b.queued.push_back(time);
  // Presses ImGui never handles (its queue was cleared) must not pile up.
  while (b.queued.size() > 64) b.queued.pop_front();
}

void ClickTiming::Recount() {
  ImGuiIO& io = ImGui::GetIO();
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    if (!io.MouseClicked[button]) continue;
    Button& b = buttons_[button];
    // The press handled this frame is the newest one queued before those still waiting.
    const int index = static_cast<int>(b.queued.size()) - PendingPresses(button) - 1;
    if (index < 0) {
      b.lastClick = 0.0;
      b.lastCount = io.MouseClickedCount[button];
      continue;
    }
    const double time = b.queued[static_cast<std::size_t>(index)];
    b.queued.erase(b.queued.begin(), b.queued.begin() + index + 1);
    if (time <= 0.0) {
      b.lastClick = 0.0;
      b.lastCount = io.MouseClickedCount[button];
      continue;
    }
    const ImVec2 moved{io.MousePos.x - b.lastPosition.x, io.MousePos.y - b.lastPosition.y};
    const bool repeated = b.lastClick > 0.0 && time - b.lastClick < io.MouseDoubleClickTime &&
                          ImLengthSqr(moved) < io.MouseDoubleClickMaxDist * io.MouseDoubleClickMaxDist;
    b.lastCount = repeated ? b.lastCount + 1 : 1;
    b.lastClick = time;
    b.lastPosition = io.MousePos;
    io.MouseClickedLastCount[button] = static_cast<ImU16>(b.lastCount);
    io.MouseClickedCount[button] = static_cast<ImU16>(b.lastCount);
    io.MouseDoubleClicked[button] = b.lastCount == 2;
  }
}

}  // namespace gui
