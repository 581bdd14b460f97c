// The plugin coordinator's stand-in for the window tests; see WindowHarnessPlugins.h.
#include "app/support/WindowHarnessPlugins.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Environment.h"
#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/support/PluginHostTesting.h"

namespace app_testing {
namespace {

namespace fs = std::filesystem;

/// Every folder in `folder` but hidden ones, links to folders included, in byte order of their
/// names, each with its plugin.json's text (empty when it cannot be read).
std::vector<scripting::PluginFolder> PluginFolders(const fs::path& folder) {
  std::vector<scripting::PluginFolder> folders;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const fs::path& path = entry->path();
    if (path.filename().native().starts_with('.')) continue;
    std::error_code kind;
    if (!fs::is_directory(path, kind)) continue;
    std::optional<std::string> manifest =
        scripting::ReadFileText(path / "plugin.json", scripting::kPluginFileReadLimit);
    folders.push_back({path, manifest.value_or(std::string()), std::nullopt});
  }
  std::sort(folders.begin(), folders.end(), [](const scripting::PluginFolder& a, const scripting::PluginFolder& b) {
    return a.folder.filename().native() < b.folder.filename().native();
  });
  return folders;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

void PluginStandIn::AnimateCamera() { app_.plugin_host->BeginFrame(); }

void PluginStandIn::Load() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<scripting::PluginFolder> folders;
  if (!app_.plugins_folder.empty()) {
    std::error_code ignored;
    fs::create_directories(app_.plugins_folder, ignored);
    folders = PluginFolders(app_.plugins_folder);
  }
  app_.WithScriptOptions(limit_, [&](scripting::RunOptions options) {
    app_.plugin_host->Load(app_.session, folders, options);
  });
  for (const auto& record : scripting::PluginHostTesting::Impl(*app_.plugin_host).plugins) {
    if (record->status.error) {
      spdlog::warn("Plugin '{}' did not load: {}", record->status.manifest.name, *record->status.error);
    }
  }
}

void PluginStandIn::Update() {
  while (!requests_.empty()) {
    const Request request = std::move(requests_.front());
    requests_.pop_front();
    answers_.emplace_back(request.serial, Run(request));
  }
}

std::string PluginStandIn::Run(const Request& request) {
  scripting::PluginHost& host = *app_.plugin_host;
  const bool on = request.argument == "1";
  if (request.verb != "plugincommand" && !on && request.argument != "0") return "unknown";
  const std::expected<void, scripting::ScriptError> outcome =
      app_.WithScriptOptions(limit_, [&](scripting::RunOptions options) -> std::expected<void, scripting::ScriptError> {
        if (request.verb == "plugincommand") {
          return host.RunCommand(app_.session, request.pluginId, request.argument, std::move(options));
        }
        if (request.verb == "pluginenable") return host.SetEnabled(app_.session, request.pluginId, on, options);
        return host.SetPermissionsGranted(app_.session, request.pluginId, on, options);
      });
  return outcome ? std::string("ok") : outcome.error().message;
}

std::string PluginStandIn::Describe() const {
  std::string text;
  for (const auto& record : scripting::PluginHostTesting::Impl(*app_.plugin_host).plugins) {
    const scripting::PluginStatus& status = record->status;
    if (!text.empty()) text += '\n';
    text += status.manifest.id + '\t' + (status.enabled ? "on" : "off") + '\t' +
            (status.error ? OneLine(*status.error) : std::string("-"));
  }
  return text;
}

void InstallPluginStandIn(App::Impl& app) {
  const std::optional<std::string> limit = platform::GetEnvironmentVariable(kPluginLimitVariable);
  if (!limit || !app.plugin_host || app.plugins) return;
  const long milliseconds = std::strtol(limit->c_str(), nullptr, 10);
  if (milliseconds <= 0) return;
  app.plugins = std::make_unique<PluginStandIn>(app, std::chrono::milliseconds(milliseconds));
}

PluginStandIn* FindPluginStandIn(App::Impl& app) { return dynamic_cast<PluginStandIn*>(app.plugins.get()); }

}  // namespace app_testing
