// When the interface next changes by itself: the frames input needs to settle, held keys and
// drags, and ImGui's own timers (hover delays, the caret's blink, the layout file's save).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/src/frame/GuiData.h"

namespace gui {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
/// ImGui settles hover, activation and popups over the frames after an input.
constexpr int kSettleFrames = 3;
/// A wake-up lands just past the threshold it waits for.
constexpr double kPastThreshold = 0.002;
/// ImGui's caret: shown for the first 0.8 s of every 1.2 s once its delay after input ends.
constexpr double kCaretPeriod = 1.2;
constexpr double kCaretShown = 0.8;
/// The hover time after which BeginMenu opens a submenu without a click.
constexpr double kMenuHoverOpen = 0.30;

/// Seconds until `timer`, which grows with frame time, reaches `threshold`; never once it has.
double Until(double timer, double threshold) { return timer < threshold ? threshold - timer + kPastThreshold : kNever; }

/// Seconds until the caret of the active text field shows or hides next.
double UntilCaretChange(const ImGuiInputTextState& state) {
  const double anim = state.CursorAnim;
  if (anim <= 0) return -anim + kPastThreshold;
  const double phase = std::fmod(anim, kCaretPeriod);
  return (phase <= kCaretShown ? kCaretShown - phase : kCaretPeriod - phase) + kPastThreshold;
}

bool IsModifierKey(ImGuiKey key) {
  switch (key) {
    case ImGuiKey_LeftShift:
    case ImGuiKey_RightShift:
    case ImGuiKey_LeftCtrl:
    case ImGuiKey_RightCtrl:
    case ImGuiKey_LeftAlt:
    case ImGuiKey_RightAlt:
    case ImGuiKey_LeftSuper:
    case ImGuiKey_RightSuper:
      return true;
    default:
      return key >= ImGuiKey_ReservedForModCtrl && key <= ImGuiKey_ReservedForModSuper;
  }
}

/// A mouse button, or a key other than a modifier, is down: ImGui repeats keys and follows
/// drags by frame time.
bool AnythingHeld(const ImGuiIO& io) {
  for (const bool down : io.MouseDown) {
    if (down) return true;
  }
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
    const auto named = static_cast<ImGuiKey>(key);
    if (!IsModifierKey(named) && ImGui::IsKeyDown(named)) return true;
  }
  return false;
}

/// A window that is still being measured or fitted shows its final layout in a later frame.
bool WindowSettling(const ImGuiContext& g) {
  for (const ImGuiWindow* window : g.Windows) {
    if (!window->Active) continue;
    if (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0) return true;
    if (window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0) return true;
  }
  return false;
}

}  // namespace

double Gui::SecondsUntilChange() const {
  const Data& d = *data_;
  if (!d.initialized) return kNever;
  ImGui::SetCurrentContext(d.context);
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  if (d.inputHandled < d.inputQueued || d.framesSinceInput < kSettleFrames) return 0;
  if (d.resetLayout || d.themeChangePending || d.aboutRequested) return 0;
  if (!IsIdle() || WindowSettling(g) || g.DragDropActive || g.NavWindowingTarget != nullptr) return 0;
  if (AnythingHeld(io)) return 0;
  const bool typing = g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
  if (g.ActiveId != 0 && !typing) return 0;

  double due = kNever;
  if (typing && io.ConfigInputTextCursorBlink) due = std::min(due, UntilCaretChange(g.InputTextState));
  // Tooltips wait for the pointer to rest and for their item's hover delay.
  if (g.HoveredWindow != nullptr) {
    due = std::min(due, Until(g.MouseStationaryTimer, g.Style.HoverStationaryDelay));
    if (g.HoveredId != 0) due = std::min(due, Until(g.MouseStationaryTimer, kMenuHoverOpen));
  }
  if (g.HoverItemDelayId != 0) {
    due = std::min(due, Until(g.HoverItemDelayTimer, g.Style.HoverDelayShort));
    due = std::min(due, Until(g.HoverItemDelayTimer, g.Style.HoverDelayNormal));
  }
  if (g.HoveredId != 0) due = std::min(due, Until(g.HoveredIdTimer, kMenuHoverOpen));
  // The layout file is written once its changes have rested for ImGui's saving interval.
  if (g.SettingsDirtyTimer > 0) due = std::min(due, static_cast<double>(g.SettingsDirtyTimer) + kPastThreshold);
  return due;
}

}  // namespace gui
