// The program's own built-in plugins run by a plugin host over the real natives, against a
// model made with the model builder: commands and exporters run as the user asks for them,
// every commit validated, the model's state dumped for undo checks, and a probe plugin that
// evaluates test code in the open model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/CommitValidation.h"
#include "model/ModelBuilder.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/support/BuiltInPluginSupport.h"
#include "scripting/support/PluginHostTesting.h"
#include "scripting/support/ScriptingFixture.h"

namespace scripting_testing {

inline void FailCommit(std::string_view operation, const model::ModelError& problem) {
  ADD_FAILURE() << "the commit of '" << operation << "' broke the model: " << problem.message;
}

class BuiltInRunTest : public ScriptingTest {
 protected:
  static scripting::RunOptions Limited(std::int64_t milliseconds) { return scripting_testing::Limited(milliseconds); }
  void SetUp() override {
    ScriptingTest::SetUp();
    model::ValidateEveryCommit(&FailCommit);
  }
  void TearDown() override {
    model::ValidateEveryCommit(nullptr);
    ScriptingTest::TearDown();
  }

  /// Opens the built model and loads the built-in plugins `ids`, in table order, then the probe.
  void Open(model::ModelBuilder& builder, const std::vector<std::string>& ids) {
    auto finished = builder.Finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message;
    document_ = std::make_unique<FakeTaskHost>(std::move(*finished));
    std::vector<scripting::PluginFolder> folders;
    for (scripting::PluginFolder& folder : scripting::BuiltInPluginFolders()) {
      if (std::ranges::find(ids, folder.folder.filename().string()) != ids.end()) folders.push_back(std::move(folder));
    }
    ASSERT_EQ(folders.size(), ids.size());
    folders.push_back({scratch_ / "probe", R"({"id":"probe","name":"Probe","version":"1.0","apiVersion":1})",
                       std::map<std::string, std::string>{{"index.js", kProbe}}});
    plugins_.Load(*document_, folders, Limited(60000));
    for (std::uint64_t i = 0; i < Impl().plugins.size(); ++i) {
      ASSERT_EQ(Record(i).status.error, std::nullopt) << Record(i).status.manifest.id;
    }
    TakeNotices();
  }

  scripting::PluginHost::Impl& Impl() { return scripting::PluginHostTesting::Impl(plugins_); }
  scripting::PluginRecord& Record(std::uint64_t index) { return *Impl().plugins.at(index); }
  scripting::PluginRecord& Record(const std::string& id) {
    for (auto& record : Impl().plugins) {
      if (record->status.manifest.id == id) return *record;
    }
    ADD_FAILURE() << "no plugin " << id;
    return *Impl().plugins.front();
  }
  model::Model& Model() { return document_->Model(); }
  model::Selection& Selection() { return document_->Selection(); }

  /// Runs the command; the first line of its error, or nothing.
  std::optional<std::string> Run(const std::string& pluginId, const std::string& commandId,
                                 std::int64_t milliseconds = 60000) {
    const auto ran = plugins_.RunCommand(*document_, pluginId, commandId, Limited(milliseconds));
    if (ran) return std::nullopt;
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
  /// Runs the command and returns the one message it showed.
  std::string RunShowing(const std::string& pluginId, const std::string& commandId) {
    TakeNotices();
    const std::optional<std::string> error = Run(pluginId, commandId);
    EXPECT_EQ(error, std::nullopt) << commandId;
    std::vector<std::string> notices = TakeNotices();
    EXPECT_EQ(notices.size(), 1u) << commandId;
    return notices.empty() ? std::string() : notices.back();
  }
  /// Runs the exporter of the plugin (its id names the format) on `path`.
  std::expected<void, scripting::ScriptError> Export(const std::string& pluginId, const std::filesystem::path& path,
                                                     std::int64_t milliseconds = 60000) {
    return plugins_.RunFileFormat(*document_, plugins_.OriginOf(pluginId, Model().GetId()), pluginId, true, path,
                                  Limited(milliseconds));
  }
  std::vector<std::string> TakeNotices() { return std::exchange(Impl().notices, {}); }

  /// What the probe's code `source` returns, as JSON text, or the error's name and message.
  std::string Probe(const std::string& source) {
    Record("probe").settings.value["code"] = source;
    TakeNotices();
    const std::optional<std::string> error = Run("probe", "eval");
    if (error) return "failed: " + *error;
    const std::vector<std::string> notices = TakeNotices();
    return notices.empty() ? std::string("no answer") : notices.back();
  }
  void SetOption(const std::string& pluginId, const std::string& key, nlohmann::json value) {
    Record(pluginId).settings.value[key] = std::move(value);
  }

  /// The model's state without the records aborted operations leave behind as tombstones.
  std::string LiveDump() { return scripting_testing::LiveDump(Model()); }
  /// Undoes the newest step, which must have the name given.
  void UndoStep(const std::string& name) {
    ASSERT_EQ(Model().GetUndoName(), name);
    ASSERT_TRUE(Model().Undo().has_value());
  }

  /// The open surface `surfaceId` of the plugin, drawn once more; null when it is not open.
  const scripting::PluginSurface* OpenSurface(const std::string& pluginId, const std::string& surfaceId) {
    plugins_.BeginFrame();
    (void)plugins_.DrawSurfaces(*document_, {}, Limited(5000));
    for (const scripting::PluginSurface& surface : Record(pluginId).status.surfaces) {
      if (surface.id == surfaceId && surface.open && surface.widgets) return &surface;
    }
    return nullptr;
  }
  /// The key of the widget labelled `label` among `widgets` and their children; empty if none.
  static std::string KeyOf(const std::vector<plugincontract::PluginWidget>& widgets, const std::string& label) {
    for (const plugincontract::PluginWidget& widget : widgets) {
      if (widget.label == label) return widget.key;
      if (std::string key = KeyOf(widget.children, label); !key.empty()) return key;
    }
    return {};
  }
  /// Clicks the button `label` of the plugin's open surface as the user would.
  void Click(const std::string& pluginId, const std::string& surfaceId, const std::string& label) {
    const scripting::PluginSurface* surface = OpenSurface(pluginId, surfaceId);
    ASSERT_NE(surface, nullptr) << surfaceId << " is not open";
    const std::string key = KeyOf(*surface->widgets, label);
    ASSERT_FALSE(key.empty()) << "no button " << label;
    plugins_.BeginFrame();
    const std::vector<scripting::SurfaceInput> inputs = {
        {pluginId, surfaceId, Record(pluginId).status.generation,
         {plugincontract::PluginWidgetEvent{key, true, ++interaction_}}}};
    (void)plugins_.DrawSurfaces(*document_, inputs, Limited(60000));
  }

  std::filesystem::path ScratchPath(const std::string& name) { return scratch_ / name; }
  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static constexpr const char* kProbe =
      "export function activate(context) {\n"
      "  context.registerCommand({ id: 'eval', title: 'Eval', run() {\n"
      "    const body = new Function('model', context.settings.get('code'));\n"
      "    context.showMessage(JSON.stringify(body(plenora.activeModel)));\n"
      "  } });\n"
      "}\n";

  std::unique_ptr<FakeTaskHost> document_;
  std::uint64_t interaction_ = 0;
  scripting::PluginHost plugins_{&runtime_, {}, {}, {}};
};

}  // namespace scripting_testing
