// The links from the coordinator's two interfaces to the plugin host and the document session.
#include "extensions/CoordinatorLinks.h"

#include <utility>

namespace extensions {
namespace {

using scripting::RunOptions;
using scripting::ScriptError;

// Binds the plugin host to one task host, so the coordinator never has to pass it. Calls that do
// plugin work under run options get tasks_ as their first argument; the queries, settings and Take
// calls below go to the host without it.
class HostLink final : public CoordinatorHost {
 public:
  HostLink(scripting::PluginHost& host, document::TaskHost& tasks) : host_(host), tasks_(tasks) {}

  // The folders are a view of the caller's list and are passed on in the same order, built-in ones
  // first as the coordinator builds it.
  void Load(std::span<const scripting::PluginFolder> folders, const RunOptions& options) override {
    host_.Load(tasks_, folders, options);
  }
  bool RunTimers(const RunOptions& options) override { return host_.RunTimers(tasks_, options); }
  bool PollRequests(const RunOptions& options) override { return host_.PollRequests(tasks_, options); }
  // The options come by value here and are moved on, unlike in the other overrides, which pass on
  // a reference to the options of the caller's run scope.
  std::expected<void, ScriptError> RunCommand(std::string_view pluginId, std::string_view commandId,
                                              RunOptions options) override {
    return host_.RunCommand(tasks_, pluginId, commandId, std::move(options));
  }
  std::expected<void, ScriptError> SetEnabled(std::string_view pluginId, bool enabled,
                                              const RunOptions& options) override {
    return host_.SetEnabled(tasks_, pluginId, enabled, options);
  }
  std::expected<void, ScriptError> SetPermissionsGranted(std::string_view pluginId, bool granted,
                                                         const RunOptions& options) override {
    return host_.SetPermissionsGranted(tasks_, pluginId, granted, options);
  }
  std::expected<void, ScriptError> SetSurfaceOpen(std::string_view pluginId, std::string_view surfaceId, bool open,
                                                  const RunOptions& options) override {
    return host_.SetSurfaceOpen(tasks_, pluginId, surfaceId, open, options);
  }
  std::expected<void, ScriptError> Install(const scripting::PluginPackage& package,
                                           const std::filesystem::path& pluginsFolder,
                                           const RunOptions& options) override {
    return host_.Install(tasks_, package, pluginsFolder, options);
  }
  // The generation is the one recorded with the queued deletion. It goes along so that the host
  // can refuse items of a plugin that has restarted since.
  std::expected<void, ScriptError> DeleteItems(std::string_view pluginId, std::uint64_t generation,
                                               std::span<const std::string> itemIds,
                                               const RunOptions& options) override {
    return host_.DeleteItems(tasks_, pluginId, generation, itemIds, options);
  }
  bool ReloadChangedPlugins(const RunOptions& options) override { return host_.ReloadChangedPlugins(tasks_, options); }
  scripting::ChangeNotification NotifyChanges(const RunOptions& options) override {
    return host_.NotifyChanges(tasks_, options);
  }
  // The inputs are a view and are not copied here, so the caller's storage must last for the whole
  // call.
  bool DrawSurfaces(std::span<const scripting::SurfaceInput> inputs, const RunOptions& options) override {
    return host_.DrawSurfaces(tasks_, inputs, options);
  }
  std::vector<scripting::ViewportOutput> DrawViewport(const RunOptions& options) override {
    return host_.DrawViewport(tasks_, options);
  }
  std::vector<scripting::ToolOutput> RunTools(std::span<const scripting::ToolInput> inputs,
                                              const RunOptions& options) override {
    return host_.RunTools(tasks_, inputs, options);
  }
  // Unpacks the request into the host's separate arguments. An exporter value of true makes path
  // the file to write, false the file to read; the path must have been chosen by then, since it is
  // empty in a request still waiting for its dialog.
  std::expected<void, ScriptError> RunFileFormat(const PluginFileRequest& request, const RunOptions& options) override {
    return host_.RunFileFormat(tasks_, request.origin, request.formatId, request.exporter, request.path, options);
  }
  // No value in chosen means that the user cancelled or that the plugin may no longer have its
  // dialog. The call is still made, so the plugin gets its answer.
  std::expected<void, ScriptError> CompleteFileDialog(const scripting::PluginFileDialog& dialog,
                                                      std::optional<std::filesystem::path> chosen,
                                                      const RunOptions& options) override {
    return host_.CompleteFileDialog(tasks_, dialog, std::move(chosen), options);
  }

