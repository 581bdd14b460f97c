// The file browser for a plugin's file dialog; see PluginFileDialog.h.
#include "app/PluginFileDialog.h"

#include <cstdint>
#include <utility>

FileDialogPurpose PluginDialogPurpose(extensions::PluginDialogKind kind) {
  const auto value = static_cast<std::uint32_t>(kind);
  // Also catches negative kinds, which become large when made unsigned.
  if (value > static_cast<std::uint32_t>(extensions::PluginDialogKind::Install)) return FileDialogPurpose::PluginOpen;
  // Relies on both enumerations listing the kinds in the same unbroken order: save is 1, so 12 + 1
  // gives 13.
  return static_cast<FileDialogPurpose>(static_cast<std::uint32_t>(FileDialogPurpose::PluginOpen) + value);
}

// Takes the request by value so that its strings can be moved; its path becomes the file name the
// browser starts with.
FileDialogRequest PluginFileDialogRequest(extensions::PluginDialogRequest request, std::filesystem::path folder) {
  FileDialogRequest dialog;
  dialog.purpose = PluginDialogPurpose(request.kind);
  dialog.folder = std::move(folder);
  dialog.file_name = std::move(request.path);
  dialog.flags = 0;
  dialog.title = std::move(request.title);
  dialog.filter = std::move(request.filter);
  return dialog;
}

bool OpenPluginFileDialog(ShellGui* shell, const std::filesystem::path& folder,
                          extensions::PluginDialogRequest request) {
  if (shell == nullptr) return false;
  // Whether another dialog is in the way is left to the shell, whose answer is passed on.
  return shell->OpenFileDialog(PluginFileDialogRequest(std::move(request), folder));
}
