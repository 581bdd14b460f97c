// The plugin coordinator and the services the application gives it: a run scope for each piece
// of plugin work, the file browser for plugin dialogs, and the steady clock.
#include <utility>

#include "app/AppImpl.h"
#include "app/PluginFileDialog.h"
#include "extensions/CoordinatorLinks.h"
#include "extensions/PluginCoordinator.h"

std::unique_ptr<extensions::RunScope> App::Impl::MakeRunScope(std::optional<std::chrono::milliseconds> limit) {
  return std::make_unique<DesktopRunScope>(window_title, ScriptTitleHooks(), limit);
}

bool App::Impl::OpenPluginDialog(extensions::PluginDialogRequest request) {
  return OpenPluginFileDialog(shell_gui.get(), dialog_folder, std::move(request));
}

extensions::CoordinatorServices App::Impl::PluginServices() {
  extensions::CoordinatorServices services;
  services.makeRunScope = [this](std::optional<std::chrono::milliseconds> limit) { return MakeRunScope(limit); };
  services.openFileDialog = [this](extensions::PluginDialogRequest request) {
    return OpenPluginDialog(std::move(request));
  };
  services.clock = [] { return std::chrono::steady_clock::now(); };
  return services;
}

namespace {

/// The plugin coordinator as the frame drives it, on links to the application's host and
/// session.
class CoordinatorPump final : public App::Impl::PluginPump {
 public:
  CoordinatorPump(scripting::PluginHost& host, application::DocumentSession& session,
                  std::filesystem::path pluginsFolder, extensions::CoordinatorServices services)
      : documentSession_(session),
        host_(extensions::LinkPluginHost(host, session)),
        session_(extensions::LinkDocumentSession(session)),
        coordinator_(*host_, *session_, std::move(pluginsFolder), std::move(services)) {}
  CoordinatorPump(const CoordinatorPump&) = delete;
  CoordinatorPump& operator=(const CoordinatorPump&) = delete;
  /// The session outlives the plugins: it stops asking them for images.
  ~CoordinatorPump() override { documentSession_.SetPluginCallback({}); }

  void AnimateCamera() override { coordinator_.AnimateCamera(); }
  void Load() override { coordinator_.Load(); }
  void Update() override { coordinator_.Update(); }
  bool HandleCommand(const gui::AppRequest& request) override { return coordinator_.HandleCommand(request); }
  void CompleteInstallDialog(std::uint32_t kind, std::optional<std::filesystem::path> path) override {
    coordinator_.CompleteDialog(kind, std::move(path));
  }
  bool OpenWithFileFormat(const std::filesystem::path& path) override { return coordinator_.OpenWithFileFormat(path); }
  void DescribeExtensions(application::PresentationState& state) override { coordinator_.DescribeExtensions(state); }
  /// The host keeps its timers to itself, so an idle window looks in on the plugins twice a
  /// second.
  std::optional<double> IdleSeconds() const override { return 0.5; }

 private:
  application::DocumentSession& documentSession_;
  std::unique_ptr<extensions::CoordinatorHost> host_;
  std::unique_ptr<extensions::CoordinatorSession> session_;
  extensions::PluginCoordinator coordinator_;
};

}  // namespace

void App::Impl::MakePluginCoordinator() {
  if (!plugin_host) return;
  plugins = std::make_unique<CoordinatorPump>(*plugin_host, session, plugins_folder, PluginServices());
}
