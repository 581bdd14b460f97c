// The plugin host: registers the plugin folders it is handed, starts every enabled plugin in a
// JavaScript engine of its own, and runs each piece of plugin code through one job runner that
// limits it, charges its time to the frame and restarts the plugin after a time-out or a cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/TaskHost.h"
#include "scripting/ChangeEvents.h"
#include "scripting/HostRequests.h"
#include "scripting/PluginPackage.h"
#include "scripting/PluginRecord.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"
#include "scripting/Runtime.h"
#include "scripting/ScriptError.h"

namespace http {
class Fetcher;
}

namespace scripting {

struct PluginHostTesting;

/// @name Rules every plugin run follows
/// @{

/// The JavaScript memory a plugin run may take at most, and what a run without a limit gets.
inline constexpr std::uint64_t kPluginMemoryLimit = 268435456;

/// Plugin files are read whole only when smaller than this many bytes.
inline constexpr std::uint64_t kPluginFileReadLimit = 268435456;

/// Moves `source` into `destination` with the memory limit clamped: none (0) or more than
/// kPluginMemoryLimit becomes kPluginMemoryLimit. The time limit is kept as it is.
void ClampPluginRunOptions(RunOptions& destination, RunOptions source);

/// The key of a plugin file: the lexically normal path in UTF-8 under the plugin path rules
/// (scripting/PluginPath.h), every separator written as "/".
[[nodiscard]] std::string PluginFileKey(const std::filesystem::path& path);

/// The result of a change the user asked for: the outcome when it failed; else, when saving
/// the choice failed, the sentence that says the change will not last.
[[nodiscard]] std::expected<void, ScriptError> UnsavedChangeMessage(std::expected<void, ScriptError> outcome,
                                                                    const std::expected<void, std::string>& saved,
                                                                    std::string_view pluginName);

/// How many regular files `folder` holds (at most kSnapshotMostFiles are looked at), their
/// total size and the newest modification among them. Links to folders are not entered; the
/// walk ends after kSnapshotMostEntries entries of any kind; a walk that fails gives what was
/// counted so far.
[[nodiscard]] FolderSnapshot TakeFolderSnapshot(const std::filesystem::path& folder);

/// @}

/// @name Bounds of a folder snapshot
/// @{
inline constexpr std::uint64_t kSnapshotMostFiles = 4096;
inline constexpr std::uint64_t kSnapshotMostEntries = 65536;

/// @}

/// Owns the plugins of the application. Used on the application thread only; plugin code runs
/// only inside the private StartPlugin and RunJob, one run at a time.
class PluginHost {
 public:
  /// The three paths lie in the data folder ("plugin-settings", "extensions.json",
  /// "plugin-data"); all empty without one. `runtime` must outlive the host. Never fails.
  PluginHost(Runtime* runtime, std::filesystem::path settingsFolder, std::filesystem::path statePath,
             std::filesystem::path dataFolder);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  /// @name Registration
  /// @{
  /// Registers each folder in order, appending a record for it, and starts every enabled one
  /// that registered at once, before the next folder is looked at. A folder that fails keeps
  /// its record with the reason in its status's error.
  void Load(document::TaskHost& taskHost, std::span<const PluginFolder> folders, const RunOptions& options);
  /// @}

  /// @name What the user asks of a plugin
  /// Each finds the plugin by id (the first record that has it) and refuses with a message;
  /// refusals are errors of kind 4.
  /// @{
  /// Runs the plugin's command `commandId` under the edit task; its error, or the time-out or
  /// cancel with the restart's sentence, is returned as RunJob gives it.
  std::expected<void, ScriptError> RunCommand(document::TaskHost& taskHost, std::string_view pluginId,
                                              std::string_view commandId, RunOptions options);
  /// Turns the plugin on (and starts it when it registered) or off (its deactivation runs,
  /// then it is stopped), and saves the choice.
  std::expected<void, ScriptError> SetEnabled(document::TaskHost& taskHost, std::string_view pluginId, bool enabled,
                                              const RunOptions& options);
  /// Grants the plugin everything it declares, or revokes its grant, and saves the choice. A
  /// granted plugin that is on and does not run is started; a running one with commands whose
  /// state depends on code is told to look at them again.
  std::expected<void, ScriptError> SetPermissionsGranted(document::TaskHost& taskHost, std::string_view pluginId,
                                                         bool granted, const RunOptions& options);
  /// @}

  /// @name The extensions state file
  /// @{
  /// Writes the user's choices to the state file; nothing without a data folder.
  std::expected<void, std::string> SaveState();
  /// @}

