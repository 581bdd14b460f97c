// Which plugin folders exist and what the user interface reads of them: the built-in folders of
// a table, the folders found in a plugins folder on disk (hidden, plain, linked, odd and
// unreadable entries among them), the order Load gets them in, the statuses and the notices.
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scripting/PluginDiscovery.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotAnObject = "plugin.json is not a JSON object";

std::vector<std::string> FolderNames(const std::vector<scripting::PluginFolder>& folders) {
  std::vector<std::string> names;
  for (const scripting::PluginFolder& folder : folders) names.push_back(folder.folder.filename().string());
  return names;
}

TEST(BuiltInPluginFoldersTest, EachEntryIsNamedUnderTheBuiltInFolderAndKeepsItsFiles) {
  const scripting::BuiltInFile tools[] = {{"plugin.json", "{\"id\":\"tools\"}"}, {"index.js", "export {};"}};
  const scripting::BuiltInFile bare[] = {{"index.js", "// no manifest"}, {"lib/a.js", "export const a = 1;"}};
  const scripting::BuiltInPlugin table[] = {{"tools", tools}, {"bare", bare}};
  const std::vector<scripting::PluginFolder> folders = scripting::BuiltInPluginFolders(table);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].folder, fs::path("plenora-plugins") / "tools");
  EXPECT_EQ(folders[0].manifestText, "{\"id\":\"tools\"}");
  EXPECT_EQ(folders[0].builtInFiles,
            (std::map<std::string, std::string>{{"index.js", "export {};"}, {"plugin.json", "{\"id\":\"tools\"}"}}));
  // Table order, not name order; a plugin without plugin.json gets an empty manifest text.
  EXPECT_EQ(folders[1].folder, fs::path("plenora-plugins") / "bare");
  EXPECT_EQ(folders[1].manifestText, "");
  ASSERT_TRUE(folders[1].builtInFiles);
  EXPECT_EQ(folders[1].builtInFiles->size(), 2u);
  EXPECT_EQ(folders[1].builtInFiles->at("lib/a.js"), "export const a = 1;");
}

class PluginDiscoveryTest : public PluginHostTest {
 protected:
  fs::path Plugins() const { return scratch_.path() / "plugins"; }

  /// The plugins folder holding every kind of entry discovery meets.
  void FillPluginsFolder() {
    const Files plugin = {{"index.js", Activating("run")}};
    Folder("plugins/Zeta", Manifest("zeta"), plugin);
    Folder("plugins/alpha", Manifest("alpha"), plugin);
    Folder("plugins/.staging", Manifest("staging"), plugin);
    Folder("plugins/cleanup", Manifest("cleanup"), plugin);
    Write(Plugins() / "notes.txt", Manifest("notes"));
    WriteFolder("plugins/no-manifest", plugin);
    fs::create_directories(Plugins() / "nested" / "plugin.json");
    // A link to a plugin folder elsewhere is discovered under the link's own name.
    fs::create_symlink(Folder("elsewhere", Manifest("linked"), plugin).folder, Plugins() / "linked");
    fs::create_symlink(Plugins() / "notes.txt", Plugins() / "file-link");
    fs::create_symlink(scratch_.path() / "absent", Plugins() / "dangling");
    WriteFolder("plugins/dangling-manifest", plugin);
    fs::create_symlink(scratch_.path() / "absent.json", Plugins() / "dangling-manifest" / "plugin.json");
    // A pipe is never waited on; a file at the read limit is not read.
    WriteFolder("plugins/pipe", plugin);
    ASSERT_EQ(mkfifo((Plugins() / "pipe" / "plugin.json").c_str(), 0600), 0);
    WriteFolder("plugins/huge", plugin);
    Write(Plugins() / "huge" / "plugin.json", Manifest("huge"));
    ASSERT_EQ(::truncate((Plugins() / "huge" / "plugin.json").c_str(), scripting::kPluginFileReadLimit), 0);
    // A name that is not UTF-8.
    WriteFolder("plugins/\xFF-odd", {{"plugin.json", "{"}});
  }
};

TEST_F(PluginDiscoveryTest, AFolderThatCannotBeListedHoldsNoPlugins) {
  EXPECT_TRUE(scripting::DiscoverPluginFolders(Plugins()).empty());
  Write(Plugins(), "not a folder");
  EXPECT_TRUE(scripting::DiscoverPluginFolders(Plugins()).empty());
  EXPECT_TRUE(scripting::DiscoverPluginFolders({}).empty());
}

TEST_F(PluginDiscoveryTest, FoldersWithAManifestAreFoundInByteOrder) {
  FillPluginsFolder();
  const std::vector<scripting::PluginFolder> found = scripting::DiscoverPluginFolders(Plugins());
  // Upper case sorts before lower case; hidden entries, files, folders without plugin.json and
  // plugin.json links that lead nowhere are skipped.
  EXPECT_EQ(FolderNames(found),
            (std::vector<std::string>{"Zeta", "alpha", "cleanup", "huge", "linked", "nested", "pipe", "\xFF-odd"}));
  ASSERT_EQ(found.size(), 8u);
  const std::vector<std::string> texts = {
      Manifest("zeta"), Manifest("alpha"), Manifest("cleanup"), "", Manifest("linked"), "", "", "{"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(found[i].folder.string());
    EXPECT_EQ(found[i].folder, Plugins() / found[i].folder.filename());
    EXPECT_EQ(found[i].manifestText, texts[i]);
    EXPECT_FALSE(found[i].builtInFiles);
  }
}

