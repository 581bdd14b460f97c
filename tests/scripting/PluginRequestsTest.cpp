// What the user asks of a plugin: running its commands, turning it on and off, and granting its
// permissions; each refusal's message, what runs, and what the host keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/support/Dump.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

using Outcome = std::expected<void, scripting::ScriptError>;

class PluginRequestsTest : public PluginHostTest {
 protected:
  /// "tools": runs; "broken": manifest refused; "fails": activation throws; "other": runs.
  void LoadFour() {
    Load({Folder("tools", Manifest("tools"),
                 {{"index.js",
                   "export function activate(context) {\n  globalThis.pluginContext = context;\n"
                   "  context.registerCommand({ id: 'say', title: 'Say', run() { context.showMessage('said'); },\n"
                   "                            isEnabled() { if (globalThis.slow) for (;;) {} return false; } });\n"
                   "  context.registerCommand({ id: 'loop', title: 'Loop', run() { for (;;) {} } });\n}\n"
                   "export function deactivate() { globalThis.pluginContext.showMessage('bye');\n"
                   "  if (globalThis.refuse) throw new Error('stays'); }\n"}}),
          Folder("broken", "{"),
          Folder("fails", Manifest("fails"), {{"index.js", "export function activate() { throw new Error('no'); }\n"}}),
          Folder("other", Manifest("other"), {{"index.js", Activating("c")}})});
    ASSERT_TRUE(Runs(0));
  }
  Outcome RunCommand(const std::string& plugin, const std::string& command, const scripting::RunOptions& options = {}) {
    return host_.RunCommand(taskHost_, plugin, command, options);
  }
  Outcome SetEnabled(const std::string& plugin, bool enabled) {
    return host_.SetEnabled(taskHost_, plugin, enabled, {});
  }
  Outcome Grant(const std::string& plugin, bool granted, const scripting::RunOptions& options = {}) {
    return host_.SetPermissionsGranted(taskHost_, plugin, granted, options);
  }
  static std::string MessageOf(const Outcome& outcome) {
    if (outcome) return "";
    return std::to_string(outcome.error().kind) + ": " + FirstLine(outcome.error().message);
  }
  /// The model's state without the records aborted operations leave behind as tombstones.
  std::string LiveDump() {
    const std::string full = model::testing::Dump(*taskHost_.Model().State());
    std::string live;
    for (std::size_t start = 0; start < full.size();) {
      const std::size_t end = std::min(full.find('\n', start), full.size());
      const std::string_view line(full.data() + start, end - start);
      if (!line.ends_with(": deleted") && !line.starts_with("entities ")) live.append(line).append("\n");
      start = end + 1;
    }
    return live;
  }
  std::size_t Messages(std::uint64_t index, const std::string& text) {
    const std::vector<std::string> calls = doubles_[index].CallsTo("showMessage");
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "showMessage(\"" + text + "\")"));
  }
};

TEST_F(PluginRequestsTest, CommandsRefuseWithTheirMessage) {
  LoadFour();
  ASSERT_TRUE(SetEnabled("other", false));
  const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
      {"absent", "say", "4: No plugin 'absent' is installed"},
      {"other", "c", "4: The plugin 'Plugin other' is turned off"},
      {"fails", "say", "4: The plugin 'Plugin fails' did not load"},
      {"broken", "say", "4: The plugin 'broken' did not load"},
      {"tools", "missing", "4: The plugin 'Plugin tools' has no command 'missing'"},
      {"tools", "Say", "4: The plugin 'Plugin tools' has no command 'Say'"},
  };
  for (const auto& [plugin, command, message] : rows) {
    EXPECT_EQ(MessageOf(RunCommand(plugin, command)), message) << plugin << " " << command;
  }
  EXPECT_EQ(Messages(0, "said"), 0u);
  // A command whose enabled state is false still runs when asked for.
  EXPECT_TRUE(RunCommand("tools", "say"));
  EXPECT_EQ(Messages(0, "said"), 1u);
}

// Jobs of each caller time out: the plugin restarts and each caller's next request works on the
// new run (under ASan, any reference kept across the restart would be caught here).
TEST_F(PluginRequestsTest, JobsThatTimeOutRestartThePluginForEachCaller) {
  LoadFour();
  const Outcome looped = RunCommand("tools", "loop", Limited(250));
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().kind, 5u);
  EXPECT_EQ(looped.error().message,
            "Script stopped: it ran longer than its 0.25 s time limit\nThe plugin was restarted, so its earlier "
            "state is gone");
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_TRUE(RunCommand("tools", "say"));

  ASSERT_TRUE(RunJob(0, Script(0, "globalThis.slow = true;")));
  const Outcome notified = Grant("tools", true, Limited(250));
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().kind, 5u);
  EXPECT_TRUE(notified.error().message.ends_with("\nThe plugin was restarted, so its earlier state is gone"));
  EXPECT_EQ(Record(0).status.generation, 3u);
  EXPECT_TRUE(Impl().granted.contains("tools"));
  EXPECT_TRUE(Grant("tools", false));
  EXPECT_TRUE(RunCommand("tools", "say"));
  EXPECT_EQ(Messages(0, "said"), 2u);
}

