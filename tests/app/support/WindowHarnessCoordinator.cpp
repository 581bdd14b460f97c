// The window harness's plugins on the application's coordinator; see WindowHarnessCoordinator.h.
#include "app/support/WindowHarnessCoordinator.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Environment.h"
#include "platform/PathText.h"

namespace app_testing {
namespace {

using scripting::RunOptions;
using scripting::ScriptError;

// Writes each line feed as a backslash and an "n", because TakeNotices and Describe separate their
// records with real line feeds. Tabs and carriage returns pass through unchanged.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

// Stands between the coordinator and the application's link. RunCommand, SetEnabled,
// SetPermissionsGranted and Install go through Kept, because these are the requests that Queue's
// deferred verbs lead to. SetSurfaceOpen, DeleteItems, RunFileFormat and CompleteFileDialog also
// return a result but leave the outcome alone, so that a surface or file step in the same frame
// cannot replace the answer to a verb. A new override has to choose between the two.
class WatchedHostLink final : public extensions::CoordinatorHost {
 public:
  explicit WatchedHostLink(std::unique_ptr<extensions::CoordinatorHost> inner) : inner_(std::move(inner)) {}

  /// The notices taken so far, and the outcome of the last request ("ok" or its message).
  std::vector<std::string> notices;
  // Empty from the reset at the start of HarnessPluginPump::Update until a request passes through
  // Kept. When several do so in one frame, the last one wins.
  std::optional<std::string> outcome;

  void Load(std::span<const scripting::PluginFolder> folders, const RunOptions& options) override {
    inner_->Load(folders, options);
  }
  bool RunTimers(const RunOptions& options) override { return inner_->RunTimers(options); }
  bool PollRequests(const RunOptions& options) override { return inner_->PollRequests(options); }
  std::expected<void, ScriptError> RunCommand(std::string_view pluginId, std::string_view commandId,
                                              RunOptions options) override {
    return Kept(inner_->RunCommand(pluginId, commandId, std::move(options)));
  }
  std::expected<void, ScriptError> SetEnabled(std::string_view pluginId, bool enabled,
                                              const RunOptions& options) override {
    return Kept(inner_->SetEnabled(pluginId, enabled, options));
  }
  std::expected<void, ScriptError> SetPermissionsGranted(std::string_view pluginId, bool granted,
                                                         const RunOptions& options) override {
    return Kept(inner_->SetPermissionsGranted(pluginId, granted, options));
  }
  std::expected<void, ScriptError> SetSurfaceOpen(std::string_view pluginId, std::string_view surfaceId, bool open,
                                                  const RunOptions& options) override {
    return inner_->SetSurfaceOpen(pluginId, surfaceId, open, options);
  }
  std::expected<void, ScriptError> Install(const scripting::PluginPackage& package,
                                           const std::filesystem::path& pluginsFolder,
                                           const RunOptions& options) override {
    return Kept(inner_->Install(package, pluginsFolder, options));
  }
  std::expected<void, ScriptError> DeleteItems(std::string_view pluginId, std::uint64_t generation,
                                               std::span<const std::string> itemIds,
                                               const RunOptions& options) override {
    return inner_->DeleteItems(pluginId, generation, itemIds, options);
  }
  bool ReloadChangedPlugins(const RunOptions& options) override { return inner_->ReloadChangedPlugins(options); }
  scripting::ChangeNotification NotifyChanges(const RunOptions& options) override {
    return inner_->NotifyChanges(options);
  }
  bool DrawSurfaces(std::span<const scripting::SurfaceInput> inputs, const RunOptions& options) override {
    return inner_->DrawSurfaces(inputs, options);
  }
  std::vector<scripting::ViewportOutput> DrawViewport(const RunOptions& options) override {
    return inner_->DrawViewport(options);
  }
  std::vector<scripting::ToolOutput> RunTools(std::span<const scripting::ToolInput> inputs,
                                              const RunOptions& options) override {
    return inner_->RunTools(inputs, options);
  }
  std::expected<void, ScriptError> RunFileFormat(const extensions::PluginFileRequest& request,
                                                 const RunOptions& options) override {
    return inner_->RunFileFormat(request, options);
  }
  std::expected<void, ScriptError> CompleteFileDialog(const scripting::PluginFileDialog& dialog,
                                                      std::optional<std::filesystem::path> chosen,
                                                      const RunOptions& options) override {
    return inner_->CompleteFileDialog(dialog, std::move(chosen), options);
  }