  void BeginFrame() override { host_.BeginFrame(); }
  void FetchCatalog() override { host_.FetchCatalog(); }
  std::vector<scripting::PluginStatus> Statuses() const override { return host_.Statuses(); }
  void ForEachPlugin(const std::function<void(const scripting::PluginStatus&)>& visitor) const override {
    host_.ForEachPlugin(visitor);
  }
  // Shared ownership keeps the bitmap alive for whoever holds the result, even if the host lets go
  // of its own reference.
  std::shared_ptr<const drawing::ImageBitmap> FindImage(std::string_view pluginId,
                                                        std::string_view imageId) const override {
    return host_.FindImage(pluginId, imageId);
  }
  // Asks without taking: DrawViewport uses it to mark the UI for a refresh, and the notices stay
  // for TakeNotices.
  bool HasNotices() const override { return host_.HasNotices(); }
  std::vector<std::string> TakeNotices() override { return host_.TakeNotices(); }
  void SetViewportState(const scripting::ViewportState& state) override { host_.SetViewportState(state); }
  void SetPickedItems(std::vector<scripting::PickedItem> items) override { host_.SetPickedItems(std::move(items)); }
  bool ReloadOnChange() const override { return host_.ReloadOnChange(); }
  void SetReloadOnChange(bool reload) override { host_.SetReloadOnChange(reload); }
  void SetCatalogUrl(std::string url) override { host_.SetCatalogUrl(std::move(url)); }
  std::string CatalogUrl() const override { return host_.CatalogUrl(); }
  std::optional<std::string> CatalogError() const override { return host_.CatalogError(); }
  // The interface's name differs from the host's: the source is what the host returns from
  // CatalogHost, not the full address that CatalogUrl gives.
  std::string CatalogSource() const override { return host_.CatalogHost(); }
  // The number is passed on unchecked. DescribePlugin counts values outside 1 to 3 as 0, so a
  // standing of 7 would be shown like 0.
  std::uint32_t CatalogStanding(std::string_view id, std::string_view version,
                                std::string_view digest) const override {
    return host_.CatalogStanding(id, version, digest);
  }
  std::optional<std::string> PinnedDigest(std::string_view id, std::string_view version) const override {
    return host_.PinnedDigest(id, version);
  }
  // This and the camera request below come back without any check of their origin; the callers ask
  // IsCurrent after taking them.
  std::optional<scripting::PluginToolRequest> TakeToolRequest() override { return host_.TakeToolRequest(); }
  std::optional<scripting::PluginCameraRequest> TakeCameraRequest() override { return host_.TakeCameraRequest(); }
  scripting::PluginOrigin OriginOf(std::string_view pluginId, std::uint64_t modelId) const override {
    return host_.OriginOf(pluginId, modelId);
  }
  // The model id is that of the model open at the time of the check, while the origin was recorded
  // earlier, so work begun for another model can be told apart.
  bool IsCurrent(const scripting::PluginOrigin& origin, std::uint64_t modelId) const override {
    return host_.IsCurrent(origin, modelId);
  }
  std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override {
    return host_.TakeFileDialogRequest();
  }
  // Answered by HasPlugin from the dialog alone; unlike IsCurrent, no model id takes part.
  bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const override { return host_.HasPlugin(dialog); }

