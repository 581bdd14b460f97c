// The plugin host's record: the user's choices, the plugin records, the frame budget and the
// settings plugins read. PluginHost.cpp holds construction and registration, PluginStart.cpp
// starting, stopping and the job runner, PluginRequests.cpp what the user asks of a plugin,
// HostState.cpp the state file, FrameStart.cpp the start of a frame, ChangeEvents.cpp change
// events, HostRequests.cpp item deletion and the small per-frame exchanges, PluginSettings.cpp
// settings files, PluginDiscovery.cpp and PluginStatuses.cpp plugin folders and statuses,
// Surfaces.cpp panels, dialogs, Properties sections and tool options, PluginReload.cpp
// reloading changed plugins, PluginCatalogReads.cpp the plugin catalog and InstalledFiles.cpp
// installing packages and verifying installed folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/Fetch.h"
#include "scripting/ChangeEvents.h"
#include "scripting/FrameBudget.h"
#include "scripting/HostRequests.h"
#include "scripting/PluginCatalog.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginManifest.h"
#include "scripting/PluginNetwork.h"
#include "scripting/PluginRecord.h"
#include "scripting/PluginSurface.h"
#include "scripting/Runtime.h"

namespace scripting {

struct PluginHost::Impl {
  Runtime* runtime = nullptr;
  std::filesystem::path settingsFolder;
  std::filesystem::path statePath;
  std::set<std::string> disabled;
  std::map<std::string, PluginPermissions> granted;
  std::set<std::string> openPanels;  ///< plugin id, "/" and panel id
  bool reloadOnChange = false;
  /// Records by registration order; each owned apart so that native contexts keep their
  /// addresses as the list grows. Records are never removed.
  std::vector<std::unique_ptr<PluginRecord>> plugins;
  std::vector<std::string> notices;
  std::optional<DocumentState> documentState;  ///< the baseline of change events
  ViewportState viewportState;
  std::optional<PluginCameraRequest> cameraRequest;
  std::vector<PickedItem> pickedItems;
  std::filesystem::path dataFolder;
  std::unique_ptr<http::Fetcher> ownedFetcher;
  http::Fetcher* fetcher = nullptr;  ///< the fetcher in use
  FrameBudget frameBudget;
  std::map<std::string, std::map<std::string, std::string>> pins;  ///< id to version to package digest
  std::map<std::string, std::string> installed;                    ///< folder name to package digest
  std::string catalogUrl;
  std::string uiLanguage = "en";
  NumberFormat numberFormat;
  /// File dialogs waiting to be shown, oldest first (FileRequests.cpp holds dialogs and formats).
  std::deque<PluginFileDialog> fileDialogRequests;
  /// Plugin requests in flight, finished ones waiting and the bodies of running deliveries.
  PluginNetwork network;
  /// The widget gesture whose history entry the next edit of the same gesture amends.
  std::optional<WidgetGesture> lastWidgetGesture;
  /// The tool a plugin asked to select, until the application takes it (ToolRuns.cpp).
  std::optional<PluginToolRequest> toolRequest;

  /// @name Reloading changed plugins (PluginReload.cpp)
  /// @{
  std::int64_t nextReloadCheck = 0;  ///< steadyNow at which the next scan may run
  /// @}
  /// @name The plugin catalog (PluginCatalogReads.cpp)
  /// @{
  std::optional<std::uint64_t> catalogRequest;  ///< the fetcher's id of the read in flight
  std::vector<CatalogEntry> catalogEntries;     ///< of the last read that parsed
  std::optional<std::string> catalogError;
  std::string catalogHost;
  /// catalogEntries' positions in order, by CatalogKey of id and version; built with them.
  std::unordered_map<std::string, std::vector<std::uint32_t>> catalogIndex;
  /// Replaces the entries and their index.
  void SetCatalogEntries(std::vector<CatalogEntry> entries);
  /// The standing FindCatalogVerdict gives, found through the index.
  std::uint32_t CatalogStandingOf(std::string_view id, std::string_view version, std::string_view digest) const;
  /// @}

  /// Steady-clock nanoseconds, read by the job runner to charge runs to the frame.
  std::function<std::int64_t()> steadyNow = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  /// What a plugin's engine gets as its plugin index; the run's native context when empty.
  std::function<const void*(std::uint64_t index)> nativeIndex;

  /// Fills the user's choices from the extensions state file at `statePath` (HostState.cpp).
  void ReadState();
  /// The index of the first record whose id is `id`.
  std::optional<std::uint64_t> Find(std::string_view id) const;

  PluginRecord& Record(std::uint64_t index) { return *plugins[index]; }
};

}  // namespace scripting
