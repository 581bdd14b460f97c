// Plugin start, stop and the job runner: clamped options, restarts after a time-out or a cancel
// and what survives them, the time charged to the frame, and the two module readers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "scripting/src/host/ModuleReaders.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;
using scripting::DocumentAccess;

constexpr const char* kRestarted = "\nThe plugin was restarted, so its earlier state is gone";

TEST(PluginRunOptionsTest, MemoryLimitsAreClampedAndTheRestMoved) {
  struct Row {
    std::uint64_t given;
    std::uint64_t used;
  };
  for (const Row row : {Row{0, 268435456}, Row{268435456, 268435456}, Row{268435457, 268435456}, Row{1, 1},
                        Row{~std::uint64_t{0}, 268435456}}) {
    SCOPED_TRACE(row.given);
    scripting::RunOptions source;
    source.memoryLimit = row.given;
    source.timeLimit = std::chrono::milliseconds(1234);
    source.cancel = [] { return true; };
    scripting::RunOptions destination;
    scripting::ClampPluginRunOptions(destination, std::move(source));
    EXPECT_EQ(destination.memoryLimit, row.used);
    EXPECT_EQ(destination.timeLimit, std::chrono::milliseconds(1234));
    ASSERT_TRUE(destination.cancel);
    EXPECT_TRUE(destination.cancel());
  }
}

TEST(PluginFileKeyTest, KeysAreNormalWithForwardSlashes) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"index.js", "index.js"},
      {"lib\\main.js", "lib/main.js"},
      {"./a//b/../c.js", "a/c.js"},
      {"a\\.\\b.js", "a/b.js"},
      {"../x.js", "../x.js"},
      {"C:\\p\\x.js", "C:/p/x.js"},
      {"/abs/./y.js", "/abs/y.js"},
      {"sub/", "sub/"},
      {"", ""},
  };
  for (const auto& [path, key] : rows) EXPECT_EQ(scripting::PluginFileKey(path), key) << path;
}

TEST(PluginModuleReaderTest, SnapshotReadsOnlyFilesInsideTheFolder) {
  const std::map<std::string, std::string> files = {
      {"a.js", "A"}, {"lib/b.js", "B"}, {"../x.js", "X"}, {"demox/a.js", "D"}};
  const fs::path folder = "/plugins/demo";
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"/plugins/demo/a.js", "A"},
      {"/plugins/demo/lib/./b.js", "B"},
      {"/plugins/demo/lib/../a.js", "A"},
      {"/plugins/demo\\lib\\b.js", "B"},
      {"/plugins/x.js", std::nullopt},
      {"/plugins/demo/../x.js", std::nullopt},
      {"/plugins/demox/a.js", std::nullopt},
      {"/plugins/demo", std::nullopt},
      {"/plugins/demo/missing.js", std::nullopt},
      {"plugins/demo/a.js", std::nullopt},
  };
  for (const auto& [path, text] : rows) EXPECT_EQ(scripting::ReadFromFiles(files, folder, path), text) << path;
  EXPECT_EQ(scripting::ReadFromFiles(files, "/plugins/demo/", "/plugins/demo/a.js"), "A");
}

