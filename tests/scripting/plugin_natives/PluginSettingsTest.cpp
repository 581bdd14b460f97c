// Plugin settings through the real natives and the host: values kept as compact JSON texts,
// the size limits, the file written whole with its keys in byte order, damaged files moved
// aside at load, settings loaded once per record, and a new host reading what the last kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PluginRun.h"
#include "scripting/PluginHost.h"
#include "scripting/support/PluginHostTesting.h"

namespace {

namespace fs = std::filesystem;
using scripting_testing::NativeCallTest;

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// A JSON string text whose characters are `count` letters.
std::string Letters(std::size_t count) { return "\"" + std::string(count, 'x') + "\""; }

class SettingsNativesTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    settings_.path = scratch_.path() / "plugin-settings" / "demo.json";
    plugin_.commands = &commands_;
    plugin_.notices = &notices_;
    plugin_.settings = &settings_;
    state_.plugin = &plugin_;
  }

  /// getSetting(key): the text, "<null>" for null, or "<error> message".
  std::string Get(const std::string& key) {
    const Outcome outcome = CallNative("getSetting", "[" + Quoted(key) + "]");
    if (outcome.error) return "<error> " + outcome.error->message;
    if (outcome.null) return "<null>";
    return outcome.text.value_or("<not a string>");
  }
  /// setSetting(key, text): nothing on success, else the error.
  std::optional<scripting::ScriptException> Set(const std::string& key, const std::string& text) {
    const Outcome outcome = CallNative("setSetting", "[" + Quoted(key) + ", " + Quoted(text) + "]");
    if (!outcome.error) {
      EXPECT_TRUE(outcome.undefined);
    }
    return outcome.error;
  }
  static std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }
  std::optional<std::string> File() { return ReadBytes(settings_.path); }

  testing_support::ScratchFolder scratch_{"plenora_plugin_settings_test"};
  std::vector<scripting::PluginCommand> commands_;
  std::vector<std::string> notices_;
  scripting::PluginSettings settings_;
  scripting::PluginNativeContext plugin_;
};

TEST_F(SettingsNativesTest, NothingSetReadsNullAndWritesNoFile) {
  for (const char* key : {"a", "count", "\xC3\xA9"}) EXPECT_EQ(Get(key), "<null>") << key;
  EXPECT_FALSE(fs::exists(settings_.path.parent_path()));
}

