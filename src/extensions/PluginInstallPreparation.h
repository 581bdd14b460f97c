// Install preparation: the package the user chose, read and checked, waits for the user's
// answer as the pending install; the preview describes exactly that package, and the package
// installed is the same object, never read again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "extensions/PluginDialogRequest.h"
#include "plugincontract/PluginInstallPreview.h"
#include "scripting/PluginPackage.h"

namespace scripting {
class PluginHost;
}  // namespace scripting

namespace extensions {

/// What install preparation and the preview read of one plugin entry.
struct InstalledPluginFacts {
  std::string id;
  std::string name;
  std::string version;
  bool builtIn = false;
};

/// The coordinator's "Install plugin" dialog: no filter, no proposed name.
[[nodiscard]] PluginDialogRequest InstallDialogRequest();
/// Asks `openFileDialog` for the install dialog once plugins are `loaded` and there is a
/// plugins folder to install into; otherwise asks nothing. Whether it opened is not looked at.
void RequestInstallDialog(bool loaded, const std::filesystem::path& pluginsFolder,
                          const std::function<bool(PluginDialogRequest)>& openFileDialog);

/// The package at `chosen` (a plugin folder, its plugin.json or a zip), read and checked and
/// accepted for confirmation; or the sentence for the message line: "Could not install the
/// plugin: " and the reader's reason, or, when the first of `installed` with the package's id
/// is built in, its name and " is built into Plenora and can't be replaced.".
[[nodiscard]] std::expected<scripting::PluginPackage, std::string> PreparePluginPackage(
    const std::filesystem::path& chosen, std::span<const InstalledPluginFacts> installed);

/// The preview of `package`: `catalogVerdict` is the catalog's standing of its id, version
/// and digest (values outside 1 to 3 count as 0); `pinnedDigest` the digest recorded when this
/// id and version were installed before.
[[nodiscard]] PluginInstallPreview DescribePlugin(const scripting::PluginPackage& package,
                                                  std::span<const InstalledPluginFacts> installed,
                                                  std::uint32_t catalogVerdict,
                                                  const std::optional<std::string>& pinnedDigest);
/// The same, with the verdict and the recorded digest asked of `host`.
[[nodiscard]] PluginInstallPreview DescribePlugin(const scripting::PluginPackage& package,
                                                  std::span<const InstalledPluginFacts> installed,
                                                  const scripting::PluginHost& host);

/// The package waiting for the user's answer; at most one, a later one replacing it.
class PendingInstall {
 public:
  /// Runs PreparePluginPackage; on success the package becomes the pending one, replacing any
  /// earlier; on failure an earlier one stays and the sentence comes back.
  [[nodiscard]] std::expected<void, std::string> Prepare(const std::filesystem::path& chosen,
                                                         std::span<const InstalledPluginFacts> installed);
  /// The user's answer: nothing is pending afterwards, whatever it was. The package to install
  /// when `install` is true and one was pending; no value otherwise.
  [[nodiscard]] std::optional<scripting::PluginPackage> Answer(bool install);
  [[nodiscard]] const std::optional<scripting::PluginPackage>& Package() const { return package_; }

 private:
  std::optional<scripting::PluginPackage> package_;
};

}  // namespace extensions