// Built-in folders first, then the discovered ones: each registers in that order, a folder that
// fails keeps its place with its error, and a reused built-in id is refused as a duplicate.
TEST_F(PluginDiscoveryTest, LoadRegistersBuiltInsFirstAndStatusesKeepEveryFolderInPlace) {
  FillPluginsFolder();
  const std::string index = Activating("run");
  const std::string manifest = Manifest("cleanup");
  const scripting::BuiltInFile files[] = {{"index.js", index}, {"plugin.json", manifest}};
  const scripting::BuiltInPlugin table[] = {{"cleanup", files}};
  std::vector<scripting::PluginFolder> folders = scripting::BuiltInPluginFolders(table);
  for (scripting::PluginFolder& folder : scripting::DiscoverPluginFolders(Plugins())) {
    folders.push_back(std::move(folder));
  }
  Load(folders);

  struct Expected {
    std::string id;
    fs::path folder;
    bool builtIn;
    std::optional<std::string> error;
  };
  const std::vector<Expected> expected = {
      {"cleanup", fs::path("plenora-plugins") / "cleanup", true, std::nullopt},
      {"zeta", Plugins() / "Zeta", false, std::nullopt},
      {"alpha", Plugins() / "alpha", false, std::nullopt},
      {"cleanup", Plugins() / "cleanup", false, "Another plugin already uses the id 'cleanup'"},
      {"huge", Plugins() / "huge", false, kNotAnObject},
      {"linked", Plugins() / "linked", false, std::nullopt},
      {"nested", Plugins() / "nested", false, kNotAnObject},
      {"pipe", Plugins() / "pipe", false, kNotAnObject},
      {"\xEF\xBF\xBD-odd", Plugins() / "\xFF-odd", false, kNotAnObject},
  };
  const std::vector<scripting::PluginStatus> statuses = host_.Statuses();
  ASSERT_EQ(statuses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].folder.string());
    EXPECT_EQ(statuses[i].manifest.id, expected[i].id);
    EXPECT_EQ(statuses[i].folder, expected[i].folder);
    EXPECT_EQ(statuses[i].builtIn, expected[i].builtIn);
    EXPECT_EQ(statuses[i].error, expected[i].error);
    EXPECT_EQ(statuses[i].generation, expected[i].error ? 0u : 1u);
    EXPECT_EQ(statuses[i].catalogStanding, 0u);
  }
}

TEST_F(PluginDiscoveryTest, StatusesAreCopiesAndForEachPluginShowsTheRecordsInPlace) {
  std::vector<const scripting::PluginStatus*> visited;
  host_.ForEachPlugin([&](const scripting::PluginStatus& status) { visited.push_back(&status); });
  EXPECT_TRUE(visited.empty());
  EXPECT_TRUE(host_.Statuses().empty());

  Load({Folder("one", Manifest("one"), {{"index.js", Activating("run")}}), Folder("broken", "[]")});
  const std::vector<scripting::PluginStatus> before = host_.Statuses();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].commands.size(), 1u);
  EXPECT_EQ(before[1].error, kNotAnObject);

  ASSERT_TRUE(host_.SetEnabled(taskHost_, "one", false, {}));
  // The copy keeps what was; the records changed.
  EXPECT_TRUE(before[0].enabled);
  EXPECT_EQ(before[0].commands.size(), 1u);
  host_.ForEachPlugin([&](const scripting::PluginStatus& status) { visited.push_back(&status); });
  EXPECT_EQ(visited, (std::vector<const scripting::PluginStatus*>{&Record(0).status, &Record(1).status}));
  EXPECT_FALSE(visited[0]->enabled);
  EXPECT_TRUE(visited[0]->commands.empty());
  EXPECT_EQ(host_.Statuses()[1].error, kNotAnObject);
}

TEST_F(PluginDiscoveryTest, NoticesAreTakenOnce) {
  EXPECT_FALSE(host_.HasNotices());
  EXPECT_TRUE(host_.TakeNotices().empty());
  Impl().notices = {"Plugin one: first", "Plugin two: second"};
  EXPECT_TRUE(host_.HasNotices());
  EXPECT_EQ(host_.TakeNotices(), (std::vector<std::string>{"Plugin one: first", "Plugin two: second"}));
  EXPECT_FALSE(host_.HasNotices());
  EXPECT_TRUE(Impl().notices.empty());
  EXPECT_TRUE(host_.TakeNotices().empty());
}

TEST(PluginStatusesDeathTest, AnEmptyVisitorStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  scripting::PluginHost host{nullptr, {}, {}, {}};
  EXPECT_DEATH(
      {
        // The child logs the failed check to standard error, which the death test reads.
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("death", std::make_shared<spdlog::sinks::stderr_sink_st>()));
        host.ForEachPlugin({});
      },
      "CHECK FAILED: visitor");
}

}  // namespace
}  // namespace scripting_testing
