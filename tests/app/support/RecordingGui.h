// An interface for the shell's tests: records the dialogs and themes it is asked for,
// refuses dialogs while told to, as an interface with a dialog already open does, and hands
// out the dialog results a test gives it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ShellGui.h"

namespace app_testing {

class RecordingGui : public ShellGui {
 public:
  bool OpenFileDialog(FileDialogRequest request) override {
    asked.push_back(request);
    if (refuse) return false;
    opened.push_back(std::move(request));
    return true;
  }
  std::optional<gui::FileDialogResult> TakeFileDialogResult() override {
    if (results.empty()) return std::nullopt;
    gui::FileDialogResult result = std::move(results.front());
    results.pop_front();
    return result;
  }
  void ShowImportOptions(const std::filesystem::path& path, const ImportFormat& format) override {
    importOptions.emplace_back(path, format.id);
  }
  void ShowRecoveryDialog(std::vector<gui::RecoveryListEntry> entries) override {
    recoveryLists.push_back(std::move(entries));
  }
  void SetTheme(std::uint8_t mode, bool systemLight) override { themes.emplace_back(mode, systemLight); }
  bool HasModal() const override { return !opened.empty(); }

  bool refuse = false;
  std::vector<FileDialogRequest> asked;   ///< every request, refused or not
  std::vector<FileDialogRequest> opened;  ///< the requests that opened a dialog
  std::vector<std::pair<std::uint8_t, bool>> themes;
  std::vector<std::pair<std::filesystem::path, std::string>> importOptions;  ///< path and format id
  std::vector<std::vector<gui::RecoveryListEntry>> recoveryLists;
  std::deque<gui::FileDialogResult> results;  ///< handed out one per TakeFileDialogResult
};

}  // namespace app_testing
