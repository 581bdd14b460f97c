// SessionFileHost: the plugin file work's host on the application's plugin host and document
// session.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "application/DocumentSession.h"
#include "extensions/PluginFileWork.h"
#include "scripting/PluginHost.h"

namespace extensions {

class SessionFileHost final : public PluginFileHost {
 public:
  /// `pluginName` gives the name of a plugin entry by id (empty when there is none). All three
  /// must outlive this object.
  SessionFileHost(scripting::PluginHost& host, application::DocumentSession& session,
                  std::function<std::string(std::string_view)> pluginName);

  std::expected<void, scripting::ScriptError> RunFileFormat(const PluginFileRequest& request,
                                                            const scripting::RunOptions& options) override;
  std::expected<void, scripting::ScriptError> CompleteFileDialog(const scripting::PluginFileDialog& dialog,
                                                                 std::optional<std::filesystem::path> chosen,
                                                                 const scripting::RunOptions& options) override;
  std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override;
  bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const override;
  scripting::PluginOrigin OriginOf(std::string_view pluginId) const override;
  std::filesystem::path DocumentPath() const override;
  bool IsLoading() const override;
  std::string PluginName(std::string_view pluginId) const override;
  void ShowMessage(std::string text) override;

 private:
  scripting::PluginHost& host_;
  application::DocumentSession& session_;
  std::function<std::string(std::string_view)> pluginName_;
};

}  // namespace extensions
