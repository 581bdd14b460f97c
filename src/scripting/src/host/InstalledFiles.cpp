// Installing packages into the plugins folder, and verifying a plugin folder's files against the
// package digest recorded when it was installed.
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginInstall.h"
#include "scripting/PluginPackage.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

// Checks a plugin folder against the digest recorded for it, and installs packages over an
// existing plugin or into a new folder. The two share the map from folder name to digest, which
// installing fills and verifying looks up. An install stops the old plugin, saves the record,
// writes the files, then registers and starts the result. A failure before registration goes back
// through the saved copies of the user's choices, unless the install is to finish at the next
// start.
constexpr std::string_view kFilesChanged = "Its files changed since it was installed; install it again";

/// The folder's text after its last separator of either kind.
std::string FolderName(const std::filesystem::path& folder) {
  // Turns "plugins/foo" into "foo"; a path that ends in a separator gives an empty name.
  std::string text = platform::ToUtf8(folder);
  const std::size_t separator = text.find_last_of("\\/");
  if (separator != std::string::npos) text.erase(0, separator + 1);
  return text;
}

}  // namespace

// Returns a message only when a digest is on record and the files don't match it. Built-in plugins
// and folders without a record pass with no message, and the latter are marked as not installed
// from a package.
std::optional<std::string> PluginHost::VerifyInstalledFiles(std::uint64_t index) {
  Impl& impl = *impl_;
  PluginRecord& record = impl.Record(index);
  PluginStatus& status = record.status;
  status.filesDigest.clear();
  status.packageInstalled = false;
  if (status.builtIn) return std::nullopt;
  // Emptied first and refilled only after a match, so for a folder plugin these files are the ones
  // whose digest was checked.
  record.files = {};

  std::expected<std::vector<PackageFile>, std::string> read = ReadPluginFolder(status.folder);
  if (read) status.filesDigest = HashPluginFiles(*read);

  std::optional<std::string> recorded;
  // The state file's record wins; the marker file inside the folder is read only when the state
  // file has no entry for it.
  if (const auto entry = impl.installed.find(FolderName(status.folder)); entry != impl.installed.end()) {
    recorded = entry->second;
  } else {
    recorded = ReadFileText(status.folder / ".plenora-install", kPluginFileReadLimit);
  }
  status.packageInstalled = recorded.has_value();
  if (!recorded) return std::nullopt;
  // A folder that could not be read matches nothing, not even an empty record.
  if (!read || *recorded != status.filesDigest) return std::string(kFilesChanged);
  // The files are moved out of the list here, so the digest has to be computed before this point.
  for (PackageFile& file : *read) record.files.emplace(std::move(file.path), std::move(file.contents));
  return std::nullopt;
}

}  // namespace scripting

