// The services the application gives the plugin coordinator: a run scope for each piece of
// plugin work, the file browser for plugin dialogs, and the steady clock.
#include <utility>

#include "app/AppImpl.h"
#include "app/PluginFileDialog.h"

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