  void BeginFrame() override { inner_->BeginFrame(); }
  void FetchCatalog() override { inner_->FetchCatalog(); }
  std::vector<scripting::PluginStatus> Statuses() const override { return inner_->Statuses(); }
  void ForEachPlugin(const std::function<void(const scripting::PluginStatus&)>& visitor) const override {
    inner_->ForEachPlugin(visitor);
  }
  std::shared_ptr<const drawing::ImageBitmap> FindImage(std::string_view pluginId,
                                                        std::string_view imageId) const override {
    return inner_->FindImage(pluginId, imageId);
  }
  bool HasNotices() const override { return inner_->HasNotices(); }
  std::vector<std::string> TakeNotices() override {
    std::vector<std::string> taken = inner_->TakeNotices();
    // Copied rather than moved, since the coordinator still receives the same notices from the
    // return below. The copies gather over frames until the pump's TakeNotices empties them.
    notices.insert(notices.end(), taken.begin(), taken.end());
    return taken;
  }
  void SetViewportState(const scripting::ViewportState& state) override { inner_->SetViewportState(state); }
  void SetPickedItems(std::vector<scripting::PickedItem> items) override { inner_->SetPickedItems(std::move(items)); }
  bool ReloadOnChange() const override { return inner_->ReloadOnChange(); }
  void SetReloadOnChange(bool reload) override { inner_->SetReloadOnChange(reload); }
  void SetCatalogUrl(std::string url) override { inner_->SetCatalogUrl(std::move(url)); }
  std::string CatalogUrl() const override { return inner_->CatalogUrl(); }
  std::optional<std::string> CatalogError() const override { return inner_->CatalogError(); }
  std::string CatalogSource() const override { return inner_->CatalogSource(); }
  std::uint32_t CatalogStanding(std::string_view id, std::string_view version,
                                std::string_view digest) const override {
    return inner_->CatalogStanding(id, version, digest);
  }
  std::optional<std::string> PinnedDigest(std::string_view id, std::string_view version) const override {
    return inner_->PinnedDigest(id, version);
  }
  std::optional<scripting::PluginToolRequest> TakeToolRequest() override { return inner_->TakeToolRequest(); }
  std::optional<scripting::PluginCameraRequest> TakeCameraRequest() override { return inner_->TakeCameraRequest(); }
  scripting::PluginOrigin OriginOf(std::string_view pluginId, std::uint64_t modelId) const override {
    return inner_->OriginOf(pluginId, modelId);
  }
  bool IsCurrent(const scripting::PluginOrigin& origin, std::uint64_t modelId) const override {
    return inner_->IsCurrent(origin, modelId);
  }
  std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override {
    return inner_->TakeFileDialogRequest();
  }
  bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const override {
    return inner_->CanShowFileDialog(dialog);
  }

 private:
  // Notes the result on its way back and returns it unchanged, so the coordinator sees what it
  // would see without the watcher.
  std::expected<void, ScriptError> Kept(std::expected<void, ScriptError> result) {
    outcome = result ? std::string("ok") : result.error().message;
    return result;
  }

