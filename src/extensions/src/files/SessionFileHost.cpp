// The plugin file work's host on the plugin host and the document session.
#include "extensions/SessionFileHost.h"

#include <utility>

namespace extensions {

// The name lookup may be an empty function; PluginName then falls back to the id. The host and
// session are used by every call below, so they must outlive this object.
SessionFileHost::SessionFileHost(scripting::PluginHost& host, application::DocumentSession& session,
                                 std::function<std::string(std::string_view)> pluginName)
    : host_(host), session_(session), pluginName_(std::move(pluginName)) {}

std::expected<void, scripting::ScriptError> SessionFileHost::RunFileFormat(const PluginFileRequest& request,
                                                                           const scripting::RunOptions& options) {
  // The plugin host takes the request in parts, with the session the format works on passed
  // alongside.
  return host_.RunFileFormat(session_, request.origin, request.formatId, request.exporter, request.path, options);
}

std::expected<void, scripting::ScriptError> SessionFileHost::CompleteFileDialog(
    const scripting::PluginFileDialog& dialog, std::optional<std::filesystem::path> chosen,
    const scripting::RunOptions& options) {
  return host_.CompleteFileDialog(session_, dialog, std::move(chosen), options);
}

std::optional<scripting::PluginFileDialog> SessionFileHost::TakeFileDialogRequest() {
  return host_.TakeFileDialogRequest();
}

bool SessionFileHost::CanShowFileDialog(const scripting::PluginFileDialog& dialog) const {
  // A dialog can be shown as long as the host still has the plugin that asked for it. Otherwise
  // PluginFileWork answers it without a path.
  return host_.HasPlugin(dialog);
}

scripting::PluginOrigin SessionFileHost::OriginOf(std::string_view pluginId) const {
  // Ties the plugin to the session's current model, so the origin differs after another document
  // is opened.
  return host_.OriginOf(pluginId, session_.GetModel().GetId());
}

std::filesystem::path SessionFileHost::DocumentPath() const { return session_.DocumentPath(); }

bool SessionFileHost::IsLoading() const { return session_.IsLoading(); }

std::string SessionFileHost::PluginName(std::string_view pluginId) const {
  // Calling an empty std::function would throw, so it is tested first. A missing lookup and an
  // empty name both end in the id, and messages therefore do not start with a blank.
  std::string name = pluginName_ ? pluginName_(pluginId) : std::string();
  return name.empty() ? std::string(pluginId) : name;
}

void SessionFileHost::ShowMessage(std::string text) { session_.ShowMessage(std::move(text)); }

}  // namespace extensions