TEST(PluginModuleReaderTest, FolderReadsOnlyRegularFilesInsideAfterLinks) {
  const testing_support::ScratchFolder scratch("plenora_module_reader_test");
  const fs::path root = scratch.path();
  fs::create_directories(root / "plugin/sub");
  fs::create_directories(root / "outside");
  std::ofstream(root / "plugin/a.js") << "A";
  std::ofstream(root / "plugin/sub/b.js") << "B";
  std::ofstream(root / "outside/x.js") << "X";
  fs::create_symlink(root / "outside/x.js", root / "plugin/link.js");
  fs::create_symlink(root / "outside", root / "plugin/linked");
  fs::create_symlink(root / "plugin/a.js", root / "plugin/inner.js");
  fs::create_symlink(root / "plugin", root / "via");
  ASSERT_EQ(mkfifo((root / "plugin/pipe.js").c_str(), 0600), 0);
  // Sparse: as large as plugin files may not be, without taking the disk space.
  std::ofstream(root / "plugin/huge.js") << "";
  fs::resize_file(root / "plugin/huge.js", 268435456);
  const std::vector<std::pair<fs::path, std::optional<std::string>>> rows = {
      {root / "plugin/a.js", "A"},
      {root / "plugin/sub/b.js", "B"},
      {root / "plugin/inner.js", "A"},
      {root / "via/a.js", "A"},
      {root / "plugin/link.js", std::nullopt},
      {root / "plugin/linked/x.js", std::nullopt},
      {root / "outside/x.js", std::nullopt},
      {root / "plugin/pipe.js", std::nullopt},
      {root / "plugin/huge.js", std::nullopt},
      {root / "plugin/sub", std::nullopt},
      {root / "plugin/missing.js", std::nullopt},
  };
  for (const auto& [path, text] : rows) EXPECT_EQ(scripting::ReadInsideFolder(root / "plugin", path), text) << path;
  EXPECT_EQ(scripting::ReadInsideFolder(root / "via", root / "plugin/a.js"), "A");
}

class PluginJobTest : public PluginHostTest {
 protected:
  /// Loads one plugin on disk whose activation registers "loop" (runs for ever) and "fine".
  void LoadLooping(const std::string& extra = "") {
    Load({Folder(
        "looping", Manifest("looping"),
        {{"index.js", extra + "export function activate(context) {\n  globalThis.pluginContext = context;\n"
                              "  context.registerCommand({ id: 'loop', title: 'Loop', run() { for (;;) {} } });\n"
                              "  context.registerCommand({ id: 'fine', title: 'Fine', run() {} });\n}\n"}})});
    ASSERT_TRUE(Runs(0)) << Record(0).status.error.value_or("");
  }
  /// A job that registers one more command through the kept context.
  scripting::Job RegisterLate() {
    return Script(0, "globalThis.pluginContext.registerCommand({ id: 'late', title: 'Late', run() {} });");
  }
};

// A time-out or a cancel restarts the plugin: the error says so, the generation grows, what the
// old run registered is gone and the stop flags are as the failed run left them.
TEST_F(PluginJobTest, ATimeOutOrCancelRestartsThePlugin) {
  struct Row {
    const char* name;
    std::uint32_t kind;
    std::string message;
  };
  for (const Row& row : {Row{"time limit", 5, "Script stopped: it ran longer than its 0.2 s time limit"},
                         Row{"cancel", 6, "Script canceled"}}) {
    SCOPED_TRACE(row.name);
    Impl().plugins.clear();
    LoadLooping();
    ASSERT_TRUE(RunJob(0, RegisterLate()));
    EXPECT_EQ(CommandIds(0), (std::vector<std::string>{"loop", "fine", "late"}));
    Record(0).timersOff = true;
    Record(0).stoppedSurfaces = {"panel"};
    const std::uint64_t generation = Record(0).status.generation;

    bool cancelOnce = row.kind == 6;
    scripting::RunOptions options = Limited(row.kind == 5 ? 200 : 60000);
    options.cancel = [&cancelOnce] { return std::exchange(cancelOnce, false); };
    std::expected<void, scripting::ScriptError> ran = RunJob(0, Command(0, "loop"), options);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, row.kind);
    EXPECT_EQ(ran.error().message, row.message + kRestarted);
    EXPECT_EQ(Record(0).status.generation, generation + 1);
    EXPECT_EQ(CommandIds(0), (std::vector<std::string>{"loop", "fine"}));
    EXPECT_TRUE(Record(0).timersOff);
    EXPECT_FALSE(Record(0).viewportOff);
    EXPECT_EQ(Record(0).stoppedSurfaces, std::set<std::string>{"panel"});
    EXPECT_FALSE(Record(0).status.error);
    // The new run is whole: its context is this start's, and its commands run.
    EXPECT_EQ(Record(0).instance.context.generation, generation + 1);
    EXPECT_EQ(Record(0).instance.context.record, &Record(0));
    EXPECT_TRUE(RunJob(0, Command(0, "fine")));
  }
}

