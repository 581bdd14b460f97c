// PluginInstallPreview: what the install confirmation shows of a package waiting for the
// user's yes: who made it, what it may do, what the plugin catalog says about exactly these
// files, and whether it replaces an installed plugin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace extensions {

struct PluginInstallPreview {
  std::string name;
  std::string version;
  std::string author;
  std::string description;
  /// One sentence per kind of permission the package asks for, in the describing order.
  std::vector<std::string> permissionLines;
  /// The package digest: 64 lower-case hexadecimal digits.
  std::string digest;
  /// 0 not listed, 1 reviewed, 2 community, 3 listed with other files.
  std::uint32_t catalogStatus = 0;
  /// The version of the installed plugin with the package's id (empty when it has none); no
  /// value when no plugin has that id.
  std::optional<std::string> installedVersion;
  /// This id and version were installed before from files with another digest.
  bool digestChanged = false;

  friend bool operator==(const PluginInstallPreview&, const PluginInstallPreview&) = default;
};

}  // namespace extensions