  /// @name Plugin settings
  /// @{
  /// The settings kept in the file at `path`: its JSON object, else an empty object. A file
  /// that holds no JSON object is moved aside under ".damaged" and a notice naming
  /// `pluginName` is appended to `notices`; a folder or a file that cannot be read is left
  /// alone without a notice. Never throws.
  [[nodiscard]] static PluginSettings LoadPluginSettings(const std::filesystem::path& path,
                                                         const std::string& pluginName,
                                                         std::vector<std::string>& notices);
  /// @}

  /// @name What the user interface reads
  /// @{
  /// A copy of every plugin's status, in registration order; later changes to the host do not
  /// reach it. A plugin with a files digest carries its catalog standing.
  [[nodiscard]] std::vector<PluginStatus> Statuses() const;
  /// Calls `visitor` once with each plugin's status in place, in registration order. The
  /// visitor must be set (an empty one stops the process) and must not call into the host.
  void ForEachPlugin(const std::function<void(const PluginStatus&)>& visitor) const;
  /// Moves the notices out; the host holds none afterwards.
  [[nodiscard]] std::vector<std::string> TakeNotices();
  /// Whether the host holds notices.
  [[nodiscard]] bool HasNotices() const;
  /// @}

  /// @name Frames
  /// @{
  /// Replaces the plugin time each frame allows for work nobody asked for; none: no limit.
  void SetFrameBudget(std::optional<std::chrono::milliseconds> budget);
  /// Starts a frame of the frame budget; called once at the start of every frame.
  void BeginFrame();
  /// @}

  /// @name Change events
  /// @{
  /// The per-frame step: compares a snapshot of the document and the view with the last one
  /// and runs one notify job (read-only, at most 1000 ms) in every running plugin that listens
  /// to a change or has commands whose state depends on code, each when the frame budget
  /// gives it a turn; refused events wait for a later frame. No snapshot is taken while no
  /// plugin could be interested. A notify job stopped by its time limit or cancelled turns
  /// the plugin's change listeners off until it is started by anything but that restart.
  ChangeNotification NotifyChanges(document::TaskHost& taskHost, const RunOptions& options);
  /// @}

  /// @name Timers
  /// @{
  /// The per-frame step run before any other plugin work: one timers job (the background
  /// task, at most 1000 ms) in every running plugin whose earliest timer is due, each when the
  /// frame budget gives it a turn, in the budget's rotating order. A failed job is a notice;
  /// one stopped by its time limit or cancelled also turns the plugin's timers off until it is
  /// started by anything but that restart. The document refusing the task ends the step
  /// without a notice. True when at least one job ran.
  bool RunTimers(document::TaskHost& taskHost, const RunOptions& options);
  /// @}

  /// @name Requests between the host and the application
  /// @{
  /// Asks the running plugin `pluginId` of `generation` to delete its items (the edit task,
  /// its "deleteItems" entry with the ids as a JSON array). Refused, kind 4, when it does not
  /// run or restarted since; a failed run is also a notice.
  std::expected<void, ScriptError> DeleteItems(document::TaskHost& taskHost, std::string_view pluginId,
                                               std::uint64_t generation, std::span<const std::string> itemIds,
                                               const RunOptions& options);
  /// The plugin items picked in the viewport now.
  void SetPickedItems(std::vector<PickedItem> items);
  /// The view's camera and size now.
  void SetViewportState(const ViewportState& state);
  /// The camera move a plugin asked for, once.
  std::optional<PluginCameraRequest> TakeCameraRequest();
  /// {id, the generation of the running plugin with that id or 0, modelId}.
  [[nodiscard]] PluginOrigin OriginOf(std::string_view pluginId, std::uint64_t modelId) const;
  /// The origin's model is `modelId` and its plugin runs in the origin's generation.
  [[nodiscard]] bool IsCurrent(const PluginOrigin& origin, std::uint64_t modelId) const;
  /// The plugin's generation in the high 32 bits and its image-set version below; 0 for an
  /// id no plugin has.
  [[nodiscard]] std::uint64_t ImageStamp(std::string_view pluginId) const;
  /// Takes the fetcher over (destroying the one owned before) and uses it.
  void SetFetcher(std::unique_ptr<http::Fetcher> fetcher);
  void SetUiLanguage(std::string language);
  void SetNumberFormat(NumberFormat format);
  /// @}

  /// @name Plugin images
  /// @{
  /// The image `handle` of the first plugin whose id is `pluginId`, shared; empty when that
  /// plugin has no such image (one that does not run has none).
  [[nodiscard]] std::shared_ptr<const drawing::ImageBitmap> FindImage(std::string_view pluginId,
                                                                      std::string_view handle) const;
  /// @}