 private:
  // Both are borrowed: the plugin host and the task host must outlive this link.
  scripting::PluginHost& host_;
  document::TaskHost& tasks_;
};

// One object serves the coordinator as its session, PluginTools as the tool session and
// PluginCameraMover as the camera session. Where the document session returns an error object,
// this link keeps just its message text, which is all those interfaces carry.
class SessionLink final : public CoordinatorSession {
 public:
  explicit SessionLink(application::DocumentSession& session) : session_(session) {}

  bool IsLoading() const override { return session_.IsLoading(); }
  void SetPluginCallback(application::PluginImageResolver resolver) override {
    session_.SetPluginCallback(std::move(resolver));
  }
  application::ViewportSize GetViewportSize() const override { return session_.GetViewportSize(); }
  std::vector<application::PluginItemRef> SelectedPluginItems() const override {
    return session_.SelectedPluginItems();
  }
  std::vector<application::PluginItemDeletion> TakeQueuedDeletions() override {
    return session_.TakeQueuedDeletions();
  }
  // The coordinator's DrawViewport passes a view of a local vector, so the outputs are valid only
  // during this call.
  void SetPluginViewports(std::span<const application::PluginViewportOutput> outputs) override {
    session_.SetPluginViewports(outputs);
  }
  std::vector<application::PluginToolInput> TakePluginToolInputs() override {
    return session_.TakePluginToolInputs();
  }
  void ApplyPluginToolState(std::string_view pluginId, std::string_view toolId,
                            plugincontract::PluginToolState state) override {
    session_.ApplyPluginToolState(pluginId, toolId, std::move(state));
  }
  void ShowMessage(std::string text) override { session_.ShowMessage(std::move(text)); }
  std::filesystem::path DocumentPath() const override { return session_.DocumentPath(); }

  // Plugin tools.
  std::expected<tools::ToolId, std::string> Register(const std::string& pluginId, const std::string& toolId,
                                                     const std::string& title, bool snap) override {
    auto id = session_.RegisterPluginTool(pluginId, toolId, title, snap);
    // PluginTools logs a failed registration once per text, so this message also decides whether a
    // repeated failure is logged again.
    if (!id) return std::unexpected(std::move(id.error().message));
    return *id;
  }
  void Unregister(tools::ToolId id) override { session_.UnregisterPluginTool(id); }
  tools::ToolId ActiveToolId() const override { return session_.ActiveToolId(); }
  std::expected<void, std::string> Select(tools::ToolId id) override {
    // Selection runs as an action of the session, which may refuse it. Id 3, for example, executes
    // SelectToolAction{3} for the select tool; a refusal comes back as text for the message line.
    auto done = session_.Execute(application::SelectToolAction{id});
    if (!done) return std::unexpected(std::move(done.error().message));
    return {};
  }

  // Camera moves.
  model::Camera Camera() const override { return session_.GetCamera(); }
  std::expected<void, std::string> SetCamera(const model::Camera& camera) override {
    // A refusal has to be reported: PluginCameraMover logs it for an immediate change and falls
    // back to the target camera during a timed move.
    auto done = session_.SetCamera(camera);
    if (!done) return std::unexpected(std::move(done.error().message));
    return {};
  }
  // Read from the session at each call and never stored, so the answer follows the model that is
  // open now.
  std::uint64_t ModelId() const override { return session_.GetModel().GetId(); }

 private:
  application::DocumentSession& session_;
};

}  // namespace

// The caller owns the link but not what it refers to; destroying the link leaves the host and the
// task host untouched.
std::unique_ptr<CoordinatorHost> LinkPluginHost(scripting::PluginHost& host, document::TaskHost& tasks) {
  return std::make_unique<HostLink>(host, tasks);
}

// The session must outlive the returned link, which holds just a reference to it.
std::unique_ptr<CoordinatorSession> LinkDocumentSession(application::DocumentSession& session) {
  return std::make_unique<SessionLink>(session);
}

}  // namespace extensions
