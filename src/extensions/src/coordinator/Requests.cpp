// What the window asks of the plugins: HandleCommand takes the plugin requests and queues the
// work that runs plugin code; the UI-request step carries the queue out, one scope per request;
// DescribeExtensions hands the window its copy of the plugins.
#include <type_traits>
#include <utility>

#include "extensions/PluginCoordinator.h"
#include "platform/PathText.h"

namespace extensions {

// Returns true when the request was one of the plugins' and false for every other action, so the
// caller can pass those on. Work that needs a run scope is put in uiRequests_; settings and
// dialogs that need none are handled at once.
bool PluginCoordinator::HandleCommand(const gui::AppRequest& request) {
  return std::visit(
      [this](const auto& action) -> bool {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, application::RunPluginCommandAction>) {
          uiRequests_.push_back(ui_request::RunCommand{action.pluginId, action.commandId});
        } else if constexpr (std::is_same_v<Action, application::SetPluginEnabledAction>) {
          uiRequests_.push_back(ui_request::SetEnabled{action.pluginId, action.enabled});
        } else if constexpr (std::is_same_v<Action, application::SetPluginReloadAction>) {
          // The UI is not marked dirty here, because DescribeExtensions asks the host for this
          // setting each time and no entry holds it.
          host_.SetReloadOnChange(action.reloadOnChange);
        } else if constexpr (std::is_same_v<Action, application::SetPluginPermissionsAction>) {
          uiRequests_.push_back(ui_request::SetPermissionsGranted{action.pluginId, action.allowed});
        } else if constexpr (std::is_same_v<Action, application::RequestPluginFormatAction>) {
          RequestFileFormat(action);
        } else if constexpr (std::is_same_v<Action, application::RequestPluginInstallAction>) {
          RequestInstallDialog();
        } else if constexpr (std::is_same_v<Action, application::ConfirmPluginInstallAction>) {
          // Only the yes or no is queued; the package itself stays in pendingInstall_ until the
          // answer is carried out.
          uiRequests_.push_back(ui_request::AnswerInstall{action.install});
        } else if constexpr (std::is_same_v<Action, application::SetPluginCatalogAction>) {
          host_.SetCatalogUrl(action.address);
          // The entries hold each plugin's catalog standing, so they are rebuilt after the address
          // changes.
          uiDirty_ = true;
        } else if constexpr (std::is_same_v<Action, application::PluginUiInputAction>) {
          // Widget input goes to a queue of its own, since DrawSurfaces groups it by surface and
          // delivers it together with the drawing.
          widgetEvents_.push_back(action);
        } else if constexpr (std::is_same_v<Action, application::SetPluginSurfaceOpenAction>) {
          uiRequests_.push_back(ui_request::SetSurfaceOpen{action.pluginId, action.surfaceId, action.open});
        } else {
          return false;
        }
        return true;
      },
      request);
}

void PluginCoordinator::HandleUiRequests() {
  if (uiRequests_.empty()) return;
  // The sync also restarts the plugin tools, so the tool lookup below works on the current set.
  SyncPluginUi();
  while (!uiRequests_.empty()) {
    // The request leaves the queue before it runs. A failed one is therefore not tried again, and
    // one added during the run is picked up by this same loop.
    const PluginUiRequest request = std::move(uiRequests_.front());
    uiRequests_.pop_front();
    // Each request gets a scope with the full long limit, so a slow one does not use up the time
    // of those behind it.
    const std::expected<void, scripting::ScriptError> outcome = WithScope(
        kLongRunLimit, [&](const scripting::RunOptions& options) -> std::expected<void, scripting::ScriptError> {
          return std::visit(
              [&](const auto& work) -> std::expected<void, scripting::ScriptError> {
                using Work = std::decay_t<decltype(work)>;
                if constexpr (std::is_same_v<Work, ui_request::RunCommand>) {
                  // A plugin's tool is also its command: the command selects it.
                  if (const std::optional<tools::ToolId> tool = pluginTools_.Find(work.pluginId, work.commandId)) {
                    if (auto selected = session_.Select(*tool); !selected) {
                      // The failure is shown here and the lambda then returns success, so the
                      // outcome check after the run does not show a second message.
                      session_.ShowMessage(std::move(selected.error()));
                    }
                    return {};
                  }
                  return host_.RunCommand(work.pluginId, work.commandId, options);
                } else if constexpr (std::is_same_v<Work, ui_request::SetEnabled>) {
                  return host_.SetEnabled(work.pluginId, work.enabled, options);
                } else if constexpr (std::is_same_v<Work, ui_request::SetPermissionsGranted>) {
                  return host_.SetPermissionsGranted(work.pluginId, work.granted, options);
                } else if constexpr (std::is_same_v<Work, ui_request::SetSurfaceOpen>) {
                  return host_.SetSurfaceOpen(work.pluginId, work.surfaceId, work.open, options);
                } else {
                  const std::optional<scripting::PluginPackage> package = pendingInstall_.Answer(work.install);
                  // No package back means there is nothing to install. That counts as success, so
                  // no message appears.
                  if (!package) return {};
                  return host_.Install(*package, pluginsFolder_, options);
                }
              },
              request);
        });
    if (!outcome) session_.ShowMessage(outcome.error().message);
  }
  // Set whatever the outcomes were, because even a failed run may have changed a plugin's state
  // before it stopped.
  uiDirty_ = true;
}

void PluginCoordinator::DescribeExtensions(application::PresentationState& state) {
  SyncPluginUi();
  // This is a copy, so the checked marks set below change the window's state and leave entries_
  // alone.
  state.plugins = entries_;
  const tools::ToolId active = session_.ActiveToolId();
  for (PluginEntry& entry : state.plugins) {
    for (PluginCommandEntry& command : entry.commands) {
      if (const std::optional<tools::ToolId> tool = pluginTools_.Find(entry.id, command.id)) {
        // The active tool can change without the entries becoming dirty, so the mark is worked out
        // at every description. Commands without a tool keep the checked value the plugin gave
        // them.
        command.checked = *tool == active;
      }
    }
  }
  state.pluginSurfaces = surfaceViews_;
  state.pluginsFolder = platform::ToUtf8(pluginsFolder_);
  state.reloadPluginsOnChange = host_.ReloadOnChange();
  // Relies on the sync at the top of this method for the installed versions it compares with.
  state.installPreview = DescribePlugin();
  state.pluginCatalogUrl = host_.CatalogUrl();
  state.pluginCatalogError = host_.CatalogError().value_or("");
  state.pluginCatalogSource = host_.CatalogSource();
  state.pluginNotice = latestNotice_;
  // The count rises with every notice taken, so the window can tell a new notice from the old one
  // even when both have the same text.
  state.pluginNoticeCount = noticeCount_;
}

}  // namespace extensions
