// The steps the export and import dialogs share: opening the modal popup when asked, reading
// Enter and Escape while no field is edited, and closing it.
#pragma once

#include <imgui.h>

#include "gui/WindowFit.h"

namespace gui::detail {

/// Enter and Escape of this frame, while no field is being edited and the dialog has the focus.
struct DialogKeys {
  bool enter = false;
  bool escape = false;
};
inline DialogKeys ReadDialogKeys() {
  const bool keys = !ImGui::IsAnyItemActive() && ImGui::IsWindowFocused();
  return {keys && ImGui::IsKeyPressed(ImGuiKey_Enter, true), keys && ImGui::IsKeyPressed(ImGuiKey_Escape, true)};
}

/// Opens the popup `title` when asked; false (and `open` cleared) while it is not showing.
inline bool BeginModalDialog(const char* title, bool& openRequested, bool& open) {
  if (openRequested) {
    openRequested = false;
    ImGui::OpenPopup(title);
    open = true;
  }
  FitNextWindow(title);
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    open = false;
    return false;
  }
  return true;
}

/// Closes the popup begun by BeginModalDialog.
inline void CloseModalDialog(bool& open) {
  open = false;
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace gui::detail
