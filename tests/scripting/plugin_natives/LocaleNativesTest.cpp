// What a plugin reads of its surroundings through the real natives: the language, the number
// format, the granted permissions and the offered features, called straight and through a host
// whose language, number format and fetcher change between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PluginRun.h"
#include "http/Fetch.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginManifest.h"

namespace {

using scripting_testing::NativeCallTest;

/// A fetcher that is never asked for anything here: the host only tells whether it has one.
class IdleFetcher : public http::Fetcher {
 public:
  std::uint64_t Start(http::FetchRequest) override { return 0; }
  void Cancel(std::uint64_t) override {}
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override { return {}; }
};

/// The JSON array of the feature names, "network" left out unless `network`.
std::string FeaturesJson(bool network) {
  std::string json = "[";
  for (std::string_view name : scripting::PluginFeatureNames) {
    if (name == "network" && !network) continue;
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(name) + "\"";
  }
  return json + "]";
}

class LocaleNativesTest : public NativeCallTest {
 protected:
  /// The JSON text of what the plugin-only native `name` answers, called with no arguments
  /// for the plugin `plugin`; the error's message when it throws.
  std::string Answer(const std::string& name, const scripting::PluginNativeContext& plugin) {
    state_.plugin = &plugin;
    const std::span<const scripting::NativeFunction> table = scripting::PluginHostFunctions();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const scripting::NativeFunction& entry) { return name == entry.name; });
    if (row == table.end()) return "no native " + name;
    try {
      scripting::Call call(context_, 0, nullptr);
      JSValue result = row->function(call);
      JSValue json = JS_JSONStringify(context_, result, JS_UNDEFINED, JS_UNDEFINED);
      const char* text = JS_ToCString(context_, json);
      std::string answer = text != nullptr ? text : "not JSON";
      JS_FreeCString(context_, text);
      JS_FreeValue(context_, json);
      JS_FreeValue(context_, result);
      return answer;
    } catch (const scripting::ScriptException& exception) {
      return exception.message;
    }
  }
};

TEST_F(LocaleNativesTest, EachNativeAnswersFromThePluginsContext) {
  IdleFetcher idle;
  http::Fetcher* none = nullptr;
  http::Fetcher* some = &idle;
  struct Row {
    const char* what;
    std::string language;
    scripting::NumberFormat format;
    scripting::PluginPermissions granted;
    http::Fetcher* const* fetcher;
    std::string locale, numberFormat, permissions, features;
  };
  const std::vector<Row> rows = {
      {"as the host starts",
       "en",
       {},
       {},
       &none,
       "\"en\"",
       R"([".",",",",",[3],true])",
       "[false,false,[]]",
       FeaturesJson(false)},
      {"a user's format and every grant",
       "fr-FR",
       {",", " ", {3, 2}, ";", false},
       {true, true, {"api.example.com", "*.example.org"}},
       &some,
       "\"fr-FR\"",
       R"([","," ",";",[3,2],false])",
       R"([true,true,["api.example.com","*.example.org"]])",
       FeaturesJson(true)},
      {"digits not grouped",
       "de",
       {",", "", {}, ";", false},
       {false, true, {}},
       &some,
       "\"de\"",
       R"([",","",";",[],false])",
       "[false,true,[]]",
       FeaturesJson(true)},
      // A context without the host's members reads as the host does before anything is set.
      {"no host members",
       "",
       {},
       {},
       nullptr,
       "\"en\"",
       R"([".",",",",",[3],true])",
       "[false,false,[]]",
       FeaturesJson(false)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    scripting::PluginNativeContext plugin;
    if (row.fetcher != nullptr) {
      plugin.uiLanguage = &row.language;
      plugin.numberFormat = &row.format;
      plugin.permissions = &row.granted;
      plugin.fetcher = row.fetcher;
    }
    EXPECT_EQ(Answer("locale", plugin), row.locale);
    EXPECT_EQ(Answer("numberFormat", plugin), row.numberFormat);
    EXPECT_EQ(Answer("permissions", plugin), row.permissions);
    EXPECT_EQ(Answer("features", plugin), row.features);
  }
}

// Through a host with the real natives: every read asks the host again, so a command run after
// the language, the number format or the fetcher changed sees the new values; a built-in
// plugin has every permission it declares, another one only what the user granted.
class LocaleThroughTheHostTest : public scripting_testing::ScriptingTest {
 protected:
  static constexpr const char* kReporter =
      "const report = (context) => context.showMessage(JSON.stringify([context.locale,\n"
      "  context.numberFormat, context.permissions, context.features.length,\n"
      "  context.features.includes('network'), Object.isFrozen(context.features)]));\n"
      "export function activate(context) {\n"
      "  report(context);\n"
      "  context.registerCommand({ id: 'report', title: 'Report', run() { report(context); } });\n"
      "}\n";

  static std::string Manifest(const std::string& id, const std::string& permissions) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1.0","apiVersion":1,"permissions":)" +
           permissions + "}";
  }

  scripting::PluginFolder OnDisk(const std::string& id, const std::string& permissions) {
    const std::filesystem::path folder = scratch_ / id;
    std::filesystem::create_directories(folder);
    const std::string manifest = Manifest(id, permissions);
    std::ofstream(folder / "plugin.json", std::ios::binary) << manifest;
    std::ofstream(folder / "index.js", std::ios::binary) << kReporter;
    return {folder, manifest, std::nullopt};
  }
  static scripting::PluginFolder BuiltIn(const std::string& id, const std::string& permissions) {
    const std::string manifest = Manifest(id, permissions);
    return {std::filesystem::path("plenora-plugins") / id, manifest,
            std::map<std::string, std::string>{{"index.js", kReporter}, {"plugin.json", manifest}}};
  }

  std::vector<std::string> Reports() { return host_.TakeNotices(); }

  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
  scripting_testing::FakeTaskHost taskHost_;
  scripting::PluginHost host_{&runtime_, {}, {}, {}};
};

