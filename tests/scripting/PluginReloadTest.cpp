// Reloading changed plugins on the host's clock: when a scan runs, what counts as a change,
// what a reload does and tells, and the bounds of the folder snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripting/ExtensionsState.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

// The host's clock counts in nanoseconds, so one second is this many ticks.
constexpr std::int64_t kSecond = 1'000'000'000;

/// An entry module whose activation registers the command `tag` and whose deactivation says
/// "bye".
std::string Reloadable(const std::string& tag) {
  // The context is kept on globalThis because deactivate() takes no argument and still needs it to
  // say "bye". The tag is pasted into a single-quoted script string, so it must hold no quote or
  // backslash.
  return "export function activate(context) {\n  globalThis.pluginContext = context;\n"
         "  context.registerCommand({ id: '" +
         tag +
         "', title: 'T', run() {} });\n}\n"
         "export function deactivate() { globalThis.pluginContext.showMessage('bye'); }\n";
}

class PluginReloadTest : public PluginHostTest {
 protected:
  // The lambda reads now_ on each call, so host time stands still until a test moves the member.
  PluginReloadTest() { Impl().steadyNow = [this] { return now_; }; }

  /// One scan, a second after the last one.
  bool Scan() {
    // A full second is just enough for the next scan to be due, so a false result from here does
    // not come from the once-a-second bound.
    now_ += kSecond;
    return host_.ReloadChangedPlugins(taskHost_, {});
  }
  // Counts how often the plugin's deactivation ran to its message. The calls recorded for an index
  // add up across reloads, so the number covers the old and new runs together.
  std::size_t Byes(std::uint64_t index) {
    const std::vector<std::string> calls = doubles_[index].CallsTo("showMessage");
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "showMessage(\"bye\")"));
  }
  /// Loads "a" and "b", both running, with reloading on.
  void LoadTwo() {
    // The order fixes the indexes used throughout: "a" is 0 and "b" is 1.
    Load({Folder("a", Manifest("a"), {{"index.js", Reloadable("one")}}),
          Folder("b", Manifest("b"), {{"index.js", Reloadable("other")}})});
    ASSERT_TRUE(Runs(0));
    ASSERT_TRUE(Runs(1));
    host_.SetReloadOnChange(true);
  }
  fs::path PathOf(const std::string& relative) { return scratch_.path() / relative; }

  std::int64_t now_ = 5 * kSecond;
};

TEST_F(PluginReloadTest, AnEditReloadsThePluginOnceAtTheNextScan) {
  LoadTwo();
  EXPECT_FALSE(Scan());
  // "one" and "two" have the same length, so file count and size stay equal and only the newer
  // write time gives the edit away.
  Write(PathOf("a/index.js"), Reloadable("two"));
  EXPECT_TRUE(Scan());
  EXPECT_EQ(Byes(0), 1u);
  EXPECT_EQ(Byes(1), 0u);
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"two"});
  // The generation counts starts: 1 from loading, 2 from the reload. "b" stays at 1 because a
  // reload touches only the plugin whose folder changed.
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(Record(1).status.generation, 1u);
  EXPECT_EQ(host_.TakeNotices(), std::vector<std::string>{"Reloaded Plugin a"});
  // The new snapshot is the registration's: nothing changes, nothing reloads.
  EXPECT_FALSE(Scan());
  EXPECT_EQ(Byes(0), 1u);
}

TEST_F(PluginReloadTest, ScansRunOnlyWhileOnAndAtMostOnceASecond) {
  LoadTwo();
  host_.SetReloadOnChange(false);
  Write(PathOf("a/index.js"), Reloadable("two"));
  EXPECT_FALSE(Scan());
  EXPECT_EQ(Byes(0), 0u);

  // Turning reloading on takes no new baseline: the edit made while it was off still differs from
  // the registered snapshot, so the next scan finds it.
  host_.SetReloadOnChange(true);
  EXPECT_TRUE(Scan());
  Write(PathOf("a/index.js"), Reloadable("three"));
  // Scan() would step a whole second, so the clock is moved by hand: at half a second the edit
  // waits, at two halves it is picked up.
  now_ += kSecond / 2;
  EXPECT_FALSE(host_.ReloadChangedPlugins(taskHost_, {}));
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"two"});
  now_ += kSecond / 2;
  EXPECT_TRUE(host_.ReloadChangedPlugins(taskHost_, {}));
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"three"});
}