// Runs that fail otherwise, or that the document refuses, leave the plugin running as it was.
TEST_F(PluginJobTest, OtherFailuresLeaveThePluginRunning) {
  LoadLooping();
  ASSERT_TRUE(RunJob(0, RegisterLate()));
  const scripting::Engine* engine = Record(0).instance.engine.get();
  std::expected<void, scripting::ScriptError> thrown = RunJob(0, Script(0, "throw new Error('no');"));
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, 4u);
  EXPECT_EQ(FirstLine(thrown.error().message), "Error: no");
  EXPECT_EQ(thrown.error().message.find("restart"), std::string::npos);

  scripting::RunOptions small;
  small.memoryLimit = 8 * 1024 * 1024;
  std::expected<void, scripting::ScriptError> exhausted =
      RunJob(0, Script(0, "const a = []; for (;;) a.push(new Array(100000).fill(1));"), small);
  ASSERT_FALSE(exhausted);
  EXPECT_TRUE(exhausted.error().message.starts_with("InternalError: out of memory")) << exhausted.error().message;

  taskHost_.refusal = document::DocumentError{document::DocumentErrorCode::kFailed, "The document is busy"};
  std::expected<void, scripting::ScriptError> refused = RunJob(0, Command(0, "loop"), Limited(100));
  taskHost_.refusal.reset();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, 3u);
  EXPECT_EQ(refused.error().message, "The document is busy");

  EXPECT_EQ(Record(0).instance.engine.get(), engine);
  EXPECT_EQ(Record(0).status.generation, 1u);
  EXPECT_EQ(CommandIds(0), (std::vector<std::string>{"loop", "fine", "late"}));
}

// The restart asks for the background task after a read-task run, else for the failed run's.
TEST_F(PluginJobTest, ARestartAfterAReadRunUsesTheBackgroundTask) {
  LoadLooping();
  const std::vector<std::pair<DocumentAccess, std::string>> rows = {
      {DocumentAccess::ReadTask, "RunBackgroundTask"},
      {DocumentAccess::RunTask, "RunTask"},
      {DocumentAccess::RunQuietTask, "RunQuietTask"},
      {DocumentAccess::RunBackgroundTask, "RunBackgroundTask"},
  };
  for (const auto& [access, entry] : rows) {
    SCOPED_TRACE(entry);
    taskHost_.lastEntry.clear();
    std::expected<void, scripting::ScriptError> ran = RunJob(0, Script(0, "for (;;) {}"), Limited(250), access);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 5u);
    EXPECT_EQ(taskHost_.lastEntry, entry);
    EXPECT_TRUE(Runs(0));
  }
}

// A restart whose activation throws stops the plugin and says why, in the status and the error.
TEST_F(PluginJobTest, ARestartThatFailsStopsThePlugin) {
  Write(scratch_.path() / "looping/refuse.js", "export const refuse = false;\n");
  LoadLooping("import { refuse } from './refuse.js';\nif (refuse) throw new Error('will not start');\n");
  Write(scratch_.path() / "looping/refuse.js", "export const refuse = true;\n");
  const std::uint64_t generation = Record(0).status.generation;
  std::expected<void, scripting::ScriptError> ran = RunJob(0, Command(0, "loop"), Limited(150));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 5u);
  ASSERT_TRUE(Record(0).status.error);
  EXPECT_EQ(FirstLine(*Record(0).status.error), "Error: will not start");
  EXPECT_EQ(ran.error().message,
            "Script stopped: it ran longer than its 0.15 s time limit\n"
            "The plugin could not restart: " +
                *Record(0).status.error);
  EXPECT_FALSE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, generation + 1);
  EXPECT_TRUE(Record(0).status.commands.empty());
}

