// What the plugin host keeps about each plugin folder it registered: the status the user interface
// reads, the state of the plugin's current run, and the native context through which the
// plugin-only natives reach the plugin and the host.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "render/ImageBitmap.h"
#include "scripting/Engine.h"
#include "scripting/PluginManifest.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"

namespace http {
class Fetcher;
}  // namespace http

namespace scripting {

/// One folder handed to the host's Load.
struct PluginFolder {
  std::filesystem::path folder;
  std::string manifestText;  ///< the text of its plugin.json
  /// A built-in plugin's files, by file key (see PluginFileKey); absent for a folder on disk.
  std::optional<std::map<std::string, std::string>> builtInFiles;
};

/// A plugin folder's files as they were when it was registered.
struct FolderSnapshot {
  std::uint64_t fileCount = 0;
  std::uint64_t totalBytes = 0;
  std::int64_t newestModification = std::numeric_limits<std::int64_t>::min();  ///< nanoseconds since the epoch

  bool operator==(const FolderSnapshot&) const = default;
};

/// The number format plugins read.
struct NumberFormat {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
  std::vector<std::int32_t> groupSizes = {3};
  std::string listSeparator = ",";
  bool groupingRepeats = true;

  bool operator==(const NumberFormat&) const = default;
};

/// One command a plugin registered.
struct PluginCommand {
  std::string id;
  std::string title;
  std::string tip;
  std::uint32_t when = 0;  ///< 0 always available, 1 only while something is selected
  bool contextMenu = false;
  std::string shortcut;  ///< canonical shortcut text, or empty
  bool stateful = false;  ///< the plugin gave isEnabled or isChecked
  bool enabled = true;
  std::optional<bool> checked;  ///< present for a command that shows a tick
  std::string icon;  ///< the SVG file's text, or empty
  bool toolbar = false;
  bool isTool = false;
  bool snap = true;

  bool operator==(const PluginCommand&) const = default;
};

/// @name File dialogs, files the user chose and file formats
/// @{

/// One filter of a file dialog.
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;  ///< without the dot, in the order given

  bool operator==(const FileDialogFilter&) const = default;
};

/// A file dialog a plugin asked for and the user has not answered yet.
struct PluginFileDialog {
  std::string pluginId;
  std::uint64_t id = 0;  ///< counted from 1 in each run of the plugin
  bool save = false;
  std::string title;
  std::vector<FileDialogFilter> filters;
  std::string name;  ///< the proposed file name; may be empty
  std::uint64_t generation = 0;  ///< the run that asked
  std::uint64_t modelId = 0;  ///< the model the asking call ran against

  bool operator==(const PluginFileDialog&) const = default;
};

/// A file a plugin may use by handle: one the user chose in a dialog, or the file lent to one
/// of its importers or exporters for one run.
struct ChosenFile {
  std::filesystem::path path;
  bool writable = false;
  /// Every use checks the "files.dialog" permission again (files from a dialog).
  bool needsDialogPermission = false;

  bool operator==(const ChosenFile&) const = default;
};

/// One importer or exporter a plugin registered.
struct PluginFileFormat {
  std::string id;
  std::string name;
  std::vector<std::string> extensions;  ///< without the dot, at least one
  bool exporter = false;

  bool operator==(const PluginFileFormat&) const = default;
};

/// @}

/// What the user interface and the host's operations read about a plugin.
struct PluginStatus {
  PluginManifest manifest;
  std::filesystem::path folder;
  bool builtIn = false;
  bool enabled = true;
  std::optional<std::string> error;  ///< why it did not load, or why it stopped
  std::vector<PluginCommand> commands;
  std::vector<PluginSurface> surfaces;  ///< panels, dialogs, Properties sections, tool options
  std::uint64_t generation = 0;  ///< how many times it was started; never goes back
  PluginPermissions permissions;  ///< the declared permissions that are granted
  /// How the plugin stands against the plugin catalog: 0 not listed, 1 listed as reviewed, 2
  /// listed as a community plugin, 3 its version listed with other contents. Always 0 in the
  /// host's own records.
  std::uint32_t catalogStanding = 0;
  /// @name File formats
  /// @{
  /// The importers and exporters of the current run, in registration order.
  std::vector<PluginFileFormat> fileFormats;
  /// @}
  /// @name Installed files
  /// @{
  /// The digest of the folder's files at the latest registration or start: 64 lower-case hex
  /// digits; empty for a built-in plugin and when the folder could not be read.
  std::string filesDigest;
  /// A digest of an installed package is on record for the folder: the plugin runs from its
  /// verified in-memory files.
  bool packageInstalled = false;
  /// @}
};

/// A plugin's settings file and value.
struct PluginSettings {
  std::filesystem::path path;  ///< empty when the host has no settings folder
  nlohmann::json value = nlohmann::json::object();  ///< always an object, one member per key
};

struct PluginRecord;
struct PluginNetwork;

/// A plugin run's images by handle. Drawers that took a bitmap keep it alive after disposal.
using PluginImageMap = std::map<std::string, std::shared_ptr<const drawing::ImageBitmap>, std::less<>>;

/// @name What the viewport natives read and leave in the host
/// @{
struct ViewportState;
struct PluginCameraRequest;
struct PickedItem;
/// @}