TEST_F(PluginRequestsTest, TurningOffDeactivatesAndStops) {
  LoadFour();
  EXPECT_EQ(MessageOf(SetEnabled("absent", false)), "4: No plugin 'absent' is installed");
  EXPECT_TRUE(SetEnabled("tools", true));
  EXPECT_TRUE(Impl().disabled.empty());
  EXPECT_EQ(Record(0).status.generation, 1u);

  EXPECT_TRUE(SetEnabled("tools", false));
  EXPECT_EQ(Messages(0, "bye"), 1u);
  EXPECT_FALSE(Runs(0));
  EXPECT_FALSE(Record(0).status.enabled);
  EXPECT_TRUE(Record(0).status.commands.empty());
  EXPECT_EQ(Impl().disabled, std::set<std::string>{"tools"});
  EXPECT_TRUE(SetEnabled("tools", false));
  EXPECT_EQ(Messages(0, "bye"), 1u);

  // On again: a new run; a deactivation that throws is reported, and the plugin is off anyway.
  EXPECT_TRUE(SetEnabled("tools", true));
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 2u);
  ASSERT_TRUE(RunJob(0, Script(0, "globalThis.refuse = true;")));
  EXPECT_EQ(MessageOf(SetEnabled("tools", false)), "4: Error: stays");
  EXPECT_FALSE(Runs(0));
  EXPECT_FALSE(Record(0).status.enabled);
  EXPECT_TRUE(Impl().disabled.contains("tools"));
}

TEST_F(PluginRequestsTest, TurningOnStartsOnlyWhatRegistered) {
  LoadFour();
  // Off clears a failed start's message but keeps a refused manifest's.
  EXPECT_TRUE(SetEnabled("fails", false));
  EXPECT_FALSE(Record(2).status.error);
  EXPECT_TRUE(SetEnabled("broken", false));
  EXPECT_EQ(Record(1).status.error, "plugin.json is not a JSON object");

  EXPECT_EQ(MessageOf(SetEnabled("fails", true)), "4: Error: no");
  EXPECT_EQ(FirstLine(Record(2).status.error.value_or("")), "Error: no");
  EXPECT_EQ(Record(2).status.generation, 2u);
  EXPECT_EQ(MessageOf(SetEnabled("broken", true)), "4: plugin.json is not a JSON object");
  EXPECT_EQ(Record(1).status.generation, 0u);
  EXPECT_TRUE(Record(1).status.enabled);
}

TEST_F(PluginRequestsTest, GrantsAreTheWholeDeclarationAndStartWhatWaited) {
  const std::string declares = R"(,"permissions":{"files.dialog":true,"network":["a.example"]})";
  Load({{scratch_.path() / "builtin", Manifest("builtin", declares), Files{{"index.js", Activating("c")}}},
        Folder("asks", Manifest("asks", declares), {{"index.js", Activating("c")}})});
  const scripting::PluginPermissions declared{true, false, {"a.example"}};
  EXPECT_EQ(MessageOf(Grant("absent", true)), "4: No plugin 'absent' is installed");
  EXPECT_TRUE(Grant("builtin", false));
  EXPECT_EQ(Record(0).status.permissions, declared);
  EXPECT_TRUE(Impl().granted.empty());

  // A running plugin without stateful commands is granted without running plugin code.
  const int starts = starts_;
  const std::size_t calls = doubles_[1].calls.size();
  EXPECT_TRUE(Grant("asks", true));
  EXPECT_TRUE(Grant("asks", true));
  EXPECT_EQ(Impl().granted.size(), 1u);
  EXPECT_EQ(Impl().granted.at("asks"), declared);
  EXPECT_EQ(Record(1).status.permissions, declared);
  EXPECT_EQ(starts_, starts);
  EXPECT_EQ(doubles_[1].calls.size(), calls);

  // A changed declaration is what the next grant stores; revoking leaves nothing.
  ASSERT_TRUE(scripting::PluginHostTesting::AddPlugin(
      host_, 1, Folder("asks", Manifest("asks", R"(,"permissions":{"files.pluginData":true})"))));
  EXPECT_TRUE(Grant("asks", true));
  EXPECT_EQ(Impl().granted.at("asks"), (scripting::PluginPermissions{false, true, {}}));
  EXPECT_TRUE(Grant("asks", false));
  EXPECT_FALSE(Impl().granted.contains("asks"));
  EXPECT_EQ(Record(1).status.permissions, scripting::PluginPermissions{});

  // An enabled plugin that does not run starts when granted.
  scripting::PluginHostTesting::StopPlugin(host_, 1);
  EXPECT_TRUE(Grant("asks", true));
  EXPECT_TRUE(Runs(1));
  EXPECT_EQ(Record(1).status.generation, 2u);
}