// Each run's wall time goes to the frame budget, the restart inside it included.
TEST_F(PluginJobTest, RunsAreChargedToTheFrameWithTheirRestart) {
  LoadLooping();
  std::int64_t now = 1000;
  Impl().steadyNow = [&now] { return now; };
  Impl().frameBudget.spent = 5;
  const auto advancing = [&](std::int64_t by, const scripting::Job& inner) -> scripting::Job {
    return [&now, by, inner](scripting::Lease& lease, const scripting::RunOptions& options) {
      now += by;
      return inner(lease, options);
    };
  };
  ASSERT_TRUE(RunJob(0, advancing(30, Command(0, "fine"))));
  EXPECT_EQ(Impl().frameBudget.spent, 35);

  // The restart hands the new engine its plugin index: let that take time too.
  auto index = Impl().nativeIndex;
  Impl().nativeIndex = [&now, index](std::uint64_t plugin) {
    now += 400;
    return index(plugin);
  };
  ASSERT_FALSE(RunJob(0, advancing(70, Command(0, "loop")), Limited(250)));
  EXPECT_EQ(Impl().frameBudget.spent, 35 + 70 + 400);

  // A plain start is not charged.
  EXPECT_FALSE(Start(0));
  EXPECT_EQ(Impl().frameBudget.spent, 35 + 70 + 400);
}

// A plain start clears the stop flags; a stop forgets what the run registered but keeps the
// generation, the error and the user's choice.
TEST_F(PluginJobTest, StartsClearStopFlagsAndStopsKeepTheRecord) {
  LoadLooping();
  Record(0).timersOff = true;
  Record(0).viewportOff = true;
  Record(0).stoppedSurfaces = {"a", "b"};
  EXPECT_FALSE(Start(0));
  EXPECT_FALSE(Record(0).timersOff);
  EXPECT_FALSE(Record(0).viewportOff);
  EXPECT_TRUE(Record(0).stoppedSurfaces.empty());
  EXPECT_EQ(Record(0).status.generation, 2u);

  Record(0).status.error = "kept";
  Record(0).status.enabled = false;
  Record(0).timersOff = true;
  scripting::PluginHostTesting::StopPlugin(host_, 0);
  EXPECT_FALSE(Runs(0));
  EXPECT_TRUE(Record(0).status.commands.empty());
  EXPECT_EQ(Record(0).instance.context.record, nullptr);
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(Record(0).status.error, "kept");
  EXPECT_FALSE(Record(0).status.enabled);
  EXPECT_TRUE(Record(0).timersOff);
  EXPECT_EQ(Record(0).entrySource.empty(), false);
}

// The native context of a run points at its own record and the host.
TEST_F(PluginJobTest, TheNativeContextNamesTheRunsRecordAndHost) {
  Impl().dataFolder = scratch_.path() / "plugin-data";
  LoadLooping();
  Load({{scratch_.path() / "builtin", Manifest("builtin"), PluginHostTest::Files{{"index.js", Activating("c")}}}});
  const scripting::PluginNativeContext& disk = Record(0).instance.context;
  EXPECT_EQ(disk.record, &Record(0));
  EXPECT_EQ(disk.folder, scratch_.path() / "looping");
  EXPECT_EQ(disk.commands, &Record(0).status.commands);
  EXPECT_EQ(disk.notices, &Impl().notices);
  EXPECT_EQ(disk.settings, &Record(0).settings);
  ASSERT_TRUE(disk.saveState);
  disk.saveState();  // without a data folder nothing is written, and a failure is ignored anyway
  EXPECT_EQ(disk.permissions, &Record(0).status.permissions);
  EXPECT_EQ(disk.dataFolder, scratch_.path() / "plugin-data/looping");
  EXPECT_EQ(disk.files, nullptr);
  EXPECT_EQ(disk.uiLanguage, &Impl().uiLanguage);
  EXPECT_EQ(disk.numberFormat, &Impl().numberFormat);
  const scripting::PluginNativeContext& builtIn = Record(1).instance.context;
  EXPECT_TRUE(builtIn.folder.empty());
  EXPECT_EQ(builtIn.files, &Record(1).files);
  EXPECT_EQ(builtIn.dataFolder, scratch_.path() / "plugin-data/builtin");
}

}  // namespace
}  // namespace scripting_testing
