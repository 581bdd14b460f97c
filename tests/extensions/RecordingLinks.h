// A recording plugin host and document session for the coordinator's tests: every call lands in
// one shared log, in order, with the run scopes made and ended, so that a test reads which
// calls a frame made, in which order and under which limits.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/CoordinatorLinks.h"
#include "extensions/CoordinatorServices.h"
#include "extensions/PluginCoordinator.h"

namespace extensions_testing {

// One log is shared by reference among scopes, services, host and session, which is what puts
// their calls into a single order. It must outlive all of them.
struct CallLog {
  std::vector<std::string> calls;
  // Scopes made and not yet ended. The host and the session read it to mark calls made under an
  // unexpected number of scopes.
  int liveScopes = 0;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // Compares the whole text, including the limit that runs carry: after "RunTimers @5000" was
  // logged, asking for "RunTimers" finds nothing. Count compares the same way.
  [[nodiscard]] bool Has(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
  [[nodiscard]] std::size_t Count(const std::string& call) const {
    std::size_t n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

// Logs its own start and end around the runs made under it, for example "scope 5000", "RunTimers
// @5000", "end". A scope held too long shows as an "end" that comes too late.
class RecordingScope final : public extensions::RunScope {
 public:
  // Without a limit the entry reads "scope none", and the options keep no time limit.
  RecordingScope(CallLog& log, std::optional<std::chrono::milliseconds> limit) : log_(log) {
    options_.timeLimit = limit;
    ++log_.liveScopes;
    log_.Add("scope " + (limit ? std::to_string(limit->count()) : std::string("none")));
  }
  ~RecordingScope() override {
    --log_.liveScopes;
    log_.Add("end");
  }
  // The reference is to a member, so it is valid only while the scope lives.
  const scripting::RunOptions& Options() const override { return options_; }

 private:
  CallLog& log_;
  scripting::RunOptions options_;
};

// The callbacks hold the log by reference and must not be called once it is gone. A test may
// replace single callbacks in the returned value.
inline extensions::CoordinatorServices RecordingServices(CallLog& log) {
  extensions::CoordinatorServices services;
  services.makeRunScope = [&log](std::optional<std::chrono::milliseconds> limit) {
    return std::make_unique<RecordingScope>(log, limit);
  };
  // Reports the dialog as opened but drops the request, so no answer ever comes from here; a test
  // that needs one has to supply it.
  services.openFileDialog = [&log](extensions::PluginDialogRequest) {
    log.Add("openFileDialog");
    return true;
  };
  // Time stands still at the clock's zero point, so that results do not depend on how fast the
  // test runs.
  services.clock = [] { return std::chrono::steady_clock::time_point{}; };
  return services;
}

/// Answers as set up; records each call with the limit of the options it got ("@5000").
class RecordingHost final : public extensions::CoordinatorHost {
 public:
  explicit RecordingHost(CallLog& log) : log_(log) {}

  // Read afresh by each query, so a test can change a plugin's state between two frames.
  std::vector<scripting::PluginStatus> statuses;
  std::vector<scripting::PluginFolder> loadedFolders;
  // The inputs of the latest DrawSurfaces only; each call replaces them, whereas the tool runs
  // below are collected.
  std::vector<scripting::SurfaceInput> drawnInputs;
  std::vector<std::string> notices;
  std::vector<scripting::ViewportOutput> overlays;
  scripting::ChangeNotification notification;
  std::optional<scripting::ScriptError> failure;  ///< what the requests answer
  bool timersRan = false;
  bool surfacesChanged = false;
  bool reloadOnChange = false;
  std::string catalogUrl;
  std::optional<std::string> catalogError;
  std::string catalogSource;
  // Keyed "plugin/image", as FindImage builds the key: the image "i" of plugin "p" is stored under
  // "p/i".
  std::map<std::string, std::shared_ptr<const drawing::ImageBitmap>> images;
  std::vector<scripting::PickedItem> picked;
  std::vector<std::vector<scripting::ToolInput>> toolRuns;  ///< the inputs of each RunTools
  std::vector<scripting::ToolOutput> toolOutputs;           ///< what RunTools answers
  std::optional<scripting::PluginToolRequest> toolRequest;
  std::optional<scripting::PluginCameraRequest> cameraRequest;
  std::deque<scripting::PluginFileDialog> fileDialogs;
  bool mayShowFileDialogs = true;
  std::vector<extensions::PluginFileRequest> fileRuns;
  std::optional<scripting::ScriptError> fileFailure;  ///< what file runs and dialog answers answer
  std::vector<std::optional<std::filesystem::path>> dialogAnswers;
  std::uint32_t catalogStanding = 0;
  std::optional<std::string> pinnedDigest;
  std::uint64_t generation = 1;  ///< of every plugin; origins of others are not current

  // The folders are copied because the span is only borrowed for the call.
  void Load(std::span<const scripting::PluginFolder> folders, const scripting::RunOptions& options) override {
    loadedFolders.assign(folders.begin(), folders.end());
    Ran("Load", options);
  }
  bool RunTimers(const scripting::RunOptions& options) override {
    Ran("RunTimers", options);
    return timersRan;
  }
  bool PollRequests(const scripting::RunOptions& options) override {
    Ran("PollRequests", options);
    return false;
  }
  // Arguments become part of the entry, so for plugin "p", command "c" and a limit of 5000 ms a
  // test expects "RunCommand p c @5000".
  std::expected<void, scripting::ScriptError> RunCommand(std::string_view pluginId, std::string_view commandId,
                                                         scripting::RunOptions options) override {
    Ran("RunCommand " + std::string(pluginId) + " " + std::string(commandId), options);
    return Answer();
  }
  // Flags are written as 1 or 0 at the end of the call, before the limit: "SetEnabled p 1 @5000".
  // The request changes no status, so a test that needs the plugin turned on or off edits the
  // statuses itself.
  std::expected<void, scripting::ScriptError> SetEnabled(std::string_view pluginId, bool enabled,
                                                         const scripting::RunOptions& options) override {
    Ran("SetEnabled " + std::string(pluginId) + (enabled ? " 1" : " 0"), options);
    return Answer();
  }
  std::expected<void, scripting::ScriptError> SetPermissionsGranted(std::string_view pluginId, bool granted,
                                                                    const scripting::RunOptions& options) override {
    Ran("SetPermissionsGranted " + std::string(pluginId) + (granted ? " 1" : " 0"), options);
    return Answer();
  }
  std::expected<void, scripting::ScriptError> SetSurfaceOpen(std::string_view pluginId, std::string_view surfaceId,
                                                             bool open, const scripting::RunOptions& options) override {
    Ran("SetSurfaceOpen " + std::string(pluginId) + " " + std::string(surfaceId) + (open ? " 1" : " 0"), options);
    return Answer();
  }
  // Only the package's manifest id is recorded; the path is ignored and nothing is written to
  // disk.
  std::expected<void, scripting::ScriptError> Install(const scripting::PluginPackage& package,
                                                      const std::filesystem::path&,
                                                      const scripting::RunOptions& options) override {
    Ran("Install " + package.manifest.id, options);
    return Answer();
  }
  // The entry carries the generation and the number of items, not their ids: two items of "p" at
  // generation 4 give "DeleteItems p 4 2" and the limit.
  std::expected<void, scripting::ScriptError> DeleteItems(std::string_view pluginId, std::uint64_t generation,
                                                          std::span<const std::string> itemIds,
                                                          const scripting::RunOptions& options) override {
    Ran("DeleteItems " + std::string(pluginId) + " " + std::to_string(generation) + " " +
            std::to_string(itemIds.size()),
        options);
    return Answer();
  }
  bool ReloadChangedPlugins(const scripting::RunOptions& options) override {
    Ran("ReloadChangedPlugins", options);
    return false;
  }
  // The prepared notification is returned as a copy and stays set, so each later call reports the
  // same changes until the test clears it.
  scripting::ChangeNotification NotifyChanges(const scripting::RunOptions& options) override {
    Ran("NotifyChanges", options);
    return notification;
  }
  bool DrawSurfaces(std::span<const scripting::SurfaceInput> inputs, const scripting::RunOptions& options) override {
    drawnInputs.assign(inputs.begin(), inputs.end());
    Ran("DrawSurfaces", options);
    return surfacesChanged;
  }
  std::vector<scripting::ViewportOutput> DrawViewport(const scripting::RunOptions& options) override {
    Ran("DrawViewport", options);
    return overlays;
  }
  // Inputs are kept per call, so a test can tell two runs with one input each from one run with
  // two. The prepared outputs stay set and are answered again on the next run.
  std::vector<scripting::ToolOutput> RunTools(std::span<const scripting::ToolInput> inputs,
                                              const scripting::RunOptions& options) override {
    toolRuns.emplace_back(inputs.begin(), inputs.end());
    Ran("RunTools " + std::to_string(inputs.size()), options);
    return toolOutputs;
  }
  // File runs fail through their own field, so a test can make them fail while commands and other
  // requests succeed. The request is kept even then.
  std::expected<void, scripting::ScriptError> RunFileFormat(const extensions::PluginFileRequest& request,
                                                            const scripting::RunOptions& options) override {
    fileRuns.push_back(request);
    Ran(std::string(request.exporter ? "Export " : "Import ") + request.origin.pluginId + " " + request.formatId,
        options);
    if (fileFailure) return std::unexpected(*fileFailure);
    return {};
  }
  // The answer is stored before a failure is returned, and an empty path is stored as an empty
  // entry, so the list has one entry per completed dialog.
  std::expected<void, scripting::ScriptError> CompleteFileDialog(const scripting::PluginFileDialog& dialog,
                                                                 std::optional<std::filesystem::path> chosen,
                                                                 const scripting::RunOptions& options) override {
    Ran("CompleteFileDialog " + dialog.pluginId, options);
    dialogAnswers.push_back(std::move(chosen));
    if (fileFailure) return std::unexpected(*fileFailure);
    return {};
  }
  void BeginFrame() override { log_.Add("BeginFrame"); }
  void FetchCatalog() override { log_.Add("FetchCatalog"); }
  std::vector<scripting::PluginStatus> Statuses() const override {
    log_.Add("Statuses");
    return statuses;
  }
  // Unlike Statuses, this leaves no entry in the log, so a test can tell whether the copying query
  // was used.
  void ForEachPlugin(const std::function<void(const scripting::PluginStatus&)>& visitor) const override {
    for (const scripting::PluginStatus& status : statuses) visitor(status);
  }
  // An unknown image gives null rather than an error; a found one is shared with the test's map.
  std::shared_ptr<const drawing::ImageBitmap> FindImage(std::string_view pluginId,
                                                        std::string_view imageId) const override {
    const auto found = images.find(std::string(pluginId) + "/" + std::string(imageId));
    return found == images.end() ? nullptr : found->second;
  }
  // Asking is not logged but taking is, so a frame without notices can be checked for making no
  // "TakeNotices" call.
  bool HasNotices() const override { return !notices.empty(); }
  std::vector<std::string> TakeNotices() override {
    log_.Add("TakeNotices");
    return std::exchange(notices, {});
  }
  void SetViewportState(const scripting::ViewportState& state) override {
    log_.Add("SetViewportState " + std::to_string(state.width) + "x" + std::to_string(state.height));
  }
  void SetPickedItems(std::vector<scripting::PickedItem> items) override { picked = std::move(items); }
  bool ReloadOnChange() const override { return reloadOnChange; }
  void SetReloadOnChange(bool reload) override {
    log_.Add(std::string("SetReloadOnChange ") + (reload ? "1" : "0"));
    reloadOnChange = reload;
  }
  void SetCatalogUrl(std::string url) override {
    log_.Add("SetCatalogUrl " + url);
    catalogUrl = std::move(url);
  }
  std::string CatalogUrl() const override { return catalogUrl; }
  std::optional<std::string> CatalogError() const override { return catalogError; }
  std::string CatalogSource() const override { return catalogSource; }
  std::uint32_t CatalogStanding(std::string_view id, std::string_view version,
                                std::string_view digest) const override {
    log_.Add("CatalogStanding " + std::string(id) + " " + std::string(version) + " " + std::string(digest));
    return catalogStanding;
  }
  std::optional<std::string> PinnedDigest(std::string_view, std::string_view) const override { return pinnedDigest; }
  // A request is handed out once: the exchange leaves the field empty, and the next call answers
  // nothing. The camera request works the same way.
  std::optional<scripting::PluginToolRequest> TakeToolRequest() override { return std::exchange(toolRequest, {}); }
  std::optional<scripting::PluginCameraRequest> TakeCameraRequest() override {
    return std::exchange(cameraRequest, {});
  }
  // Stamps the origin with the generation as it is now. Raising the generation from 1 to 2
  // afterwards stands for a restart: IsCurrent then rejects the origin made before.
  scripting::PluginOrigin OriginOf(std::string_view pluginId, std::uint64_t modelId) const override {
    return {std::string(pluginId), generation, modelId};
  }
  // Both the generation and the model must match, so an origin also goes stale when another
  // document's model is current. The plugin id plays no part.
  bool IsCurrent(const scripting::PluginOrigin& origin, std::uint64_t modelId) const override {
    return origin.generation == generation && origin.modelId == modelId;
  }
  // Dialogs come out one per call, in the order they were queued, until the queue is empty.
  std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override {
    if (fileDialogs.empty()) return std::nullopt;
    scripting::PluginFileDialog dialog = std::move(fileDialogs.front());
    fileDialogs.pop_front();
    return dialog;
  }
  bool CanShowFileDialog(const scripting::PluginFileDialog&) const override { return mayShowFileDialogs; }

 private:
  // The common ending of every run's log entry: the limit it got, or "none", and a note if the
  // number of live scopes is not one. A run outside any scope reads "RunTimers @none (scopes: 0)",
  // so an expected text without the note also checks the scope.
  void Ran(const std::string& call, const scripting::RunOptions& options) {
    // Each run gets the options of the one live scope.
    log_.Add(call + " @" + (options.timeLimit ? std::to_string(options.timeLimit->count()) : std::string("none")) +
             (log_.liveScopes == 1 ? "" : " (scopes: " + std::to_string(log_.liveScopes) + ")"));
  }
  // The failure is copied and stays set, so all requests that use it fail until the test resets
  // it.
  std::expected<void, scripting::ScriptError> Answer() const {
    if (failure) return std::unexpected(*failure);
    return {};
  }
  CallLog& log_;
};

// Stands in for the document: calls whose order matters go to the shared log, while other data is
// kept in fields that the test fills or reads directly.
class RecordingSession final : public extensions::CoordinatorSession {
 public:
  explicit RecordingSession(CallLog& log) : log_(log) {}

  bool loading = false;
  std::vector<application::PluginItemDeletion> deletions;
  std::vector<application::PluginItemRef> selectedItems;
  // One entry per SetPluginViewports call, empty ones included, so that clearing the overlays is
  // visible too.
  std::vector<std::vector<application::PluginViewportOutput>> viewports;
  std::vector<std::string> messages;
  application::PluginImageResolver resolver;
  // The same id that Unregister falls back to when the active tool goes away.
  tools::ToolId activeTool = 3;
  std::vector<application::PluginToolInput> toolInputs;
  std::vector<std::string> appliedStates;  ///< "plugin/tool" per applied tool state
  tools::ToolId nextToolId = 100;
  // While set, Select is still logged but answers this text and leaves the active tool unchanged.
  std::optional<std::string> selectFailure;
  model::Camera camera{{0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  std::uint64_t modelId = 1;
  std::filesystem::path documentPath;

  bool IsLoading() const override { return loading; }
  // Keeps the callback, so a test can call it as the document would and see which image it
  // resolves to.
  void SetPluginCallback(application::PluginImageResolver callback) override {
    log_.Add("SetPluginCallback");
    resolver = std::move(callback);
  }
  application::ViewportSize GetViewportSize() const override { return {640, 480}; }
  std::vector<application::PluginItemRef> SelectedPluginItems() const override { return selectedItems; }
  std::vector<application::PluginItemDeletion> TakeQueuedDeletions() override {
    log_.Add("TakeQueuedDeletions");
    return std::exchange(deletions, {});
  }
  void SetPluginViewports(std::span<const application::PluginViewportOutput> outputs) override {
    viewports.emplace_back(outputs.begin(), outputs.end());
  }
  // Empties the queue without a log entry, so the events of one frame are not delivered again in
  // the next.
  std::vector<application::PluginToolInput> TakePluginToolInputs() override { return std::exchange(toolInputs, {}); }
  // Records which tool got a state, in order of application; the state's content is dropped.
  void ApplyPluginToolState(std::string_view pluginId, std::string_view toolId,
                            plugincontract::PluginToolState) override {
    appliedStates.push_back(std::string(pluginId) + "/" + std::string(toolId));
  }
  tools::ToolId ActiveToolId() const override { return activeTool; }
  std::expected<tools::ToolId, std::string> Register(const std::string& pluginId, const std::string& toolId,
                                                     const std::string&, bool) override {
    log_.Add("Register " + pluginId + "/" + toolId);
    return nextToolId++;
  }
  // Activity moves to the fallback tool only if the removed one was active, so a test sees whether
  // the coordinator selects the tool again after a restart.
  void Unregister(tools::ToolId id) override {
    log_.Add("Unregister " + std::to_string(id));
    if (activeTool == id) activeTool = 3;
  }
  std::expected<void, std::string> Select(tools::ToolId id) override {
    log_.Add("Select " + std::to_string(id));
    if (selectFailure) return std::unexpected(*selectFailure);
    activeTool = id;
    return {};
  }
  model::Camera Camera() const override { return camera; }
  // Accepts any camera, so the stored one is exactly what the caller passed.
  std::expected<void, std::string> SetCamera(const model::Camera& next) override {
    log_.Add("SetCamera");
    camera = next;
    return {};
  }
  std::uint64_t ModelId() const override { return modelId; }
  std::filesystem::path DocumentPath() const override { return documentPath; }
  // A message shown while a run scope is alive gets a note in its log entry, so a test that
  // expects the plain text fails if the scope was not ended first. The entry is built before the
  // text is moved away.
  void ShowMessage(std::string text) override {
    log_.Add("ShowMessage " + text + (log_.liveScopes == 0 ? "" : " (inside a scope)"));
    messages.push_back(std::move(text));
  }

 private:
  CallLog& log_;
};

}  // namespace extensions_testing
