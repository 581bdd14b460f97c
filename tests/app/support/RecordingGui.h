// An interface for the shell's tests: records the file dialogs and themes it is asked for,
// and refuses dialogs while told to, as an interface with a dialog already open does.
#pragma once

#include <cstdint>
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
  void SetTheme(std::uint8_t mode, bool systemLight) override { themes.emplace_back(mode, systemLight); }
  bool HasModal() const override { return !opened.empty(); }

  bool refuse = false;
  std::vector<FileDialogRequest> asked;   ///< every request, refused or not
  std::vector<FileDialogRequest> opened;  ///< the requests that opened a dialog
  std::vector<std::pair<std::uint8_t, bool>> themes;
};

}  // namespace app_testing