// Values are kept parsed and given back as compact text: "null" is a value, not an absence.
TEST_F(SettingsNativesTest, ValuesReadBackAsCompactTexts) {
  struct Row {
    const char* text;
    const char* read;
  };
  const Row rows[] = {
      {"null", "null"},
      {" { \"b\" : [ 1 , 2.5 , true ] , \"a\" : { } } ", R"({"a":{},"b":[1,2.5,true]})"},
      {"\"\xC3\xA9\\u00e9\"", "\"\xC3\xA9\xC3\xA9\""},
      {"12345678901234567890", "12345678901234567890"},
      {"\"line\\nbreak\"", "\"line\\nbreak\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ASSERT_FALSE(Set("key", row.text));
    EXPECT_EQ(Get("key"), row.read);
  }
}

// The file is the whole object, indented by two, keys in byte order, UTF-8 as it is, a line
// feed at the end, rewritten at every change, even a removal of a key that is absent.
TEST_F(SettingsNativesTest, TheFileHoldsEveryKeyInByteOrder) {
  ASSERT_FALSE(Set("b", "1"));
  ASSERT_FALSE(Set("\xC3\xA9", "{}"));
  ASSERT_FALSE(Set("a", "\"\xC3\xA9\""));
  ASSERT_FALSE(Set("B", "[1,2]"));
  ASSERT_FALSE(Set("gone", "true"));
  ASSERT_FALSE(Set("gone", ""));
  EXPECT_EQ(File(), "{\n  \"B\": [\n    1,\n    2\n  ],\n  \"a\": \"\xC3\xA9\",\n  \"b\": 1,\n  \"\xC3\xA9\": {}\n}\n");
  EXPECT_EQ(Get("gone"), "<null>");

  fs::remove(settings_.path);
  ASSERT_FALSE(Set("never", ""));
  EXPECT_EQ(File(), "{\n  \"B\": [\n    1,\n    2\n  ],\n  \"a\": \"\xC3\xA9\",\n  \"b\": 1,\n  \"\xC3\xA9\": {}\n}\n");
}

// The limit counts the whole object as compact JSON: {"a":1,"k":"…"} is 14 bytes and the
// letters. Longer value texts are refused before they are parsed, so text that is not JSON
// gets the RangeError too; a text that fits only once its spaces are dropped is taken.
TEST_F(SettingsNativesTest, SizeLimitsRefuseAndChangeNothing) {
  constexpr std::size_t kLimit = 1048576;
  constexpr std::size_t kTextLimit = 2097152;
  const std::string tooLarge = "A plugin's settings can't exceed 1048576 bytes of JSON";
  struct Row {
    const char* what;
    std::string text;
    std::optional<std::string> error;  ///< the RangeError's message, or a TypeError "Settings must be JSON values"
    std::uint32_t kind = 1;
  };
  const Row rows[] = {
      {"exactly the limit", Letters(kLimit - 14), std::nullopt},
      {"one byte more", Letters(kLimit - 13), tooLarge},
      {"spaces dropped, at the text limit", "1" + std::string(kTextLimit - 1, ' '), std::nullopt},
      {"spaces dropped, one byte over the text limit", "1" + std::string(kTextLimit, ' '), tooLarge},
      {"not JSON, over the text limit", std::string(kTextLimit + 1, '['), tooLarge},
      {"not JSON, under the text limit", std::string(kTextLimit, '['), "Settings must be JSON values", 0},
      {"nested deeper than any reader takes", std::string(600, '[') + std::string(600, ']'),
       "Settings must be JSON values", 0},
      {"not JSON", "{\"a\":", "Settings must be JSON values", 0},
      {"comments", "/* c */ 1", "Settings must be JSON values", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(settings_.path);
    settings_.value = nlohmann::json::object();
    ASSERT_FALSE(Set("a", "1"));
    const std::optional<std::string> before = File();
    ASSERT_TRUE(before);
    const std::optional<scripting::ScriptException> refused = Set("k", row.text);
    if (!row.error) {
      ASSERT_FALSE(refused) << refused->message;
      EXPECT_NE(File(), before);
      EXPECT_NE(Get("k"), "<null>");
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, row.kind);
    EXPECT_EQ(refused->message, *row.error);
    EXPECT_EQ(Get("k"), "<null>");
    EXPECT_EQ(Get("a"), "1");
    EXPECT_EQ(File(), before);
  }
  // The exact fit reads back whole.
  settings_.value = nlohmann::json::object();
  ASSERT_FALSE(Set("a", "1"));
  ASSERT_FALSE(Set("k", Letters(kLimit - 14)));
  EXPECT_EQ(Get("k"), Letters(kLimit - 14));
}

// A file that cannot be written leaves the settings as they were; without a path nothing is
// written and the settings still work.
TEST_F(SettingsNativesTest, SavingFailuresAndNoSettingsFolder) {
  ASSERT_FALSE(Set("kept", "1"));
  fs::remove(settings_.path);
  fs::create_directories(settings_.path / "inside");
  const std::optional<scripting::ScriptException> refused = Set("new", "2");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, 4u);
  EXPECT_EQ(refused->message.rfind("Could not save the plugin's settings: Could not ", 0), 0u) << refused->message;
  EXPECT_NE(refused->message.find(settings_.path.string()), std::string::npos) << refused->message;
  EXPECT_EQ(Get("new"), "<null>");
  EXPECT_EQ(Get("kept"), "1");
  EXPECT_TRUE(fs::is_directory(settings_.path / "inside"));

  settings_ = {};
  ASSERT_FALSE(Set("memory", "[3]"));
  EXPECT_EQ(Get("memory"), "[3]");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 1);
}

