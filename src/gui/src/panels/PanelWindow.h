// A panel's window for one frame: in its area of the dock layout, or floating without one.
#pragma once

#include <imgui.h>

#include "gui/DockLayout.h"

namespace gui {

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
