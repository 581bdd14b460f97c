// Install preparation, the pending install and its preview.
#include "extensions/PluginInstallPreparation.h"

#include <utility>

#include "scripting/PluginHost.h"
#include "scripting/PluginPermissionChecks.h"

namespace extensions {
namespace {

// Returns a pointer into the caller's span, valid only as long as that storage. Null means the id
// is not installed; among duplicate ids the first entry wins.
const InstalledPluginFacts* FirstWithId(std::span<const InstalledPluginFacts> installed, const std::string& id) {
  for (const InstalledPluginFacts& plugin : installed) {
    if (plugin.id == id) return &plugin;
  }
  return nullptr;
}

}  // namespace

PluginDialogRequest InstallDialogRequest() { return {PluginDialogKind::Install, "Install plugin", {}, {}}; }

// The callback's result is dropped, so a dialog that does not open goes unreported here.
void RequestInstallDialog(bool loaded, const std::filesystem::path& pluginsFolder,
                          const std::function<bool(PluginDialogRequest)>& openFileDialog) {
  if (!loaded || pluginsFolder.empty()) return;
  (void)openFileDialog(InstallDialogRequest());
}

std::expected<scripting::PluginPackage, std::string> PreparePluginPackage(
    const std::filesystem::path& chosen, std::span<const InstalledPluginFacts> installed) {
  std::expected<scripting::PluginPackage, std::string> package = scripting::LoadPluginPackage(chosen);
  if (!package) return std::unexpected("Could not install the plugin: " + package.error());
  // The id comes from the manifest, so this check has to follow loading. Only a built-in match is
  // refused; any other installed plugin with the same id passes, and DescribePlugin then reports
  // its version.
  if (const InstalledPluginFacts* same = FirstWithId(installed, package->manifest.id); same && same->builtIn) {
    return std::unexpected(same->name + " is built into Plenora and can't be replaced.");
  }
  return package;
}

PluginInstallPreview DescribePlugin(const scripting::PluginPackage& package,
                                    std::span<const InstalledPluginFacts> installed, std::uint32_t catalogVerdict,
                                    const std::optional<std::string>& pinnedDigest) {
  const scripting::PluginManifest& manifest = package.manifest;
  PluginInstallPreview preview;
  preview.name = manifest.name;
  preview.version = manifest.version;
  preview.author = manifest.author;
  preview.description = manifest.description;
  preview.permissionLines = scripting::DescribePermissions(manifest.permissions);
  preview.digest = package.digest;
  // Verdicts outside 1 to 3 collapse to 0: 2 stays 2, while 7 becomes 0.
  preview.catalogStatus = catalogVerdict >= 1 && catalogVerdict <= 3 ? catalogVerdict : 0;
  if (const InstalledPluginFacts* same = FirstWithId(installed, manifest.id)) preview.installedVersion = same->version;
  // Without a pin this is false, and the has_value test also guards the dereference. A pin of "ab"
  // against a package digest of "cd" gives true.
  preview.digestChanged = pinnedDigest.has_value() && *pinnedDigest != package.digest;
  return preview;
}

PluginInstallPreview DescribePlugin(const scripting::PluginPackage& package,
                                    std::span<const InstalledPluginFacts> installed,
                                    const scripting::PluginHost& host) {
  const scripting::PluginManifest& manifest = package.manifest;
  // Both lookups use the version in the package, not the installed one, so the digest is compared
  // with the pin for that same version.
  return DescribePlugin(package, installed, host.CatalogStanding(manifest.id, manifest.version, package.digest),
                        host.PinnedDigest(manifest.id, manifest.version));
}

std::expected<void, std::string> PendingInstall::Prepare(const std::filesystem::path& chosen,
                                                         std::span<const InstalledPluginFacts> installed) {
  std::expected<scripting::PluginPackage, std::string> package = PreparePluginPackage(chosen, installed);
  // Returning before the assignment leaves an earlier pending package in place; only a successful
  // preparation replaces it.
  if (!package) return std::unexpected(std::move(package.error()));
  package_ = std::move(*package);
  return {};
}

std::optional<scripting::PluginPackage> PendingInstall::Answer(bool install) {
  // Emptying package_ before looking at the answer ends the pending install for yes and no alike.
  // A second call, or one with nothing pending, returns nullopt.
  std::optional<scripting::PluginPackage> package = std::exchange(package_, std::nullopt);
  if (!install) return std::nullopt;
  return package;
}

}  // namespace extensions