// Bytes that are not UTF-8 in a value (no reader lets them in today) come out as U+FFFD in
// the text and in the file instead of failing the call.
TEST_F(SettingsNativesTest, BytesThatAreNotUtf8ReadAndSaveAsReplacements) {
  settings_.value["bad"] = std::string("a\xFF");
  EXPECT_EQ(Get("bad"), "\"a\xEF\xBF\xBD\"");
  ASSERT_FALSE(Set("good", "1"));
  EXPECT_EQ(File(), "{\n  \"bad\": \"a\xEF\xBF\xBD\",\n  \"good\": 1\n}\n");
}

TEST_F(SettingsNativesTest, ArgumentsAreStringsAndTheContextMustHoldSettings) {
  EXPECT_EQ(CallNative("getSetting", "[1]").error->message, "Expected a string");
  EXPECT_EQ(CallNative("setSetting", "[\"a\", 1]").error->message, "Expected a string");
  plugin_.settings = nullptr;
  const Outcome outcome = CallNative("setSetting", "[\"a\", \"1\"]");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->kind, 2u);
  EXPECT_EQ(Get("a"), "<error> The plugin's settings are no longer available");
}

// Loading: an object is taken; a missing file, a folder, a pipe or a link is left alone with
// no notice; anything else is damaged, moved aside, and the notice names the plugin.
TEST(LoadPluginSettings, TakesObjectsAndMovesDamagedFilesAside) {
  testing_support::ScratchFolder scratch{"plenora_plugin_settings_load"};
  const fs::path path = scratch.path() / "plugin-settings" / "alpha.json";
  const fs::path damaged = scratch.path() / "plugin-settings" / "alpha.json.damaged";
  enum class Kind { Missing, Text, Folder, Pipe, Link };
  struct Row {
    const char* what;
    Kind kind;
    std::string text;
    std::string value;  ///< the settings as compact JSON
    bool isDamaged = false;
  };
  const Row rows[] = {
      {"missing", Kind::Missing, "", "{}"},
      {"an object", Kind::Text, "{ \"z\": 1, \"a\": [null, \"\xC3\xA9\"] }\n", R"({"a":[null,"é"],"z":1})"},
      {"an empty object", Kind::Text, "{}", "{}"},
      {"an array", Kind::Text, "[1, 2]", "{}", true},
      {"broken", Kind::Text, "{\"a\": 1", "{}", true},
      {"empty", Kind::Text, "", "{}", true},
      {"a comment", Kind::Text, "// c\n{}", "{}", true},
      {"a folder", Kind::Folder, "", "{}"},
      {"a pipe", Kind::Pipe, "", "{}"},
      {"a link to a broken file", Kind::Link, "[", "{}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(scratch.path() / "plugin-settings");
    fs::create_directories(path.parent_path());
    WriteBytes(damaged, "older");
    const fs::path target = scratch.path() / "target.json";
    switch (row.kind) {
      case Kind::Missing:
        break;
      case Kind::Text:
        WriteBytes(path, row.text);
        break;
      case Kind::Folder:
        fs::create_directories(path / "inside");
        break;
      case Kind::Pipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Kind::Link:
        WriteBytes(target, row.text);
        fs::create_symlink(target, path);
        break;
    }
    std::vector<std::string> notices{"earlier"};
    const scripting::PluginSettings settings = scripting::PluginHost::LoadPluginSettings(path, "Alpha", notices);
    EXPECT_EQ(settings.path, path);
    ASSERT_TRUE(settings.value.is_object());
    EXPECT_EQ(settings.value.dump(), row.value);
    if (row.isDamaged) {
      EXPECT_EQ(notices, (std::vector<std::string>{"earlier",
                                                   "Alpha: its settings file was damaged, so it starts "
                                                   "without settings. It is kept as " +
                                                       damaged.string() + "."}));
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_EQ(ReadBytes(damaged), row.text);
    } else {
      EXPECT_EQ(notices, std::vector<std::string>{"earlier"});
      EXPECT_EQ(ReadBytes(damaged), "older");
      EXPECT_EQ(fs::exists(fs::symlink_status(path)), row.kind != Kind::Missing);
    }
    if (row.kind == Kind::Link) {
      EXPECT_EQ(ReadBytes(target), row.text);
    }
  }
}

/// A host over a data folder in the scratch folder, with the real natives, and the plugin
/// "alpha" on disk whose commands count, store and show settings.
class SettingsHostTest : public ::testing::Test {
 protected:
  SettingsHostTest() { NewHost(); }

  void NewHost() {
    host_.reset();
    host_ = std::make_unique<scripting::PluginHost>(&runtime_, Data() / "plugin-settings", Data() / "extensions.json",
                                                    Data() / "plugin-data");
  }
  fs::path Data() const { return scratch_.path() / "data"; }
  fs::path SettingsFile() const { return Data() / "plugin-settings" / "alpha.json"; }
  scripting::PluginHost::Impl& Impl() { return scripting::PluginHostTesting::Impl(*host_); }

  scripting::PluginFolder Alpha(bool withEntry = true) {
    const fs::path folder = scratch_.path() / "plugins" / "alpha";
    const std::string manifest = R"({"id":"alpha","name":"Alpha","version":"1.0","apiVersion":1})";
    WriteBytes(folder / "plugin.json", manifest);
    if (withEntry) {
      WriteBytes(folder / "index.js", R"(export function activate(context) {
  context.registerCommand({ id: 'count', title: 'Count', run() {
    context.settings.set('count', context.settings.get('count', 0) + 1);
  } });
  context.registerCommand({ id: 'store', title: 'Store', run() {
    context.settings.set('nothing', null);
    context.settings.set('name', { 'é': [1, 'two'] });
    context.settings.set('gone', 1);
    context.settings.set('gone', undefined);
  } });
  context.registerCommand({ id: 'show', title: 'Show', run() {
    for (const key of ['count', 'nothing', 'name', 'gone', 'never']) {
      context.showMessage(key + ' ' + JSON.stringify(context.settings.get(key, 'absent')));
    }
  } });
}
)");
    } else {
      fs::remove(folder / "index.js");
    }
    return {folder, manifest, std::nullopt};
  }

  void Load() {
    const std::vector<scripting::PluginFolder> folders{Alpha()};
    host_->Load(taskHost_, folders, {});
  }
  void Run(const std::string& command) {
    const auto ran = host_->RunCommand(taskHost_, "alpha", command, {});
    ASSERT_TRUE(ran) << ran.error().message;
  }
  std::vector<std::string> Shown() {
    std::vector<std::string>& notices = Impl().notices;
    notices.clear();
    Run("show");
    return notices;
  }

  testing_support::ScratchFolder scratch_{"plenora_plugin_settings_host"};
  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
  scripting_testing::FakeTaskHost taskHost_;
  std::unique_ptr<scripting::PluginHost> host_;
};