TEST_F(LocaleThroughTheHostTest, ReadsAreCurrentAndPermissionsAreTheGrantedOnes) {
  const std::string declared = R"({"files.pluginData":true,"network":["api.example.com"]})";
  const std::vector<scripting::PluginFolder> folders = {BuiltIn("keeper", declared),
                                                        OnDisk("asker", R"({"network":["api.example.com"]})")};
  host_.Load(taskHost_, folders, {});
  for (const scripting::PluginStatus& status : host_.Statuses()) EXPECT_FALSE(status.error) << *status.error;

  const std::string unset = R"("en",{"decimal":".","group":",","grouping":[3],"groupingRepeats":true,"list":","})";
  EXPECT_EQ(
      Reports(),
      (std::vector<std::string>{
          "[" + unset + R"(,{"filesDialog":false,"pluginData":true,"network":["api.example.com"]},21,false,true])",
          "[" + unset + R"(,{"filesDialog":false,"pluginData":false,"network":[]},21,false,true])"}));

  // The application's setters, after the plugins started: later reads see them.
  host_.SetFetcher(std::make_unique<IdleFetcher>());
  host_.SetUiLanguage("de-CH");
  host_.SetNumberFormat({".", "'", {3}, ";", true});
  ASSERT_TRUE(host_.RunCommand(taskHost_, "keeper", "report", {}));
  const std::string set = R"("de-CH",{"decimal":".","group":"'","grouping":[3],"groupingRepeats":true,"list":";"})";
  EXPECT_EQ(Reports(),
            std::vector<std::string>{
                "[" + set + R"(,{"filesDialog":false,"pluginData":true,"network":["api.example.com"]},22,true,true])"});

  // The features a plugin reads are the ones its required features are checked against.
  const std::string requiring =
      R"({"id":"needs","name":"needs","version":"1.0","apiVersion":1,"requires":["network"]})";
  scripting::PluginFolder needs = OnDisk("needs", "{}");
  std::ofstream(needs.folder / "plugin.json", std::ios::binary | std::ios::trunc) << requiring;
  needs.manifestText = requiring;
  host_.Load(taskHost_, std::vector<scripting::PluginFolder>{needs}, {});
  EXPECT_EQ(host_.Statuses().back().error, std::nullopt);
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "[" + set + R"(,{"filesDialog":false,"pluginData":false,"network":[]},22,true,true])"});

  // A grant restarts the plugin, whose activation then reads what was granted.
  ASSERT_TRUE(host_.SetPermissionsGranted(taskHost_, "asker", true, {}));
  host_.SetFetcher(nullptr);
  ASSERT_TRUE(host_.RunCommand(taskHost_, "asker", "report", {}));
  const std::vector<std::string> granted = Reports();
  ASSERT_FALSE(granted.empty());
  EXPECT_EQ(granted.back(),
            "[" + set + R"(,{"filesDialog":false,"pluginData":false,"network":["api.example.com"]},21,false,true])");
}

}  // namespace