// A command stopped by its time limit inside a model operation leaves the model and its undo
// steps as they were, and the restarted plugin edits again.
TEST_F(PluginRequestsTest, ACommandStoppedInsideAnOperationLeavesTheModelAsItWas) {
  Load({Folder("edits", Manifest("edits"),
               {{"index.js",
                 "const m = () => plenora.activeModel;\n"
                 "export function activate(context) {\n"
                 "  context.registerCommand({ id: 'add', title: 'Add', run() {\n"
                 "    m().operation('Add line', () => { m().entities.addEdges([[0, 0, 0], [1, 0, 0]]); }); } });\n"
                 "  context.registerCommand({ id: 'up', title: 'Up', run() {\n"
                 "    m().operation('Add upright', () => { m().entities.addEdges([[0, 0, 0], [0, 0, 1]]); }); } });\n"
                 "  context.registerCommand({ id: 'stuck', title: 'Stuck', run() {\n"
                 "    m().operation('Stuck', () => { m().entities.addEdges([[0, 0, 0], [0, 1, 0]]); for (;;) {} });\n"
                 "  } });\n}\n"}})});
  ASSERT_TRUE(RunCommand("edits", "add"));
  const model::Model& model = taskHost_.Model();
  const std::string before = LiveDump();
  const std::uint64_t steps = model.GetUndoCount();
  EXPECT_EQ(model.GetUndoName(), "Add line");

  const Outcome stuck = RunCommand("edits", "stuck", Limited(250));
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().kind, 5u);
  EXPECT_TRUE(stuck.error().message.ends_with("\nThe plugin was restarted, so its earlier state is gone"));
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(LiveDump(), before);
  EXPECT_EQ(model.GetUndoCount(), steps);
  EXPECT_EQ(model.GetUndoName(), "Add line");

  ASSERT_TRUE(RunCommand("edits", "up"));
  EXPECT_EQ(model.GetUndoCount(), steps + 1);
  EXPECT_EQ(model.GetUndoName(), "Add upright");
  EXPECT_NE(LiveDump(), before);
}

TEST(UnsavedChangeMessageTest, ARunErrorWinsOverAFailedSave) {
  const Outcome failed = std::unexpected(scripting::ScriptError{5, "stopped", std::nullopt});
  const std::expected<void, std::string> notSaved = std::unexpected(std::string("Could not write x"));
  const Outcome both = scripting::UnsavedChangeMessage(failed, notSaved, "Tools");
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().kind, 5u);
  EXPECT_EQ(both.error().message, "stopped");
  EXPECT_TRUE(scripting::UnsavedChangeMessage({}, {}, "Tools"));
  const Outcome unsaved = scripting::UnsavedChangeMessage({}, notSaved, "Tools");
  ASSERT_FALSE(unsaved);
  EXPECT_EQ(unsaved.error().kind, 4u);
  EXPECT_EQ(unsaved.error().message,
            "The change to Tools applies now, but couldn't be saved, so it won't last after a restart: Could not "
            "write x");
}

}  // namespace
}  // namespace scripting_testing

namespace scripting_testing {
namespace {

// The user's choices go to the state file at once and come back in the next host: a plugin
// turned off stays off and keeps its grant; a file that cannot be written says the change
// will not last, and the change applies all the same.
TEST_F(PluginRequestsTest, ChoicesLastInTheStateFile) {
  const std::filesystem::path state = scratch_.path() / "data" / "extensions.json";
  const std::vector<scripting::PluginFolder> folders = {
      Folder("quiet", Manifest("quiet", R"(,"permissions":{"files.dialog":true})"),
             {{"index.js", "export function activate() {}\n"}})};
  {
    scripting::PluginHost first{&runtime_, {}, state, {}};
    first.Load(taskHost_, folders, {});
    ASSERT_TRUE(first.SetPermissionsGranted(taskHost_, "quiet", true, {}));
    ASSERT_TRUE(first.SetEnabled(taskHost_, "quiet", false, {}));
  }
  scripting::PluginHost second{&runtime_, {}, state, {}};
  second.Load(taskHost_, folders, {});
  const scripting::PluginRecord& record = *scripting::PluginHostTesting::Impl(second).plugins.at(0);
  EXPECT_FALSE(record.status.enabled);
  EXPECT_EQ(record.instance.engine, nullptr);
  EXPECT_TRUE(record.status.permissions.filesDialog);

  // The state file's folder is a plain file: nothing can be saved there.
  const std::filesystem::path blocked = scratch_.path() / "blocked";
  Write(blocked, "not a folder");
  scripting::PluginHost third{&runtime_, {}, blocked / "extensions.json", {}};
  third.Load(taskHost_, folders, {});
  ASSERT_TRUE(scripting::PluginHostTesting::Impl(third).plugins.at(0)->instance.engine);
  const Outcome off = third.SetEnabled(taskHost_, "quiet", false, {});
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().kind, 4u);
  EXPECT_TRUE(off.error().message.starts_with(
      "The change to Plugin quiet applies now, but couldn't be saved, so it won't last after a restart: "))
      << off.error().message;
  EXPECT_EQ(scripting::PluginHostTesting::Impl(third).plugins.at(0)->instance.engine, nullptr);
}

}  // namespace
}  // namespace scripting_testing
