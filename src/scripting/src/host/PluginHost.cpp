// The plugin host's construction, Load and the registration of one plugin folder.
#include "scripting/PluginHost.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/PluginPath.h"
#include "scripting/PluginPermissionChecks.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/src/host/ModuleReaders.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

/// The folder's last name, also for a folder written with a trailing separator.
fs::path LastName(const fs::path& folder) {
  // For "plugins/demo/" filename() is empty, and the parent path "plugins/demo" then gives "demo".
  fs::path name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();
  return name;
}

}  // namespace

void ClampPluginRunOptions(RunOptions& destination, RunOptions source) {
  destination = std::move(source);
  // Zero is replaced as well, so a caller that sets no memory limit still gets the plugin limit. A
  // smaller nonzero limit is kept.
  if (destination.memoryLimit == 0 || destination.memoryLimit > kPluginMemoryLimit) {
    destination.memoryLimit = kPluginMemoryLimit;
  }
}

// Lookups in a record's files must use this key, as AddPlugin and StartPlugin do for the entry
// module; a path spelled another way would miss its file.
std::string PluginFileKey(const fs::path& path) {
  return PluginPathText(NormalPluginPath(platform::ToUtf8(path)), '/');
}

PluginHost::PluginHost(Runtime* runtime, fs::path settingsFolder, fs::path statePath, fs::path dataFolder)
    : impl_(std::make_unique<Impl>()) {
  impl_->runtime = runtime;
  impl_->settingsFolder = std::move(settingsFolder);
  impl_->statePath = std::move(statePath);
  impl_->dataFolder = std::move(dataFolder);
  impl_->ReadState();
}

PluginHost::~PluginHost() = default;

// The first match wins. Records that failed to register are searched too, under their manifest's
// id or the folder name that stands in for it.
std::optional<std::uint64_t> PluginHost::Impl::Find(std::string_view id) const {
  for (std::uint64_t index = 0; index < plugins.size(); ++index) {
    if (plugins[index]->status.manifest.id == id) return index;
  }
  return std::nullopt;
}

void PluginHost::SetFrameBudget(std::optional<std::chrono::milliseconds> budget) { impl_->frameBudget.budget = budget; }

void PluginHost::Load(document::TaskHost& taskHost, std::span<const PluginFolder> folders, const RunOptions& options) {
  Impl& impl = *impl_;
  for (const PluginFolder& folder : folders) {
    // The record is added before it is checked, so a plugin that fails still has a status showing
    // why. Each record is allocated on its own, so pointers the native context takes to it survive
    // growth of the vector.
    impl.plugins.push_back(std::make_unique<PluginRecord>());
    const std::uint64_t index = impl.plugins.size() - 1;
    const bool ready = AddPlugin(index, folder);
    PluginStatus& status = impl.Record(index).status;
    // Read after AddPlugin, because the id comes from the manifest. A plugin not listed as
    // disabled is enabled.
    status.enabled = !impl.disabled.contains(status.manifest.id);
    if (status.enabled && ready) status.error = StartPlugin(taskHost, index, options, DocumentAccess::RunTask);
  }
  impl.documentState = CaptureState(taskHost, impl.viewportState);
}

// Fills the record without running plugin code, for a first load and for a reload of the same
// record. On failure it returns false with the reason in status.error; the order of the checks
// decides which reason is shown.
bool PluginHost::AddPlugin(std::uint64_t index, const PluginFolder& folder) {
  Impl& impl = *impl_;
  PluginRecord& record = impl.Record(index);
  PluginStatus& status = record.status;
  const auto fail = [&status](std::string message) {
    status.error = std::move(message);
    return false;
  };

  status.folder = folder.folder;
  status.builtIn = folder.builtInFiles.has_value();
  if (status.builtIn) record.files = *folder.builtInFiles;
  status.error.reset();
  // An empty entry source marks a record that did not register. SetEnabled and
  // SetPermissionsGranted test for it before they start a plugin.
  record.entrySource.clear();
  // Taken before the entry module is read, so an edit made in between differs from the snapshot
  // and leads to another reload.
  record.snapshot = status.builtIn ? FolderSnapshot{} : TakeFolderSnapshot(status.folder);

  std::expected<PluginManifest, std::string> manifest = ParseManifest(folder.manifestText);
  if (!manifest) {
    // The folder name stands in only while no id is known. A reload with a broken manifest keeps
    // the earlier id and name.
    if (status.manifest.id.empty()) {
      status.manifest.id = platform::ToUtf8(LastName(status.folder));
      status.manifest.name = status.manifest.id;
    }
    return fail(std::move(manifest.error()));
  }
  // Disabled plugins, grants and the settings file are all keyed by id, so a registered record
  // can't change its id while the host runs.
  if (record.registered && manifest->id != status.manifest.id) {
    return fail("The plugin's id changed to '" + manifest->id + "'; restart Plenora to load it");
  }
  status.manifest = std::move(*manifest);
  record.registered = true;

  ApplyGrants(record, impl.granted);
  if (std::optional<std::string> refused = VerifyInstalledFiles(index)) return fail(std::move(*refused));

  // Entries are written with either separator; they name the same file on every system.
  record.entryPath = status.folder / platform::PathFromUtf8(PluginPathText(SplitPluginPath(status.manifest.entry)));
  // Only earlier records are searched, so the first folder keeps a shared id: with "demo" at 0 and
  // 2, record 0 passes and record 2 fails.
  const bool duplicate = std::any_of(
      impl.plugins.begin(), impl.plugins.begin() + static_cast<std::ptrdiff_t>(index),
      [&](const std::unique_ptr<PluginRecord>& earlier) { return earlier->status.manifest.id == status.manifest.id; });
  std::optional<std::string> entryText;
  if (status.builtIn) {
    const auto found = record.files.find(PluginFileKey(platform::PathFromUtf8(status.manifest.entry)));
    if (found != record.files.end()) entryText = found->second;
  }

  const std::vector<std::string_view> offered = OfferedFeatureNames(impl.fetcher != nullptr);
  // Checked before the duplicate and entry errors, so a plugin that can't run here reports that
  // first.
  if (std::optional<std::string> incompatible = CheckCompatibility(status.manifest, offered)) {
    return fail(std::move(*incompatible));
  }
  if (duplicate) return fail("Another plugin already uses the id '" + status.manifest.id + "'");
  // Only folders on disk are read here. A built-in plugin whose files lack the entry module fails
  // below.
  if (!entryText && !status.builtIn) entryText = ReadInsideFolder(status.folder, record.entryPath);
  if (!entryText) return fail("Could not read the entry module '" + platform::ToUtf8(record.entryPath) + "'");
  record.entrySource = std::move(*entryText);
  // Settings are read once per record, at its first registration that gets this far.
  if (!impl.settingsFolder.empty() && record.settings.path.empty()) {
    record.settings = LoadPluginSettings(impl.settingsFolder / platform::PathFromUtf8(status.manifest.id + ".json"),
                                         status.manifest.name, impl.notices);
  }
  return true;
}

}  // namespace scripting