// What a plugin keeps is in its file and in the next host over the same data folder.
TEST_F(SettingsHostTest, ANewHostOverTheSameDataFolderReadsTheSameSettings) {
  Load();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"count \"absent\"", "nothing \"absent\"", "name \"absent\"",
                                               "gone \"absent\"", "never \"absent\""}));
  EXPECT_FALSE(fs::exists(SettingsFile()));
  Run("count");
  Run("count");
  Run("store");
  const std::vector<std::string> shown{"count 2", "nothing null", "name {\"\xC3\xA9\":[1,\"two\"]}", "gone \"absent\"",
                                       "never \"absent\""};
  EXPECT_EQ(Shown(), shown);
  const std::string file =
      "{\n  \"count\": 2,\n  \"name\": {\n    \"\xC3\xA9\": [\n      1,\n      \"two\"\n    ]\n  },\n"
      "  \"nothing\": null\n}\n";
  EXPECT_EQ(ReadBytes(SettingsFile()), file);

  NewHost();
  Load();
  EXPECT_EQ(Shown(), shown);
  Run("count");
  EXPECT_EQ(Shown().front(), "count 3");
}

// A broken file at start: moved aside, one notice naming the plugin, and the next change
// writes a new file.
TEST_F(SettingsHostTest, ADamagedFileIsReportedOnceAndReplaced) {
  WriteBytes(SettingsFile(), "[\"count\", 5]");
  Load();
  ASSERT_EQ(Impl().notices.size(), 1u);
  EXPECT_EQ(Impl().notices[0], "Alpha: its settings file was damaged, so it starts without settings. It is kept as " +
                                   SettingsFile().string() + ".damaged.");
  EXPECT_EQ(ReadBytes(SettingsFile().string() + ".damaged"), "[\"count\", 5]");
  EXPECT_EQ(Shown().front(), "count \"absent\"");
  Run("count");
  EXPECT_EQ(ReadBytes(SettingsFile()), "{\n  \"count\": 1\n}\n");
}