  /// @name File dialogs and file formats
  /// @{
  /// The oldest waiting dialog whose plugin still runs in the request's generation; those in
  /// front of it whose run has ended are dropped without an answer. Empty when none waits.
  std::optional<PluginFileDialog> TakeFileDialogRequest();
  /// Whether the request's plugin is registered, runs in the request's generation and holds
  /// the "files.dialog" permission now; the dialog is shown only then.
  [[nodiscard]] bool HasPlugin(const PluginFileDialog& request) const;
  /// Hands the user's answer (empty: canceled or not shown) to the plugin in its "fileDialog"
  /// entry under the edit task: the file under a new handle, no file, or that the model the
  /// dialog came from is no longer open. Dropped, with success, when the plugin's run ended.
  /// A failed run other than a document refusal (kind 3) is also a notice.
  std::expected<void, ScriptError> CompleteFileDialog(document::TaskHost& taskHost, const PluginFileDialog& request,
                                                      std::optional<std::filesystem::path> chosen,
                                                      const RunOptions& options);
  /// Runs the plugin's importer (edit task) or exporter (read task) `formatId` on the file at
  /// `path`, lent to it under a new handle for this run only. Refused, kind 4, when the plugin
  /// does not run or has no such format; dropped with a notice when it restarted since the
  /// origin or another model is open when the job runs. A failed run other than a document
  /// refusal is also a notice.
  std::expected<void, ScriptError> RunFileFormat(document::TaskHost& taskHost, const PluginOrigin& origin,
                                                 std::string_view formatId, bool exporter,
                                                 const std::filesystem::path& path, const RunOptions& options);
  /// @}

  /// @name Network requests
  /// @{
  /// Delivers finished plugin requests: each one whose plugin still runs in the generation
  /// that sent it runs a delivery job (the background task, at most 1000 ms) when the frame
  /// budget gives that plugin a turn; refused ones, and ones the document refused, wait for
  /// the next poll in their order. A failed job is a notice. True when a delivery ran.
  /// Nothing without a fetcher.
  bool PollRequests(document::TaskHost& taskHost, const RunOptions& options);
  /// @}

  /// @name Panels, dialogs, Properties sections and tool options
  /// @{
  /// Draws the surfaces of every running plugin for this frame, plugins in the frame budget's
  /// rotating order, surfaces in the order they were added: open ones, and Properties
  /// sections always. A surface with events in `inputs` (of the plugin's current generation)
  /// is drawn at once with edit access (quiet edit for tool options), and consecutive edits of
  /// one nonzero interaction amend one undo step; the others are drawn read-only within 1 s
  /// when the budget gives them a turn, except while stopped after a time-out or waiting 1 s
  /// after a failure. When the document refuses a draw, nothing later is drawn this frame.
  /// True when a draw had user input or left its plugin unable to restart: the plugin user
  /// interface must then be brought up to date.
  bool DrawSurfaces(document::TaskHost& taskHost, std::span<const SurfaceInput> inputs, const RunOptions& options);
  /// The user opened or closed a surface. Opening forgets a stop or a wait; closing a dialog
  /// runs its onClose with edit access and returns that run's outcome. Refused, kind 4, for a
  /// plugin that does not run or a surface it does not have.
  std::expected<void, ScriptError> SetSurfaceOpen(document::TaskHost& taskHost, std::string_view pluginId,
                                                  std::string_view surfaceId, bool open, const RunOptions& options);
  /// @}

  /// @name Plugin tools and viewport drawings
  /// @{
  /// Runs each input's tool (quiet edit access, `options` as given) with its events, then its
  /// draw, and returns the states of the runs that succeeded, in input order. An input whose
  /// plugin is unknown or does not run is dropped; a failed run, a state over
  /// kPluginDrawingBytes or a malformed one is a notice and gives no output.
  std::vector<ToolOutput> RunTools(document::TaskHost& taskHost, std::span<const ToolInput> inputs,
                                   const RunOptions& options);
  /// The tool a plugin asked to select, once; the caller checks that its origin is current.
  std::optional<PluginToolRequest> TakeToolRequest();
  /// The viewport drawings of this frame, one per running plugin with viewport hooks that has
  /// one, in record order. Each runs read-only for at most 1000 ms when the frame budget gives
  /// it a turn; a refused one shows its last drawing. A time-out, cancel, oversized or
  /// malformed drawing turns the plugin's overlays off until it is started afresh. Empty when
  /// the document refuses a run.
  std::vector<ViewportOutput> DrawViewport(document::TaskHost& taskHost, const RunOptions& options);
  /// @}

