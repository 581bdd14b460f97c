// What the shell asks of the interface: file dialogs, the import options and recovery
// dialogs, the theme and whether a modal is open.
// The App holds one when it has an interface; without one a dialog counts as refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ImportFormats.h"
#include "gui/FileDialogs.h"
#include "gui/RecoveryDialog.h"

/// What a file dialog is for; the interface gives each purpose its title, filters and button.
using FileDialogPurpose = gui::FileDialogPurpose;

/// One file dialog the shell asks for.
struct FileDialogRequest {
  FileDialogPurpose purpose = FileDialogPurpose::OpenModel;
  std::filesystem::path folder;     ///< where the dialog starts
  std::filesystem::path file_name;  ///< the suggested name; empty for the open dialogs
  std::uint8_t flags = 0;
  std::string title;   ///< used only by the purposes that take their own
  std::string filter;  ///< likewise

  friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

class ShellGui {
 public:
  virtual ~ShellGui() = default;
  /// Opens the dialog; false, opening nothing, while a file dialog or a replace question is open.
  [[nodiscard]] virtual bool OpenFileDialog(FileDialogRequest request) = 0;
  /// The finished dialog's result, once; none while a dialog is open or none was asked for.
  [[nodiscard]] virtual std::optional<gui::FileDialogResult> TakeFileDialogResult() = 0;
  /// Asks for the options of importing `path` in `format`; the answer comes back as an import
  /// request.
  virtual void ShowImportOptions(const std::filesystem::path& path, const ImportFormat& format) = 0;
  /// Offers the recovery files of earlier runs; the answers come back as requests.
  virtual void ShowRecoveryDialog(std::vector<gui::RecoveryListEntry> entries) = 0;
  /// The theme mode (0 dark, 1 light, 2 follow the system) and whether the system is light;
  /// applied at the interface's next frame.
  virtual void SetTheme(std::uint8_t mode, bool systemLight) = 0;
  /// The agent has control, or a file dialog, the feedback form or a popup is open.
  [[nodiscard]] virtual bool HasModal() const = 0;
};