// Settings are read at the first registration that gets as far as the entry module, and only
// then: a later registration keeps what is in memory, whatever the file now says.
TEST_F(SettingsHostTest, SettingsAreLoadedOnceAtTheFirstFullRegistration) {
  WriteBytes(SettingsFile(), R"({"count": 7})");
  Impl().plugins.push_back(std::make_unique<scripting::PluginRecord>());
  EXPECT_FALSE(scripting::PluginHostTesting::AddPlugin(*host_, 0, Alpha(false)));
  EXPECT_TRUE(Impl().plugins[0]->settings.path.empty());
  EXPECT_EQ(Impl().plugins[0]->settings.value, nlohmann::json::object());

  ASSERT_TRUE(scripting::PluginHostTesting::AddPlugin(*host_, 0, Alpha()));
  EXPECT_EQ(Impl().plugins[0]->settings.path, SettingsFile());
  EXPECT_EQ(Impl().plugins[0]->settings.value.dump(), R"({"count":7})");

  WriteBytes(SettingsFile(), R"({"count": 9})");
  ASSERT_TRUE(scripting::PluginHostTesting::AddPlugin(*host_, 0, Alpha()));
  EXPECT_EQ(Impl().plugins[0]->settings.value.dump(), R"({"count":7})");
  EXPECT_TRUE(Impl().notices.empty());
}

// A plugin turned off still has its settings loaded; a host without a data folder loads none.
TEST_F(SettingsHostTest, TurnedOffPluginsLoadTheirsAndHostsWithoutAFolderNone) {
  WriteBytes(SettingsFile(), R"({"count": 4})");
  WriteBytes(Data() / "extensions.json", R"({"disabled": ["alpha"]})");
  NewHost();
  Load();
  ASSERT_EQ(Impl().plugins.size(), 1u);
  EXPECT_FALSE(Impl().plugins[0]->status.enabled);
  EXPECT_EQ(Impl().plugins[0]->settings.value.dump(), R"({"count":4})");

  host_ = std::make_unique<scripting::PluginHost>(&runtime_, fs::path(), fs::path(), fs::path());
  Load();
  EXPECT_TRUE(Impl().plugins[0]->settings.path.empty());
  EXPECT_EQ(Shown().front(), "count \"absent\"");
  Run("count");
  EXPECT_EQ(Shown().front(), "count 1");
  EXPECT_EQ(ReadBytes(SettingsFile()), "{\"count\": 4}");
}

}  // namespace
