// A panel's window for one frame: in its area of the dock layout, or floating without one.
#pragma once

#include <imgui.h>

#include <algorithm>

#include "gui/DockLayout.h"

namespace gui {

/// A floating column panel's first size and place: 320 wide, near the display's right edge.
inline void PlaceColumnPanel() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize({320.0f, std::clamp(display.y - 120.0f, 120.0f, 300.0f)}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos({std::max(display.x - 340.0f, 20.0f), ImGui::GetFrameHeight() + 52.0f},
                          ImGuiCond_FirstUseEver);
}

class PanelWindow {
 public:
  PanelWindow(DockLayout* layout, const char* name, bool* open, ImGuiWindowFlags flags = 0) : layout_(layout) {
    shown = layout_ != nullptr ? layout_->BeginPanel(name, open, flags) : ImGui::Begin(name, open, flags);
  }
  ~PanelWindow() {
    if (layout_ != nullptr) {
      layout_->EndPanel();
    } else {
      ImGui::End();
    }
  }
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  bool shown = false;

 private:
  DockLayout* layout_;
};

}  // namespace gui
