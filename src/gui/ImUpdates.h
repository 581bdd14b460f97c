// The update window: the Help menu's two update entries, the "Update available" panel at the
// top right of the 3D view after an automatic check found a newer release, and the "Check for
// Updates" dialog of a check the user asked for.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/MenuEntry.h"
#include "http/UpdateChecker.h"

namespace gui {

class ImUpdates {
 public:
  /// The panel's name, and the dialog's.
  static constexpr const char* kPanelName = "Update available";
  static constexpr const char* kDialogName = "Check for Updates";

  /// Takes the checker, destroying any earlier one.
  void SetChecker(std::unique_ptr<updates::UpdateChecker> checker);
  [[nodiscard]] updates::UpdateChecker* Checker() { return checker_.get(); }
  /// The program that opens web addresses ("xdg-open" unless a test names its own).
  void SetLinkOpener(std::string program) { opener_ = std::move(program); }

  /// "Check for Updates..." and "Check for Updates Automatically"; none without a checker.
  [[nodiscard]] std::vector<MenuEntry> GetMenuEntries();
  /// Polls the checker, then draws the panel inside the view's area (screen corners) and the
  /// check dialog. Does nothing without a checker.
  void Draw(ImVec2 areaMin, ImVec2 areaMax);

 private:
  void DrawAvailableUpdate(ImVec2 areaMin, ImVec2 areaMax);
  void DrawCheckDialog();
  /// Opens an address the update service sent, through the desktop's opener ("https://"
  /// only); a failure is logged, not shown.
  void OpenAddress(const std::string& address) const;

  std::unique_ptr<updates::UpdateChecker> checker_;
  bool open_check_dialog_ = false;
  std::string opener_ = "xdg-open";
};

}  // namespace gui
