// The coordinator's construction, its load, its frame entry points and the host steps that
// hand regular work to the host: timers, network answers, deletions, reloads, change events
// and viewport drawings.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "extensions/PluginCoordinator.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginInstall.h"

namespace extensions {

// The mover's clock and the file work's services come from the member services_, because the
// parameter has been moved from. The currency check captures the host itself and not this object,
// so the host must outlive the mover.
PluginCoordinator::PluginCoordinator(CoordinatorHost& host, CoordinatorSession& session,
                                     std::filesystem::path pluginsFolder, CoordinatorServices services)
    : host_(host),
      session_(session),
      pluginsFolder_(std::move(pluginsFolder)),
      services_(std::move(services)),
      cameraMover_(services_.clock,
                   [&host](const scripting::PluginOrigin& origin, std::uint64_t modelId) {
                     return host.IsCurrent(origin, modelId);
                   }),
      fileWork_(fileHost_, services_) {}

PluginCoordinator::~PluginCoordinator() = default;

void PluginCoordinator::Load() {
  if (loaded_) return;
  // The callback keeps a reference to the host, so the host must live for as long as the session
  // can call it.
  session_.SetPluginCallback([&host = host_](std::string_view pluginId, std::string_view imageId) {
    return host.FindImage(pluginId, imageId);
  });
  // Set before the host runs any plugin, so a nested call to Load returns at the guard above.
  loaded_ = true;
  std::vector<scripting::PluginFolder> folders = scripting::BuiltInPluginFolders();
  if (!pluginsFolder_.empty()) {
    // A folder that can't be created does not stop the load; the built-in plugins are still
    // loaded.
    std::error_code ignored;
    std::filesystem::create_directories(pluginsFolder_, ignored);
    // Interrupted installs are recovered before the search, so discovery lists the folders as
    // recovery left them.
    for (const std::string& message : scripting::RecoverInstallJournals(pluginsFolder_)) spdlog::warn("{}", message);
    std::vector<scripting::PluginFolder> found = scripting::DiscoverPluginFolders(pluginsFolder_);
    // Built-in folders stay in front: two built-in and three found folders give a list of five,
    // with the found ones at indexes 2 to 4.
    folders.insert(folders.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  WithScope(kLongRunLimit, [&](const scripting::RunOptions& options) { host_.Load(folders, options); });
  host_.FetchCatalog();
  for (const scripting::PluginStatus& status : host_.Statuses()) {
    if (status.error) spdlog::warn("Plugin '{}' did not load: {}", status.manifest.name, *status.error);
  }
  uiDirty_ = true;
}

// The camera steps before the state is published, so the plugins are told the camera this frame
// shows and not the previous one.
void PluginCoordinator::AnimateCamera() {
  host_.BeginFrame();
  ApplyCameraStep();
  PublishViewportState();
}

// The order carries data between steps. Timers and polls raise refreshTools_ before RunTools
// consumes it, while NotifyChanges raises it afterwards, for the next Update. Dialog answers are
// handed over before ShowFileDialogs, which takes a new dialog only when none is in progress.
// MoveCameras precedes DrawViewport, so drawings see a camera that a request has just changed.
void PluginCoordinator::Update() {
  RunTimers();
  PollRequests();
  RunTools();
  HandleUiRequests();
  RunFileFormats();
  DeleteItems();
  ReloadChangedPlugins();
  CompleteFileDialogs();
  NotifyChanges();
  DrawSurfaces();
  MoveCameras();
  DrawViewport();
  ShowFileDialogs();
  SyncPluginUi();
  SelectRequestedTool();
}

void PluginCoordinator::PublishViewportState() {
  const application::ViewportSize size = session_.GetViewportSize();
  host_.SetViewportState({session_.Camera(), size.width, size.height});
  std::vector<scripting::PickedItem> picked;
  for (application::PluginItemRef& item : session_.SelectedPluginItems()) {
    picked.push_back({std::move(item.pluginId), std::move(item.itemId)});
  }
  host_.SetPickedItems(std::move(picked));
}

// ---- Host steps ----

void PluginCoordinator::RunTimers() {
  if (!Pumping()) return;
  if (WithScope(kShortRunLimit, [&](const scripting::RunOptions& options) { return host_.RunTimers(options); })) {
    refreshTools_ = true;
    uiDirty_ = true;
  }
}

void PluginCoordinator::PollRequests() {
  if (!Pumping()) return;
  if (WithScope(kShortRunLimit, [&](const scripting::RunOptions& options) { return host_.PollRequests(options); })) {
    refreshTools_ = true;
    uiDirty_ = true;
  }
}

void PluginCoordinator::DeleteItems() {
  if (!Pumping()) return;
  // Taken only after the Pumping check, so deletions stay queued in the session while that check
  // fails.
  const std::vector<application::PluginItemDeletion> deletions = session_.TakeQueuedDeletions();
  if (deletions.empty()) return;
  for (const application::PluginItemDeletion& deletion : deletions) {
    // The host reports a failure itself (a plugin that stopped or restarted since).
    (void)WithScope(kLongRunLimit, [&](const scripting::RunOptions& options) {
      return host_.DeleteItems(deletion.pluginId, deletion.generation, deletion.itemIds, options);
    });
  }
  // The picked items are read from the session again, so later steps of this frame don't work with
  // the selection from before the deletions.
  PublishViewportState();
  uiDirty_ = true;
}

void PluginCoordinator::ReloadChangedPlugins() {
  if (!loaded_) return;
  if (WithScope(kLongRunLimit,
                [&](const scripting::RunOptions& options) { return host_.ReloadChangedPlugins(options); })) {
    uiDirty_ = true;
  }
}

void PluginCoordinator::NotifyChanges() {
  if (!loaded_) return;
  const scripting::ChangeNotification told =
      WithScope(kShortRunLimit, [&](const scripting::RunOptions& options) { return host_.NotifyChanges(options); });
  // A listener failing at every change is logged once per text; once the listeners ran
  // without that failure, it is logged again when it comes back.
  for (const std::string& failure : told.failures) {
    if (!loggedListenerFailures_.contains(failure)) spdlog::warn("Plugin change listener failed in {}", failure);
  }
  if (told.notified) {
    // With {A} logged and a notified run that fails with B, the set becomes {B}, so A is logged
    // again if it returns. Without a notification the set grows to {A, B} and both stay quiet.
    loggedListenerFailures_ = std::set<std::string>(told.failures.begin(), told.failures.end());
    refreshTools_ = true;
    uiDirty_ = true;
  } else {
    loggedListenerFailures_.insert(told.failures.begin(), told.failures.end());
  }
}

void PluginCoordinator::DrawViewport() {
  if (!Pumping()) return;
  std::vector<scripting::ViewportOutput> drawn =
      WithScope(kShortRunLimit, [&](const scripting::RunOptions& options) { return host_.DrawViewport(options); });
  std::vector<application::PluginViewportOutput> outputs;
  outputs.reserve(drawn.size());
  for (scripting::ViewportOutput& output : drawn) {
    outputs.push_back({std::move(output.pluginId), output.generation, std::move(output.viewport)});
  }
  // An empty list is handed over as well, so the session also learns that nothing was drawn.
  session_.SetPluginViewports(outputs);
  if (host_.HasNotices()) uiDirty_ = true;
}

// ---- Plugin tools and camera moves ----

void PluginCoordinator::RunTools() {
  if (!Pumping()) return;
  SyncPluginUi();
  // The exchange clears the refresh flag even when FrameInputs returns nothing. Queued inputs take
  // precedence over a refresh, so a frame with both sends just the queued ones.
  const std::vector<scripting::ToolInput> inputs = pluginTools_.FrameInputs(
      session_.TakePluginToolInputs(), std::exchange(refreshTools_, false), session_.ActiveToolId());
  if (inputs.empty()) return;
  std::vector<scripting::ToolOutput> outputs =
      WithScope(kLongRunLimit, [&](const scripting::RunOptions& options) { return host_.RunTools(inputs, options); });
  for (scripting::ToolOutput& output : outputs) {
    session_.ApplyPluginToolState(output.pluginId, output.toolId, std::move(output.state));
  }
  uiDirty_ = true;
}

void PluginCoordinator::SelectRequestedTool() {
  // The request is taken before it is checked, so one whose origin is no longer current is dropped
  // instead of coming back next frame.
  const std::optional<scripting::PluginToolRequest> request = host_.TakeToolRequest();
  if (!request || !host_.IsCurrent(request->origin, session_.ModelId())) return;
  // An empty tool id gives kSelectToolId; an id this plugin has not registered gives no value, and
  // the request ends without a message.
  const std::optional<tools::ToolId> tool = pluginTools_.RequestedTool(request->origin.pluginId, request->toolId);
  if (!tool) return;
  if (auto selected = session_.Select(*tool); !selected) session_.ShowMessage(std::move(selected.error()));
  uiDirty_ = true;
}

void PluginCoordinator::RestartPluginTools(const std::vector<scripting::PluginStatus>& statuses) {
  pluginTools_.Restart(session_, ToolSourcesOf(statuses));
}

void PluginCoordinator::MoveCameras() {
  const std::optional<scripting::PluginCameraRequest> request = host_.TakeCameraRequest();
  // Request has already set the camera or taken the first step of a move when it returns true, so
  // the state published at the start of the frame is out of date.
  if (request && cameraMover_.Request(session_, *request)) PublishViewportState();
}

void PluginCoordinator::ApplyCameraStep() { cameraMover_.Step(session_); }

}  // namespace extensions
