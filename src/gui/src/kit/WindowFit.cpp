// Floating windows and popups kept whole inside the main window's work area.
#include "gui/WindowFit.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace gui {
namespace {

/// What the fit saw of a window when it last looked.
struct Seen {
  ImVec2 workMin{0, 0};
  ImVec2 workMax{0, 0};
  bool userPlaced = false;  ///< moved or resized by hand since it appeared
};

struct FitState {
  ImGuiContext* context = nullptr;
  std::unordered_map<ImGuiID, Seen> seen;
};

FitState& StateFor(ImGuiContext* context) {
  static FitState state;
  if (state.context != context) {
    state = FitState{};
    state.context = context;
  }
  return state;
}

/// ImGui's place for a new window without a position.
ImVec2 DefaultPosition() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return {viewport->Pos.x + 60.0f, viewport->Pos.y + 60.0f};
}

bool Same(ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f; }

/// The top-left corner the caller's position for this frame gives a window of `size`; none
/// when the caller set none that applies now.
std::optional<ImVec2> CallerCorner(const ImGuiContext& g, bool appearing, ImVec2 size) {
  const ImGuiNextWindowData& next = g.NextWindowData;
  if ((next.Flags & ImGuiNextWindowDataFlags_HasPos) == 0) return std::nullopt;
  const ImGuiCond cond = next.PosCond;
  const bool applies = cond == 0 || (cond & ImGuiCond_Always) != 0 || ((cond & ImGuiCond_Appearing) != 0 && appearing);
  if (!applies) return std::nullopt;
  return ImVec2{next.PosVal.x - size.x * next.PosPivotVal.x, next.PosVal.y - size.y * next.PosPivotVal.y};
}

/// The size the caller asked for this frame, where it asked for one on an axis.
ImVec2 CallerSize(const ImGuiContext& g, ImVec2 size) {
  const ImGuiNextWindowData& next = g.NextWindowData;
  if ((next.Flags & ImGuiNextWindowDataFlags_HasSize) == 0 || (next.SizeCond & ~ImGuiCond_Always) != 0) return size;
  return {next.SizeVal.x > 0 ? next.SizeVal.x : size.x, next.SizeVal.y > 0 ? next.SizeVal.y : size.y};
}

bool HeldByUser(const ImGuiContext& g, ImGuiWindow* window) {
  if (g.MovingWindow != nullptr && g.MovingWindow->RootWindow == window) return true;
  if (g.ActiveId == 0) return false;
  for (int n = 0; n < 4; ++n) {
    if (g.ActiveId == ImGui::GetWindowResizeCornerID(window, n) ||
        g.ActiveId == ImGui::GetWindowResizeBorderID(window, static_cast<ImGuiDir>(n))) {
      return true;
    }
  }
  return false;
}

}  // namespace

WorkArea MainWorkArea() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return {viewport->WorkPos, {viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y}};
}

FittedRect FitInside(const WorkArea& area, ImVec2 position, ImVec2 size) {
  const ImVec2 room{std::max(area.max.x - area.min.x, 0.0f), std::max(area.max.y - area.min.y, 0.0f)};
  const ImVec2 fitted{std::min(size.x, room.x), std::min(size.y, room.y)};
  return {{std::clamp(position.x, area.min.x, area.max.x - fitted.x),
           std::clamp(position.y, area.min.y, area.max.y - fitted.y)},
          fitted};
}

void FitNextWindow(const char* name, ImVec2 size, ImVec2 minimum) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const WorkArea area = MainWorkArea();
  const ImVec2 room{std::max(area.max.x - area.min.x, 1.0f), std::max(area.max.y - area.min.y, 1.0f)};
  ImGui::SetNextWindowSizeConstraints({std::min(minimum.x, room.x), std::min(minimum.y, room.y)}, room);
  ImGuiWindow* window = ImGui::FindWindowByName(name);
  if (window == nullptr) {
    // First use: the layout file's place and size, else the asked size at ImGui's place.
    if (const ImGuiWindowSettings* settings = ImGui::FindWindowSettingsByID(ImHashStr(name))) {
      const ImVec2 saved{static_cast<float>(settings->Size.x), static_cast<float>(settings->Size.y)};
      const ImVec2 savedSize{saved.x > 0 ? saved.x : size.x, saved.y > 0 ? saved.y : size.y};
      const ImVec2 corner{static_cast<float>(settings->Pos.x), static_cast<float>(settings->Pos.y)};
      const FittedRect fitted = FitInside(area, corner, savedSize);
      if (!Same(fitted.position, corner)) ImGui::SetNextWindowPos(fitted.position, ImGuiCond_Always);
      if (saved.x > 0 && saved.y > 0 && !Same(fitted.size, saved)) ImGui::SetNextWindowSize(fitted.size);
      return;
    }
    const std::optional<ImVec2> caller = CallerCorner(g, true, size);
    const ImVec2 corner = caller.value_or(DefaultPosition());
    const FittedRect fitted = FitInside(area, corner, size);
    if (size.x > 0 || size.y > 0) {
      ImGui::SetNextWindowSize({size.x > 0 ? fitted.size.x : 0.0f, size.y > 0 ? fitted.size.y : 0.0f},
                               ImGuiCond_FirstUseEver);
    }
    if (!Same(fitted.position, corner)) ImGui::SetNextWindowPos(fitted.position, ImGuiCond_Always);
    return;
  }
  // Each frame while it shows; the window the user moves or resizes stays where they leave it
  // until it appears again or the main window changes size.
  const bool appearing = !window->WasActive;
  Seen& seen = StateFor(&g).seen[window->ID];
  if (appearing || !Same(seen.workMin, area.min) || !Same(seen.workMax, area.max)) seen.userPlaced = false;
  seen.workMin = area.min;
  seen.workMax = area.max;
  if (HeldByUser(g, window)) seen.userPlaced = true;
  if (seen.userPlaced) return;
  const ImVec2 current = CallerSize(g, window->Collapsed ? window->Size : window->SizeFull);
  const ImVec2 clamped{std::min(current.x, room.x), std::min(current.y, room.y)};
  const ImVec2 corner = CallerCorner(g, appearing, clamped).value_or(window->Pos);
  const FittedRect fitted = FitInside(area, corner, clamped);
  if (!Same(fitted.position, corner)) ImGui::SetNextWindowPos(fitted.position, ImGuiCond_Always);
}

}  // namespace gui
