// PluginFileRequest: one import or export through a plugin's file format, and the filter text
// of a file dialog for a list of extensions.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "scripting/HostRequests.h"

namespace extensions {

struct PluginFileRequest {
  scripting::PluginOrigin origin;  ///< the plugin run that offers the format, and the model then open
  std::string formatId;            ///< the importer's or exporter's id within the plugin
  bool exporter = false;           ///< true for an export
  std::filesystem::path path;      ///< the file to read or write; empty until the user chose one

  friend bool operator==(const PluginFileRequest&, const PluginFileRequest&) = default;
};

/// "Label{.a,.b}" in the file browser's filter syntax: `label` without its ',', '{' and '}',
/// then the extensions (without their dot) in order. An extension holding one of those
/// characters would end the group early, so it is left out.
[[nodiscard]] std::string MakeFileDialogFilter(std::string_view label, std::span<const std::string> extensions);

}  // namespace extensions
