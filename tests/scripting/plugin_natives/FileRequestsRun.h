// Plugins that ask for file dialogs and register file formats, run by the host over the real
// natives: plugins built in or placed on disk with the "files.dialog" permission declared, the
// inputs their dialog and format entries receive, and another model opened in the session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HostRun.h"
#include "application/support/SessionFixture.h"

namespace scripting_testing {

class FileRequestsTest : public HostRunTest {
 protected:
  static constexpr const char* kDialogPermission = R"(,"permissions":{"files.dialog":true})";

  /// Activation code that shows every input text the plugin's entries parse as "in:{text}".
  static std::string ShowInputs() {
    return "const parse = JSON.parse;\n"
           "JSON.parse = (text, ...rest) => { context.showMessage('in:' + text); return parse(text, ...rest); };\n";
  }
  static std::string ManifestWith(const std::string& id, const std::string& extra) {
    std::string manifest = Manifest(id);
    manifest.insert(manifest.size() - 1, extra);
    return manifest;
  }
  /// A built-in plugin `id` (granted what it declares) that declares "files.dialog".
  scripting::PluginFolder DialogPlugin(const std::string& id, const std::string& body) {
    scripting::PluginFolder folder = Plugin(id, body);
    folder.manifestText = ManifestWith(id, kDialogPermission);
    return folder;
  }
  /// A plugin placed on disk, granted nothing until the user grants it, that declares
  /// "files.dialog".
  scripting::PluginFolder OnDisk(const std::string& id, const std::string& body) {
    const std::filesystem::path folder = scratch_ / ("disk-" + id);
    std::filesystem::create_directories(folder);
    const std::string manifest = ManifestWith(id, kDialogPermission);
    std::ofstream(folder / "plugin.json", std::ios::binary) << manifest;
    std::ofstream(folder / "index.js", std::ios::binary) << "export function activate(context) {\n" + body + "\n}\n";
    return {folder, manifest, std::nullopt};
  }

  /// Runs the plugin's command; the first line of its error, or nothing.
  std::optional<std::string> Run(const std::string& pluginId, const std::string& commandId) {
    const auto ran = plugins_.RunCommand(session_, pluginId, commandId, Limited(5000));
    if (ran) return std::nullopt;
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
  std::expected<void, scripting::ScriptError> Complete(const scripting::PluginFileDialog& request,
                                                       std::optional<std::filesystem::path> chosen) {
    return plugins_.CompleteFileDialog(session_, request, std::move(chosen), Limited(5000));
  }
  /// The request taken now, which must be there.
  scripting::PluginFileDialog Take() {
    std::optional<scripting::PluginFileDialog> taken = plugins_.TakeFileDialogRequest();
    if (!taken) {
      ADD_FAILURE() << "no file dialog waits";
      return {};
    }
    return *taken;
  }
  bool Restart(const std::string& pluginId) {
    return plugins_.SetEnabled(session_, pluginId, false, Limited(5000)).has_value() &&
           plugins_.SetEnabled(session_, pluginId, true, Limited(5000)).has_value();
  }
  std::uint64_t ModelId() { return session_.GetModel().GetId(); }

  /// Opens another, empty model in the session and waits until it is loaded.
  void OpenOtherModel() {
    const std::filesystem::path other = scratch_ / "other.plen";
    application::WriteProjectAt(other, EmptyModel(), std::nullopt);
    ASSERT_TRUE(session_.Open(other).has_value());
    for (int i = 0; i < 5000 && session_.IsLoading(); ++i) {
      session_.Update(kWidth, kHeight, 1.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(session_.IsLoading());
  }

  /// A file of `text` in the scratch folder.
  std::filesystem::path ScratchFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = scratch_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace scripting_testing