  std::unique_ptr<extensions::CoordinatorHost> inner_;
};

// Dereferences the plugin host at once, so it must exist already. The coordinator is handed
// references to both links, which is why the class declares host_ and session_ before
// coordinator_: they are built first and destroyed last.
HarnessPluginPump::HarnessPluginPump(App::Impl& app, std::chrono::milliseconds limit)
    : app_(app),
      host_(std::make_unique<WatchedHostLink>(extensions::LinkPluginHost(*app.plugin_host, app.session))),
      session_(extensions::LinkDocumentSession(app.session)) {
  extensions::CoordinatorServices services = app.PluginServices();
  // Must be replaced before the services are moved into the coordinator below. The smaller limit
  // applies: with a harness limit of 200 ms, a run asking for 50 gets 50, one asking for 1000 gets
  // 200, and one that names no limit gets 200.
  services.makeRunScope = [&app, limit](std::optional<std::chrono::milliseconds> asked) {
    return app.MakeRunScope(asked ? std::min(*asked, limit) : limit);
  };
  coordinator_ = std::make_unique<extensions::PluginCoordinator>(*host_, *session_, app.plugins_folder,
                                                                 std::move(services));
}

// Empties the session's plugin callback while the coordinator and the links still exist, as
// members are destroyed only after this body. The session outlives the pump and must not call into
// what is gone.
HarnessPluginPump::~HarnessPluginPump() { app_.session.SetPluginCallback({}); }

void HarnessPluginPump::Update() {
  // Clears what an earlier frame left, so that the waiting verb is answered only from requests run
  // in the frame below.
  host_->outcome.reset();
  coordinator_->Update();
  if (!waiting_) return;
  // The exchange empties waiting_, so a serial is answered once. With "7" waiting and a kept
  // failure "denied" the answer is ("7", "denied"); when no request went through Kept in this
  // frame it is ("7", "ok").
  answers_.emplace_back(*std::exchange(waiting_, std::nullopt), host_->outcome.value_or("ok"));
}

// A verb is answered in one of two ways: on the spot through answers_, when nothing is left to
// run, or by the next Update through waiting_. There is a single waiting slot, so an Update has to
// come between two deferred verbs for both serials to be answered.
void HarnessPluginPump::Queue(std::string serial, const std::string& verb, const std::string& pluginId,
                              const std::string& argument) {
  if (verb == "plugininstall") {
    // Chosen as in the install dialog: a refused package leaves its sentence on the message line.
    app_.session.ShowMessage("");
    // Hands over the path as if the dialog had returned it; no dialog opens. The message line was
    // emptied just before, so any sentence found there afterwards belongs to this package.
    coordinator_->CompleteDialog(static_cast<std::uint32_t>(extensions::PluginDialogKind::Install),
                                 platform::PathFromUtf8(argument));
    application::PresentationState state;
    coordinator_->DescribeExtensions(state);
    // The described state shows whether the package got as far as a preview. Without one there is
    // nothing to confirm and no request for Update to wait for, so the message is the answer now.
    if (!state.installPreview) {
      answers_.emplace_back(std::move(serial), app_.session.Message());
      return;
    }
    coordinator_->HandleCommand(application::ConfirmPluginInstallAction{true});
  } else if (verb == "plugincommand") {
    // Tested before the "0" or "1" check, because this verb's argument is a command id and may be
    // any text.
    coordinator_->HandleCommand(application::RunPluginCommandAction{pluginId, argument});
  } else if (argument != "0" && argument != "1") {
    answers_.emplace_back(std::move(serial), "unknown");
    return;
  } else if (verb == "pluginenable") {
    coordinator_->HandleCommand(application::SetPluginEnabledAction{pluginId, argument == "1"});
  } else {
    // Takes each verb not named above; "1" grants and "0" withdraws.
    coordinator_->HandleCommand(application::SetPluginPermissionsAction{pluginId, argument == "1"});
  }
  // Reached only when a command went to the coordinator; the early returns above have already
  // answered their serial.
  waiting_ = std::move(serial);
}

// Answered directly rather than through waiting_, since the host's switch returns no result that
// could be kept.
std::string HarnessPluginPump::SetReloadOnChange(const std::string& argument) {
  if (argument != "0" && argument != "1") return "unknown";
  coordinator_->HandleCommand(application::SetPluginReloadAction{argument == "1"});
  return "ok";
}

std::string HarnessPluginPump::TakeNotices() {
  std::string text;
  // Swapping in an empty list reports each notice once. Only notices the coordinator has taken are
  // here; those still held by the host appear after a later take. The notices "a\nb" and "c" give
  // two lines, the first with its break written out.
  for (const std::string& notice : std::exchange(host_->notices, {})) {
    if (!text.empty()) text += '\n';
    text += OneLine(notice);
  }
  return text;
}

std::string HarnessPluginPump::Describe() const {
  std::string text;
  // Asks the application's host directly, as reading the records leaves nothing to watch. An
  // enabled plugin "demo" without an error gives "demo", "on" and "-" with tabs between them.
  app_.plugin_host->ForEachPlugin([&text](const scripting::PluginStatus& status) {
    if (!text.empty()) text += '\n';
    text += status.manifest.id + '\t' + (status.enabled ? "on" : "off") + '\t' +
            (status.error ? OneLine(*status.error) : std::string("-"));
  });
  return text;
}

// Leaves the application's pump in place unless there is both a limit and a plugin host. Has to
// run before plugins load, because the new pump starts with a coordinator of its own.
void InstallHarnessPlugins(App::Impl& app) {
  const std::optional<std::string> limit = platform::GetEnvironmentVariable(kPluginLimitVariable);
  if (!limit || !app.plugin_host) return;
  // Reads the leading decimal digits only: "250ms" gives 250, while "abc" gives 0 and is turned
  // down below along with negative numbers.
  const long milliseconds = std::strtol(limit->c_str(), nullptr, 10);
  if (milliseconds <= 0) return;
  // In place of the application's own pump, which has not loaded anything yet.
  app.plugins = std::make_unique<HarnessPluginPump>(app, std::chrono::milliseconds(milliseconds));
}

// Null when the application has no pump or one of another type, so callers must check. The
// application keeps ownership.
HarnessPluginPump* FindHarnessPlugins(App::Impl& app) { return dynamic_cast<HarnessPluginPump*>(app.plugins.get()); }

}  // namespace app_testing