namespace scripting {
namespace {

std::unexpected<ScriptError> InstallRefusal(std::string message) {
  return std::unexpected(ScriptError{4, std::move(message), std::nullopt});
}

/// Whether the file system gives a status for `path`; a failure to read one counts as free.
bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  // The link itself is examined, not its target, so a broken link still counts as a taken name.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

/// The first of "{id}", "{id}-2", "{id}-3"... that `pluginsFolder` does not hold.
std::filesystem::path FreeFolder(const std::filesystem::path& pluginsFolder, const std::string& id) {
  std::filesystem::path candidate = pluginsFolder / platform::PathFromUtf8(id);
  // With "foo" and "foo-2" present, the result is "foo-3".
  for (std::uint64_t number = 2; Exists(candidate); ++number) {
    candidate = pluginsFolder / platform::PathFromUtf8(id + "-" + std::to_string(number));
  }
  return candidate;
}

bool DeclaresAnything(const PluginPermissions& permissions) {
  return permissions.filesDialog || permissions.pluginData || !permissions.network.empty();
}

}  // namespace

// Success means the plugin was installed, registered and started. An error after the files were
// written, such as a failed start, leaves the new files and record in place.
std::expected<void, ScriptError> PluginHost::Install(document::TaskHost& taskHost, const PluginPackage& package,
                                                     const std::filesystem::path& pluginsFolder,
                                                     const RunOptions& options) {
  Impl& impl = *impl_;
  const std::string& id = package.manifest.id;
  const std::optional<std::uint64_t> found = impl.Find(id);
  if (found && impl.Record(*found).status.builtIn) {
    return InstallRefusal(impl.Record(*found).status.manifest.name + " is built into Plenora and can't be replaced");
  }
  // An update stays in the plugin's present folder, even when that is named "foo-2" rather than
  // after the id.
  const std::filesystem::path folder = found ? impl.Record(*found).status.folder : FreeFolder(pluginsFolder, id);

  bool ran = false;
  if (found) {
    PluginRecord& record = impl.Record(*found);
    ran = record.instance.engine != nullptr;
    if (ran) {
      Engine& engine = *record.instance.engine;
      const std::string name = platform::ToUtf8(record.entryPath);
      // Deactivation has to come before the plugin is stopped, while its engine is still there to
      // run it.
      const Job deactivate = [&engine, &name](Lease& lease, const RunOptions& runOptions) {
        return engine.DeactivatePlugin(lease, runOptions, name);
      };
      RunOptions clamped;
      ClampPluginRunOptions(clamped, options);
      // A failing deactivation does not stop the install.
      (void)impl.runtime->Execute(taskHost, std::move(clamped), name, deactivate, DocumentAccess::RunTask);
    }
    StopPlugin(*found);
  }

  // Copies taken before any change; `restore` moves them back, so it can be used only once per
  // install.
  auto pins = impl.pins;
  auto installed = impl.installed;
  auto granted = impl.granted;
  auto disabled = impl.disabled;
  const auto restore = [&] {
    impl.pins = std::move(pins);
    impl.installed = std::move(installed);
    impl.granted = std::move(granted);
    impl.disabled = std::move(disabled);
  };
  // Adds the version's digest beside those pinned for other versions, while the folder keeps just
  // one digest, that of the package now in it.
  impl.pins[id][package.manifest.version] = package.digest;
  impl.installed[FolderName(folder)] = package.digest;
  if (DeclaresAnything(package.manifest.permissions)) impl.granted[id] = package.manifest.permissions;
  impl.disabled.erase(id);

  std::optional<std::string> failure;
  // The record is saved before any file is written, so a failed save leaves the plugin's folder as
  // it was.
  if (std::expected<void, std::string> saved = SaveState(); !saved) {
    restore();
    failure = "its record couldn't be saved: " + saved.error();
  } else if (std::expected<void, InstallError> written = InstallPackage(package, folder); !written) {
    failure = std::move(written.error().message);
    // When the install finishes at the next start, the new record must stay to match the files
    // that will then be there. The caller still gets an error.
    if (!written.error().finishesAtNextStart) {
      restore();
      (void)SaveState();  // a failure here is not reported
    }
  }
  if (failure) {
    // Only a plugin that had an engine before the install is started again; its status takes the
    // outcome of that start.
    if (found && ran) {
      PluginStatus& status = impl.Record(*found).status;
      status.error = StartPlugin(taskHost, *found, options, DocumentAccess::RunTask);
    }
    return InstallRefusal("Could not install " + package.manifest.name + ": " + *failure);
  }

  std::uint64_t index = 0;
  if (found) {
    index = *found;
  } else {
    // Appending leaves the indexes of existing records unchanged, and an update reuses its own
    // record.
    impl.plugins.push_back(std::make_unique<PluginRecord>());
    index = impl.plugins.size() - 1;
  }
  PluginStatus& status = impl.Record(index).status;
  status.enabled = true;
  // A manifest that can't be read becomes empty text, which is left for registration to judge.
  const PluginFolder registered{
      folder, ReadFileText(folder / "plugin.json", kPluginFileReadLimit).value_or(std::string()), std::nullopt};
  if (AddPlugin(index, registered)) status.error = StartPlugin(taskHost, index, options, DocumentAccess::RunTask);
  if (status.error) return InstallRefusal(*status.error);
  return {};
}

}  // namespace scripting
