// The plugin requests of the interface sent through the frame's dispatch, and the plugins'
// part of the presentation state in lines a test can read.
#include "app/support/WindowHarnessRequests.h"

#include <fmt/format.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace app_testing {
namespace {

/// The request that "pluginrequest" names, its fields separated by spaces:
///   command PLUGIN COMMAND | enable PLUGIN 0|1 | reload 0|1 | grant PLUGIN 0|1 |
///   format PLUGIN FORMAT 0|1 (1: export) | install | confirm 0|1 | catalog ADDRESS |
///   input PLUGIN SURFACE GENERATION KEY bool|number|text VALUE | surface PLUGIN SURFACE 0|1
std::optional<gui::AppRequest> ParseRequest(const std::string& text) {
  std::istringstream in(text);
  std::string kind;
  in >> kind;
  const auto flag = [&in] {
    int value = 0;
    in >> value;
    return value != 0;
  };
  const auto word = [&in] {
    std::string value;
    in >> value;
    return value;
  };
  const auto rest = [&in] {
    std::string value;
    std::getline(in >> std::ws, value);
    return value;
  };
  if (kind == "command") {
    application::RunPluginCommandAction action;
    action.pluginId = word();
    action.commandId = word();
    return action;
  }
  if (kind == "enable") {
    application::SetPluginEnabledAction action;
    action.pluginId = word();
    action.enabled = flag();
    return action;
  }
  if (kind == "reload") return application::SetPluginReloadAction{flag()};
  if (kind == "grant") {
    application::SetPluginPermissionsAction action;
    action.pluginId = word();
    action.allowed = flag();
    return action;
  }
  if (kind == "format") {
    application::RequestPluginFormatAction action;
    action.pluginId = word();
    action.formatId = word();
    action.isExport = flag();
    return action;
  }
  if (kind == "install") return application::RequestPluginInstallAction{};
  if (kind == "confirm") return application::ConfirmPluginInstallAction{flag()};
  if (kind == "catalog") return application::SetPluginCatalogAction{rest()};
  if (kind == "input") {
    application::PluginUiInputAction action;
    action.pluginId = word();
    action.surfaceId = word();
    in >> action.generation;
    action.event.key = word();
    const std::string type = word();
    const std::string value = rest();
    if (type == "bool") {
      action.event.value = value == "1" || value == "true";
    } else if (type == "number") {
      action.event.value = std::stod(value);
    } else if (type == "text") {
      action.event.value = value;
    } else {
      return std::nullopt;
    }
    return action;
  }
  if (kind == "surface") {
    application::SetPluginSurfaceOpenAction action;
    action.pluginId = word();
    action.surfaceId = word();
    action.open = flag();
    return action;
  }
  return std::nullopt;
}

/// "reload 0|1", "catalog ADDRESS", then one line per plugin, "plugin ID on|off granted
/// G/P commands C" (then " error TEXT" when it did not load), and one per surface, "surface
/// PLUGIN/SURFACE GENERATION KIND open|closed WIDGETS", its top-level widgets as "LABEL=KEY"
/// joined by "|" ("-" for none), followed by "error PLUGIN/SURFACE TEXT" when it failed to draw.
std::string DescribeExtensions(App::Impl& app) {
  application::PresentationState state;
  app.plugins->DescribeExtensions(state);
  std::string text = fmt::format("reload {}\ncatalog {}", state.reloadPluginsOnChange ? 1 : 0, state.pluginCatalogUrl);
  for (const extensions::PluginEntry& plugin : state.plugins) {
    std::size_t granted = 0;
    for (const extensions::PluginPermissionEntry& permission : plugin.permissions) granted += permission.granted ? 1 : 0;
    text += fmt::format("\nplugin {} {} granted {}/{} commands {}", plugin.id, plugin.enabled ? "on" : "off", granted,
                        plugin.permissions.size(), plugin.commands.size());
    if (!plugin.error.empty()) text += " error " + plugin.error;
  }
  if (state.installPreview) {
    const extensions::PluginInstallPreview& preview = *state.installPreview;
    text += fmt::format("\npreview {} {} replaces {} otherfiles {}", preview.name, preview.version,
                        preview.installedVersion ? (preview.installedVersion->empty() ? "?" : *preview.installedVersion)
                                                 : "-",
                        preview.digestChanged ? 1 : 0);
  }
  for (const extensions::PluginSurfaceView& surface : state.pluginSurfaces) {
    std::string widgets;
    if (surface.widgets) {
      for (const plugincontract::PluginWidget& widget : *surface.widgets) {
        widgets += (widgets.empty() ? "" : "|") + widget.label + "=" + widget.key;
      }
    }
    text += fmt::format("\nsurface {}/{} {} {} {} {}", surface.pluginId, surface.surfaceId, surface.generation,
                        surface.kind, surface.open ? "open" : "closed", widgets.empty() ? "-" : widgets);
    if (!surface.error.empty()) text += fmt::format("\nerror {}/{} {}", surface.pluginId, surface.surfaceId, surface.error);
  }
  return text;
}

}  // namespace

std::optional<std::string> AnswerPluginRequestVerb(App::Impl& app, const std::string& verb,
                                                   const std::string& argument) {
  if (verb != "pluginrequest" && verb != "extensions") return std::nullopt;
  if (!app.plugins) return "no plugins";
  if (verb == "extensions") return DescribeExtensions(app);
  std::optional<gui::AppRequest> request = ParseRequest(argument);
  if (!request) return "unknown request";
  std::vector<gui::AppRequest> requests{std::move(*request)};
  app.DispatchRequests(requests);
  return "ok";
}

}  // namespace app_testing