/// One run's view of its plugin and of the host, handed to the run's engine by address. Every
/// pointer points into the record or the host and stays valid for the host's lifetime.
struct PluginNativeContext {
  PluginRecord* record = nullptr;
  std::filesystem::path folder;  ///< the plugin folder; empty for a built-in plugin
  std::vector<PluginCommand>* commands = nullptr;
  std::vector<std::string>* notices = nullptr;
  PluginSettings* settings = nullptr;
  std::function<void()> saveState;  ///< saves the extensions state file, ignoring a failure
  const PluginPermissions* permissions = nullptr;  ///< the granted ones
  std::uint64_t generation = 0;
  std::filesystem::path dataFolder;  ///< empty when the host has no data folder
  http::Fetcher* const* fetcher = nullptr;  ///< the host's fetcher in use; none: no network
  /// The plugin's in-memory files, read instead of the disk; null for a folder on disk.
  const std::map<std::string, std::string>* files = nullptr;
  const std::string* uiLanguage = nullptr;
  const NumberFormat* numberFormat = nullptr;
  /// @name The run's images, kept in its instance
  /// @{
  PluginImageMap* images = nullptr;
  std::uint64_t* nextImageId = nullptr;  ///< the last handle given out, as a number
  std::uint64_t* imageCounter = nullptr;  ///< the image-set version
  /// @}
  /// @name File dialogs and files the user chose
  /// @{
  /// The host's queue of waiting dialogs, shared by every plugin.
  std::deque<PluginFileDialog>* fileDialogs = nullptr;
  /// The last dialog request id of this run; raised by the natives before each request.
  mutable std::uint64_t nextDialogId = 0;
  std::map<std::string, ChosenFile>* chosenFiles = nullptr;  ///< the run's, by handle
  std::vector<PluginFileFormat>* fileFormats = nullptr;  ///< the run's importers and exporters
  /// @}
  /// @name Network requests
  /// @{
  PluginNetwork* network = nullptr;  ///< the host's requests in flight and bodies
  /// The number of the run's last request; the natives raise it, so it is mutable.
  mutable std::uint64_t nextRequestId = 0;
  /// @}
  /// @name Timers and the viewport
  /// @{
  std::optional<std::int64_t>* timerDue = nullptr;  ///< the instance's timerDue
  const ViewportState* viewportState = nullptr;  ///< the view's camera and size as the host last received them
  std::optional<PluginCameraRequest>* cameraRequest = nullptr;  ///< the host's pending camera move
  const std::vector<PickedItem>* pickedItems = nullptr;  ///< the plugin items picked in the viewport
  /// @}
  /// @name Panels and dialogs
  /// @{
  std::vector<PluginSurface>* surfaces = nullptr;  ///< the status's surfaces
  std::set<std::string>* openPanels = nullptr;     ///< the host's panels left open
  /// @}
  /// @name Tools and viewport hooks
  /// @{
  /// The host's pending tool selection, shared by every plugin; a new one replaces it.
  std::optional<PluginToolRequest>* toolRequest = nullptr;
  /// @}
};

/// The state of one run of a plugin. The plugin runs exactly while `engine` is present.
struct PluginInstance {
  std::set<std::string> listenedEvents;  ///< change events the plugin listens to
  /// The events of a notify the frame budget refused, and whether one is outstanding.
  std::vector<std::string> pendingEvents;
  bool eventsDeferred = false;
  /// @name Files the user chose and files lent to file formats, by handle
  /// @{
  std::map<std::string, ChosenFile> chosenFiles;
  std::uint64_t nextFileHandle = 0;  ///< the last handle given out, as a number
  /// @}
  /// When the plugin's earliest timer is due, in steady-clock nanoseconds; none: no timer.
  std::optional<std::int64_t> timerDue;
  /// The exact text of each surface's last widget list that read well, by surface id.
  std::map<std::string, std::string> surfaceJson;
  PluginNativeContext context;
  std::unique_ptr<Engine> engine;
  /// @name Images made in this run; empty, and both counters 0, at each start
  /// @{
  PluginImageMap images;
  std::uint64_t nextImageId = 0;
  /// Raised by one for every image added and every disposeImage call.
  std::uint64_t imageCounter = 0;
  /// @}
  /// @name Viewport hooks
  /// @{
  /// The plugin has at least one overlay, snap provider or pickable item provider.
  bool viewportHooks = false;
  /// The last viewport drawing that was read, and the exact text it was read from.
  std::optional<ViewportOutput> lastOverlay;
  std::string lastOverlayJson;
  /// @}
};

/// One registered plugin folder.
struct PluginRecord {
  PluginStatus status;
  std::filesystem::path entryPath;  ///< the folder joined with the manifest's entry module
  std::string entrySource;  ///< the entry module's text as read at registration
  PluginInstance instance;
  PluginSettings settings;
  /// @name Parts stopped for taking too long; they stay stopped across an automatic restart
  /// @{
  bool timersOff = false;
  bool viewportOff = false;
  bool eventsOff = false;  ///< its change listeners are not called
  std::set<std::string> stoppedSurfaces;
  /// @}
  /// Steady-clock nanoseconds before which a surface whose draw failed is not drawn again
  /// without user input, by surface id; emptied when the plugin stops.
  std::map<std::string, std::int64_t> retryAfter;
  FolderSnapshot snapshot;
  bool registered = false;  ///< a manifest was accepted for this record before
  std::map<std::string, std::string> files;  ///< built-in or verified files, by file key
};

}  // namespace scripting