// Each case changes the folder of "a" after loading; whether a scan sees it.
TEST_F(PluginReloadTest, WhatCountsAsAChange) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"a file added", [](const fs::path& folder) { Write(folder / "extra.js", "x"); }, true},
      {"a file removed", [](const fs::path& folder) { fs::remove(folder / "lib.js"); }, true},
      {"an empty folder added", [](const fs::path& folder) { fs::create_directory(folder / "empty"); }, false},
      {"same count, size and time",
       [](const fs::path& folder) {
         // Putting the old time back leaves "y" with the same size and time as "x", which shows
         // that contents are not compared.
         const fs::file_time_type before = fs::last_write_time(folder / "lib.js");
         Write(folder / "lib.js", "y");
         fs::last_write_time(folder / "lib.js", before);
       },
       false},
      {"a newer time only",
       [](const fs::path& folder) {
         fs::last_write_time(folder / "lib.js", fs::last_write_time(folder / "lib.js") + std::chrono::seconds(5));
       },
       true},
  };
  for (std::size_t number = 0; number < cases.size(); ++number) {
    const Case& test = cases[number];
    // Every case loads one more plugin into the same host, so the case number is also the plugin's
    // index and the id must be unique.
    const std::string id = "p" + std::to_string(number);
    Load({Folder(id, Manifest(id), {{"index.js", Reloadable("c")}, {"lib.js", "x"}})});
    host_.SetReloadOnChange(true);
    // A quiet scan first, so that the next result can come only from the case's change.
    EXPECT_FALSE(Scan()) << test.name;
    test.change(PathOf(id));
    EXPECT_EQ(Scan(), test.seen) << test.name;
    // Read before the plugin is turned off below, since that runs its deactivation too and would
    // add a "bye".
    EXPECT_EQ(Byes(number), test.seen ? 1u : 0u) << test.name;
    (void)host_.TakeNotices();
    // The next case's plugin is scanned alone: this one is turned off.
    ASSERT_TRUE(host_.SetEnabled(taskHost_, id, false, {}).has_value());
  }
}

TEST_F(PluginReloadTest, FailedReloadsSayWhyAndWaitForTheNextChange) {
  LoadTwo();
  Write(PathOf("a/plugin.json"), "{");
  // True means that a change was acted on, not that the plugin runs again: the old run is already
  // stopped when the manifest is refused.
  EXPECT_TRUE(Scan());
  EXPECT_FALSE(Runs(0));
  std::vector<std::string> notices = host_.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_TRUE(Record(0).status.error.has_value());
  EXPECT_EQ(notices[0], "Plugin a did not reload: " + *Record(0).status.error);
  // The failed attempt keeps the snapshot of the broken folder, so it is not tried again on every
  // scan.
  EXPECT_FALSE(Scan());

  // A plugin whose start had failed is registered and started again; no deactivation runs.
  Write(PathOf("a/plugin.json"), Manifest("a"));
  EXPECT_TRUE(Scan());
  EXPECT_TRUE(Runs(0));
  // Still the one "bye" from the stop before the failed reload.
  EXPECT_EQ(Byes(0), 1u);
  EXPECT_EQ(host_.TakeNotices(), std::vector<std::string>{"Reloaded Plugin a"});

  Write(PathOf("b/plugin.json"), Manifest("renamed"));
  EXPECT_TRUE(Scan());
  EXPECT_FALSE(Runs(1));
  EXPECT_EQ(host_.TakeNotices(), std::vector<std::string>{"Plugin b did not reload: The plugin's id changed to "
                                                          "'renamed'; restart Plenora to load it"});
}

TEST_F(PluginReloadTest, BuiltInAndTurnedOffPluginsAreNotReloaded) {
  const fs::path builtIn = WriteFolder("builtin", {{"x.txt", "1"}});
  // Handing over the files in memory is what makes this plugin built in; the folder on disk is
  // changed only to show that it is not watched.
  Load({{builtIn, Manifest("builtin"), Files{{"index.js", Reloadable("c")}}},
        Folder("off", Manifest("off"), {{"index.js", Reloadable("c")}})});
  ASSERT_TRUE(host_.SetEnabled(taskHost_, "off", false, {}).has_value());
  host_.SetReloadOnChange(true);
  Write(builtIn / "x.txt", "changed");
  Write(PathOf("off/index.js"), Reloadable("d"));
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 1u);
  EXPECT_FALSE(Runs(1));
  EXPECT_TRUE(host_.TakeNotices().empty());
}

