// PluginDialogRequest: a file dialog the plugins ask the application to show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace extensions {

/// What a plugin file dialog is for. Values past Install may arrive; the application treats
/// them as Open.
enum class PluginDialogKind : std::uint32_t {
  Open = 0,     ///< a plugin's open dialog
  Save = 1,     ///< a plugin's save dialog
  Import = 2,   ///< a plugin importer's file
  Export = 3,   ///< a plugin exporter's file
  Install = 4,  ///< a plugin package to install
};

struct PluginDialogRequest {
  PluginDialogKind kind = PluginDialogKind::Open;
  std::string title;           ///< UTF-8
  std::string filter;          ///< the file dialog's filter text; empty for none
  std::filesystem::path path;  ///< the suggested file name or path; empty for none

  friend bool operator==(const PluginDialogRequest&, const PluginDialogRequest&) = default;
};

}  // namespace extensions
