// The coordinator's file work: plugin imports and exports, plugin file dialogs, the answers of
// the coordinator's dialogs and the install road up to the confirmation, carried out by the file
// work and the pending install on the coordinator's host, session and entries.
#include <utility>

#include "extensions/PluginCoordinator.h"

namespace extensions {

// ---- The file work's host ----

std::expected<void, scripting::ScriptError> PluginCoordinator::FileHost::RunFileFormat(
    const PluginFileRequest& request, const scripting::RunOptions& options) {
  return coordinator_.host_.RunFileFormat(request, options);
}

std::expected<void, scripting::ScriptError> PluginCoordinator::FileHost::CompleteFileDialog(
    const scripting::PluginFileDialog& dialog, std::optional<std::filesystem::path> chosen,
    const scripting::RunOptions& options) {
  return coordinator_.host_.CompleteFileDialog(dialog, std::move(chosen), options);
}

std::optional<scripting::PluginFileDialog> PluginCoordinator::FileHost::TakeFileDialogRequest() {
  return coordinator_.host_.TakeFileDialogRequest();
}

bool PluginCoordinator::FileHost::CanShowFileDialog(const scripting::PluginFileDialog& dialog) const {
  return coordinator_.host_.CanShowFileDialog(dialog);
}

scripting::PluginOrigin PluginCoordinator::FileHost::OriginOf(std::string_view pluginId) const {
  // The origin is the plugin id paired with the model open at the moment of the call, so a request
  // keeps the model it was made for even if its work runs later.
  return coordinator_.host_.OriginOf(pluginId, coordinator_.session_.ModelId());
}

std::filesystem::path PluginCoordinator::FileHost::DocumentPath() const {
  return coordinator_.session_.DocumentPath();
}

bool PluginCoordinator::FileHost::IsLoading() const { return coordinator_.session_.IsLoading(); }

// Falls back to the id when no entry matches or the entry's name is empty, so a message has a
// plugin to point to. It reads entries_ as the last sync left them and does not sync itself.
std::string PluginCoordinator::FileHost::PluginName(std::string_view pluginId) const {
  for (const PluginEntry& entry : coordinator_.entries_) {
    if (entry.id == pluginId && !entry.name.empty()) return entry.name;
  }
  return std::string(pluginId);
}

void PluginCoordinator::FileHost::ShowMessage(std::string text) { coordinator_.session_.ShowMessage(std::move(text)); }

// ---- Steps ----

void PluginCoordinator::RunFileFormats() {
  // Until the plugins are loaded the queued requests stay where they are and run on a later step.
  if (!loaded_) return;
  // A true result means the front request was at least tried, which may have run plugin code, so
  // the next SyncPluginUi has to rebuild the entries.
  if (fileWork_.RunFileFormats()) uiDirty_ = true;
}

void PluginCoordinator::CompleteFileDialogs() {
  // The work reports true once the answer is finished with, whether it was delivered or given up;
  // an answer still being retried leaves the entries as they are.
  if (fileWork_.CompleteFileDialogs()) uiDirty_ = true;
}

void PluginCoordinator::ShowFileDialogs() { fileWork_.ShowFileDialogs(); }

// ---- Requests and answers of the application ----

std::vector<PluginFormatOwner> PluginCoordinator::FormatOwners() const {
  // Builds one owner per entry, in entry order, also for plugins without formats.
  // OpenWithFileFormat takes the first match, so this order decides which plugin gets a file that
  // several can import.
  std::vector<PluginFormatOwner> owners;
  owners.reserve(entries_.size());
  for (const PluginEntry& entry : entries_) {
    PluginFormatOwner owner{entry.id, {}};
    for (const PluginFileFormatEntry& format : entry.fileFormats) {
      owner.fileFormats.push_back({format.id, format.name, format.extensions, format.exporter});
    }
    owners.push_back(std::move(owner));
  }
  return owners;
}

// A fresh copy of what an install is compared with. It reads entries_ as they stand, so a caller
// that needs current facts calls SyncPluginUi first, as PrepareInstall does.
std::vector<InstalledPluginFacts> PluginCoordinator::InstalledFacts() const {
  std::vector<InstalledPluginFacts> facts;
  facts.reserve(entries_.size());
  for (const PluginEntry& entry : entries_) facts.push_back({entry.id, entry.name, entry.version, entry.builtIn});
  return facts;
}

void PluginCoordinator::RequestFileFormat(const application::RequestPluginFormatAction& action) {
  // FormatOwners reads entries_, so the sync must come first; otherwise a plugin changed since the
  // last step would be looked up in the old list.
  SyncPluginUi();
  fileWork_.RequestFileFormat(action, FormatOwners());
}

bool PluginCoordinator::OpenWithFileFormat(const std::filesystem::path& path) {
  SyncPluginUi();
  // True means an import was queued for the path, not that the file has been read; RunFileFormats
  // does that later.
  return fileWork_.OpenWithFileFormat(path, FormatOwners());
}

void PluginCoordinator::RequestInstallDialog() {
  extensions::RequestInstallDialog(loaded_, pluginsFolder_, services_.openFileDialog);
}

void PluginCoordinator::CompleteDialog(std::uint32_t kind, std::optional<std::filesystem::path> path) {
  // Kinds past the signed range are no kind of the coordinator's.
  const auto signedKind = kind > 0x7fffffffu ? std::int32_t{-1} : static_cast<std::int32_t>(kind);
  // Only an install dialog hands its path back here. Answers for plugin dialogs, imports and
  // exports are kept by the file work, and a cancelled install yields no path. A kind such as
  // 0xffffffff arrives as -1 and matches no case.
  if (std::optional<std::filesystem::path> chosen = fileWork_.CompleteDialog(signedKind, std::move(path))) {
    PrepareInstall(*chosen);
  }
}

void PluginCoordinator::PrepareInstall(const std::filesystem::path& chosen) {
  SyncPluginUi();
  // Nothing is installed yet: the package waits in pendingInstall_ until an AnswerInstall request
  // is carried out. A failure is told to the user at once.
  if (auto prepared = pendingInstall_.Prepare(chosen, InstalledFacts()); !prepared) {
    session_.ShowMessage(std::move(prepared.error()));
  }
}

// Being const, this cannot sync; DescribeExtensions syncs before calling it so that the installed
// facts are current.
std::optional<PluginInstallPreview> PluginCoordinator::DescribePlugin() const {
  const std::optional<scripting::PluginPackage>& package = pendingInstall_.Package();
  // With no package waiting there is no preview, and the window's state carries an empty one.
  if (!package) return std::nullopt;
  const scripting::PluginManifest& manifest = package->manifest;
  return extensions::DescribePlugin(*package, InstalledFacts(),
                                    host_.CatalogStanding(manifest.id, manifest.version, package->digest),
                                    host_.PinnedDigest(manifest.id, manifest.version));
}

}  // namespace extensions