TEST_F(PluginReloadTest, ARefusedDeactivationPutsTheReloadOff) {
  LoadTwo();
  Write(PathOf("a/index.js"), Reloadable("two"));
  taskHost_.refusal = document::DocumentError{document::DocumentErrorCode::kFailed, "The document is busy"};
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"one"});
  taskHost_.refusal.reset();
  // The refused attempt must leave the old snapshot in place; otherwise this scan would find no
  // difference and the edit would be lost.
  EXPECT_TRUE(Scan());
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"two"});
  EXPECT_EQ(Byes(0), 1u);
}

// Files beyond the first 4096 in walk order are not looked at.
TEST_F(PluginReloadTest, FilesBeyondTheBoundAreNotSeen) {
  Files files{{"index.js", Reloadable("c")}};
  for (int number = 0; number < 4200; ++number) files["many/f" + std::to_string(number)] = "x";
  Load({Folder("big", Manifest("big"), files)});
  host_.SetReloadOnChange(true);
  EXPECT_EQ(Record(0).snapshot.fileCount, scripting::kSnapshotMostFiles);
  std::vector<fs::path> regular;
  // Directory order is unspecified, so the test walks the folder itself to learn which files fall
  // on either side of the bound. Overwriting a file adds no entry.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(PathOf("big"))) {
    if (entry.is_regular_file()) regular.push_back(entry.path());
  }
  ASSERT_GT(regular.size(), scripting::kSnapshotMostFiles);
  // With a bound of 4096, index 4096 is the first file left out and index 4095, used below, the
  // last one looked at.
  Write(regular[scripting::kSnapshotMostFiles], "longer text");
  EXPECT_FALSE(Scan());
  Write(regular[scripting::kSnapshotMostFiles - 1], "longer text");
  EXPECT_TRUE(Scan());
}

// Every entry visited counts towards the walk's bound, whatever its kind: here links to the
// folder itself, which the walk does not enter.
TEST_F(PluginReloadTest, EntriesOfAnyKindCountTowardsTheWalksBound) {
  const fs::path folder = WriteFolder("deep", {{"plugin.json", Manifest("deep")}, {"index.js", Reloadable("c")}});
  for (int number = 0; number < 67000; ++number) fs::create_directory_symlink(".", folder / ("d" + std::to_string(number)));
  for (int number = 0; number < 1000; ++number) Write(folder / ("f" + std::to_string(number)), "x");
  std::uint64_t visited = 0;
  std::uint64_t filesWithin = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // The count goes up before the test, so the entry that exactly reaches the bound is still
    // examined.
    if (++visited > scripting::kSnapshotMostEntries) break;
    if (entry.is_regular_file()) ++filesWithin;
  }
  const scripting::FolderSnapshot snapshot = scripting::TakeFolderSnapshot(folder);
  EXPECT_EQ(snapshot.fileCount, filesWithin);
  // The folder holds 1002 regular files: 1000 written in the loop plus plugin.json and index.js.
  // Fewer in the snapshot proves that the links used up part of the walk.
  EXPECT_LT(snapshot.fileCount, 1002u);
  // Cut off there, it still compares equal while nothing changes.
  Load({{folder, Manifest("deep"), std::nullopt}});
  host_.SetReloadOnChange(true);
  EXPECT_EQ(Record(0).snapshot, snapshot);
  EXPECT_FALSE(Scan());
  EXPECT_EQ(Byes(0), 0u);
}

// The flag is saved only when it changes.
TEST(PluginReloadFlagTest, SetReloadOnChangeWritesTheStateFileOnlyOnAChange) {
  testing_support::ScratchFolder scratch{"plenora_reload_flag_test"};
  const fs::path statePath = scratch.path() / "extensions.json";
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  scripting::PluginHost host(&runtime, {}, statePath, scratch.path());
  host.SetReloadOnChange(false);
  EXPECT_FALSE(fs::exists(statePath));
  host.SetReloadOnChange(true);
  EXPECT_TRUE(host.ReloadOnChange());
  std::vector<std::string> notices;
  EXPECT_TRUE(scripting::ReadExtensionsState(statePath, notices).reloadOnChange);
  // With the file gone, a needless save would show: setting the same value again must not bring it
  // back.
  fs::remove(statePath);
  host.SetReloadOnChange(true);
  EXPECT_FALSE(fs::exists(statePath));
  host.SetReloadOnChange(false);
  EXPECT_FALSE(scripting::ReadExtensionsState(statePath, notices).reloadOnChange);
  EXPECT_TRUE(fs::exists(statePath));
}

}  // namespace
}  // namespace scripting_testing