  /// @name Reloading changed plugins
  /// @{
  /// At most once a second of the host's clock, and only while reloading is on: takes each
  /// enabled folder plugin's snapshot and reloads every one that differs from its
  /// registration's (its deactivation runs, it is stopped, registered again and started), with
  /// the notice "Reloaded {name}" or "{name} did not reload: {reason}". A plugin whose
  /// deactivation the document refused waits for a later scan. True when a plugin was
  /// reloaded or failed to reload in this call.
  bool ReloadChangedPlugins(document::TaskHost& taskHost, const RunOptions& options);
  [[nodiscard]] bool ReloadOnChange() const;
  /// Sets the flag and saves the state file, only when the value changes; a failed save is
  /// ignored.
  void SetReloadOnChange(bool reload);
  /// @}

  /// @name The plugin catalog
  /// @{
  /// Keeps a new address (the entries and their host are emptied and the state file saved,
  /// a failed save ignored), then reads the catalog from it, changed or not.
  void SetCatalogUrl(std::string url);
  /// Starts a read of the catalog at the address, forgetting one in flight; PollRequests takes
  /// its answer. Without an address the entries are emptied; an address that is not https
  /// (plain http only for localhost and 127.0.0.1), or no fetcher, is a catalog error.
  void FetchCatalog();
  [[nodiscard]] const std::string& CatalogUrl() const;
  /// Why the last read failed or could not start.
  [[nodiscard]] std::optional<std::string> CatalogError() const;
  /// The host, in lower case with any port not the scheme's, the entries came from; empty
  /// until a read parses and after the address changes.
  [[nodiscard]] const std::string& CatalogHost() const;
  /// The standing of the files with `digest` of version `version` of plugin `id` in the last
  /// catalog read that parsed: 0 not listed, 1 reviewed, 2 community, 3 listed with another
  /// digest.
  [[nodiscard]] std::uint32_t CatalogStanding(std::string_view id, std::string_view version,
                                              std::string_view digest) const;
  /// The digest recorded for that version of the plugin when it was installed.
  [[nodiscard]] std::optional<std::string> PinnedDigest(std::string_view id, std::string_view version) const;
  /// @}

  /// @name Installing packages
  /// @{
  /// Installs the checked `package` into `pluginsFolder`: over the folder of the registered
  /// plugin with its id, else into the first free one of "{id}", "{id}-2", "{id}-3"... The
  /// replaced plugin's deactivation runs and it is stopped; the installation is recorded in
  /// the state file before any file is written (its version pinned, its folder's digest kept,
  /// its declared permissions granted, the plugin turned on); then the files are written and
  /// the plugin registered and started. Errors, kind 4, are the sentence to show: a built-in
  /// id, or "Could not install {name}: {why}" after which the recorded state is as before
  /// (unless the install finishes at the next start) and the old plugin runs again if it ran;
  /// or the new files' registration or start error, which stays in the plugin's status.
  std::expected<void, ScriptError> Install(document::TaskHost& taskHost, const PluginPackage& package,
                                           const std::filesystem::path& pluginsFolder, const RunOptions& options);
  /// @}

  struct Impl;

 private:
  friend struct PluginHostTesting;

  /// Registers `folder` into the record at `index`, new or registered before; true when it is
  /// ready to start. A failure sets the record's error.
  bool AddPlugin(std::uint64_t index, const PluginFolder& folder);
  /// Stops the plugin and starts it afresh in a new engine: its entry module, then activate.
  /// Nothing on success, else the reason (the plugin is then stopped).
  std::optional<std::string> StartPlugin(document::TaskHost& taskHost, std::uint64_t index, const RunOptions& options,
                                         DocumentAccess access);
  /// Runs `job` in the running plugin's engine under clamped options; after a time-out or a
  /// cancel the plugin is restarted and the error says so. Adds the time taken to the frame.
  /// A restart replaces the plugin's instance and native context: hold no reference into
  /// either across this call.
  std::expected<void, ScriptError> RunJob(document::TaskHost& taskHost, std::uint64_t index, const RunOptions& options,
                                          const Job& job, DocumentAccess access);
  /// Ends the plugin's run and forgets what it registered; runs no plugin code.
  void StopPlugin(std::uint64_t index);
  /// The notice "{name}: the {import|export} was dropped because {reason}", appended to the
  /// notices and returned as an error of kind 4.
  std::unexpected<ScriptError> DropFileFormatRun(std::uint64_t index, bool exporter, std::string_view reason);
  /// @name Installed files
  /// @{
  /// Reads and hashes the folder of a plugin that is not built in into its status's
  /// filesDigest. With a package digest on record for the folder (the state file's entry for
  /// its name, else its ".plenora-install" file) the files must match it: they become the
  /// record's files, which the plugin then runs from. Nothing when the plugin may start, else
  /// why not.
  std::optional<std::string> VerifyInstalledFiles(std::uint64_t index);
  /// @}

  std::unique_ptr<Impl> impl_;
};

}  // namespace scripting
