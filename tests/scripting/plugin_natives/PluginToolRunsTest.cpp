// Plugin tools run by the host frame by frame against a document session: the tool a plugin
// asks to select and who may ask, tool events delivered through RunTools with the states in
// input order, the state's size limit, and failed, timed-out or malformed tools that leave the
// others running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "plugincontract/PluginToolEvents.h"

namespace {

using plugincontract::PluginToolEvent;
using plugincontract::PluginToolEventKind;
using scripting_testing::HostRunTest;

// The text select() throws with inside a resize listener. The listener in PencilBody passes it to
// showMessage, and a test compares the whole string, so any rewording on the host side has to be
// repeated here.
constexpr const char* kReadOnly =
    "Listeners, isEnabled, isChecked and draw functions can't select tools; select one in a command, a tool's "
    "handler, or a draw when a widget reports a change";

/// A plugin with the tool "pencil" (its status counts the moves it saw and says how it was
/// drawn) and commands that select tools.
std::string PencilBody(const std::string& extra = "") {
  // `moves` is a top-level script variable, so it carries over from one RunTools call to the next
  // and returns to 0 when the plugin restarts. The x of a move picks the outcome: below 0 throws,
  // above 1000 loops forever, and both happen after the move is counted. draw() catches what
  // select() throws and writes it after the count, as in "2:reason"; a positive `pad` setting
  // replaces that status with so many x's. `extra` is appended last, in the same script.
  return "let moves = 0;\n"
         "const pencil = context.registerTool({ id: 'pencil', title: 'Pencil',\n"
         "  onMouseMove(event) { moves += 1; if (event.x < 0) throw new Error('no negative x');\n"
         "    if (event.x > 1000) for (;;) {} },\n"
         "  draw(view) { let why = 'drawn';\n"
         "    try { pencil.select(); } catch (error) { why = error.message; }\n"
         "    pencil.status = moves + ':' + why;\n"
         "    const pad = context.settings.get('pad', 0);\n"
         "    if (pad > 0) pencil.status = 'x'.repeat(pad); } });\n"
         "context.registerCommand({ id: 'plain', title: 'Plain', run() {} });\n"
         "context.registerCommand({ id: 'pick', title: 'Pick', run() { pencil.select(); } });\n"
         "context.registerCommand({ id: 'default', title: 'Default', run() { context.selectDefaultTool(); } });\n"
         "context.registerCommand({ id: 'twice', title: 'Twice', run() {\n"
         "  context.selectDefaultTool(); pencil.select(); } });\n"
         "context.registerCommand({ id: 'pickThenLoop', title: 'Loop', run() { pencil.select(); for (;;) {} } });\n"
         "context.onViewResized(() => { try { pencil.select(); context.showMessage('selected'); }\n"
         "  catch (error) { context.showMessage(error.message); } });\n" +
         extra;
}

class PluginToolRunsTest : public HostRunTest {
 protected:
  std::uint64_t ModelId() { return session_.GetModel().GetId(); }
  // The limit is far above the 200 and 300 that the tests of endless loops use, so a loop forced
  // through this helper would hold the test up; those tests pass their own limit.
  std::vector<scripting::ToolOutput> Run(const std::vector<scripting::ToolInput>& inputs) {
    return plugins_.RunTools(session_, inputs, Limited(60000));
  }
  // Makes one Move event for each x and leaves the event's other fields at their defaults. With no
  // xs the input has no events, yet the tool is still drawn, which is how tests read its status
  // without changing the count.
  static scripting::ToolInput Moves(const std::string& pluginId, std::vector<float> xs) {
    scripting::ToolInput input{pluginId, "pencil", {}};
    for (float x : xs) {
      PluginToolEvent event;
      event.kind = PluginToolEventKind::Move;
      event.x = x;
      input.events.push_back(event);
    }
    return input;
  }
  /// The status each output shows, with its plugin, in order.
  static std::vector<std::string> Shown(const std::vector<scripting::ToolOutput>& outputs) {
    std::vector<std::string> shown;
    for (const scripting::ToolOutput& output : outputs) {
      shown.push_back(output.pluginId + "/" + output.toolId + "=" + output.state.status);
    }
    return shown;
  }
};

TEST_F(PluginToolRunsTest, CommandsSelectTheirToolsAndTheLastRequestOfAFrameWins) {
  Load({Plugin("p", PencilBody())});
  ASSERT_FALSE(Record(0).status.error) << *Record(0).status.error;
  // The origin names the plugin, its generation and the model. A plugin that has not been
  // restarted is at generation 1.
  const scripting::PluginOrigin origin{"p", 1, ModelId()};
  struct Case {
    const char* command;
    std::optional<scripting::PluginToolRequest> taken;
  };
  // A request for the default tool has an empty tool id. "twice" asks for the default tool and
  // then for the pencil in one run, and the later request is the one left to take.
  const std::vector<Case> cases = {
      {"pick", scripting::PluginToolRequest{"pencil", origin}},
      {"default", scripting::PluginToolRequest{"", origin}},
      {"twice", scripting::PluginToolRequest{"pencil", origin}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.command);
    Frame();
    ASSERT_TRUE(plugins_.RunCommand(session_, "p", row.command, Limited(5000)).has_value());
    EXPECT_EQ(plugins_.TakeToolRequest(), row.taken);
    // Taking the request clears it, so a row can't pass on what an earlier row left behind.
    EXPECT_EQ(plugins_.TakeToolRequest(), std::nullopt) << "taken once";
  }
  // The resize listener shows a message whether or not select() throws, so silence here also means
  // that these frames did not run it.
  EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(PluginToolRunsTest, ReadOnlyRunsDrawsAndPlainCommandsCannotSelect) {
  Load({Plugin("p", PencilBody())});
  Frame();
  (void)TakeHeard();
  // A change listener runs read-only.
  Frame(kWidth + 10, kHeight);
  // The wider frame runs the listener. Its text comes through showMessage and has no "Plugin p: "
  // in front, unlike the notices the host writes about a failed tool.
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{kReadOnly});
  EXPECT_EQ(plugins_.TakeToolRequest(), std::nullopt);

  // A tool's draw runs in a frame that refuses selections; its handlers may select.
  const std::vector<scripting::ToolOutput> drawn = Run({Moves("p", {})});
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].state.status, "0:A tool's draw only describes its preview; select tools in its event handlers");
  EXPECT_EQ(plugins_.TakeToolRequest(), std::nullopt);

  // The same id as a command without the tool flag is no tool.
  for (scripting::PluginCommand& command : Record(0).status.commands) {
    // This changes the host's record alone. The script still holds its `pencil` object, so the
    // refusal below comes from looking the id up among these commands.
    if (command.id == "pencil") command.isTool = false;
  }
  // "pick" does not catch what select() throws, so the error ends the command and comes back as
  // RunCommand's result.
  const std::expected<void, scripting::ScriptError> refused = plugins_.RunCommand(session_, "p", "pick", Limited(5000));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("The plugin has no tool 'pencil'"), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(plugins_.TakeToolRequest(), std::nullopt);
}

TEST_F(PluginToolRunsTest, ARequestMadeJustBeforeARestartIsDropped) {
  Load({Plugin("p", PencilBody())});
  Frame();
  // The command asks for the pencil before it starts to loop, so a request already exists when the
  // limit stops the run.
  const std::expected<void, scripting::ScriptError> ran =
      plugins_.RunCommand(session_, "p", "pickThenLoop", Limited(200));
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().kind, 5u);
  EXPECT_EQ(Record(0).status.generation, 2u) << "restarted";
  // The dropped request came from generation 1, whose script is gone by now.
  EXPECT_EQ(plugins_.TakeToolRequest(), std::nullopt);
  // The restarted run selects again.
  ASSERT_TRUE(plugins_.RunCommand(session_, "p", "pick", Limited(5000)).has_value());
  // The tool id is the same as before, but the origin now carries generation 2, which tells this
  // request from one made before the restart.
  EXPECT_EQ(plugins_.TakeToolRequest(),
            (scripting::PluginToolRequest{"pencil", scripting::PluginOrigin{"p", 2, ModelId()}}));
}

TEST_F(PluginToolRunsTest, OutputsFollowTheInputsAndAFailedToolLeavesTheOthers) {
  Load({Plugin("a", PencilBody()), Plugin("b", PencilBody())});
  Frame();
  // Outputs keep the order of the inputs, not the order of loading, and a plugin named twice gives
  // two outputs. b counts 2 moves, a counts 1, "nobody" gives nothing, and the second b input has
  // no events, so it still shows 2.
  EXPECT_EQ(Shown(Run({Moves("b", {1, 2}), Moves("a", {3}), Moves("nobody", {1}), Moves("b", {})})),
            (std::vector<std::string>{
                "b/pencil=2:A tool's draw only describes its preview; select tools in its event handlers",
                "a/pencil=1:A tool's draw only describes its preview; select tools in its event handlers",
                "b/pencil=2:A tool's draw only describes its preview; select tools in its event handlers"}));
  EXPECT_TRUE(TakeHeard().empty()) << "an unknown plugin's events are dropped without a notice";

  // The negative x makes a's handler throw, so a gives no output. b had counted 2 moves and this
  // one makes 3.
  const std::vector<scripting::ToolOutput> outputs = Run({Moves("a", {-1}), Moves("b", {5})});
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].pluginId, "b");
  EXPECT_EQ(outputs[0].state.status.substr(0, 2), "3:");
  const std::vector<std::string> notices = TakeHeard();
  ASSERT_EQ(notices.size(), 1u);
  // rfind with position 0 matches at the start alone, so this checks that the notice begins with
  // the plugin's name.
  EXPECT_EQ(notices[0].rfind("Plugin a: ", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("no negative x"), std::string::npos) << notices[0];
}

TEST_F(PluginToolRunsTest, AToolThatTimesOutIsRestartedAndTheNextToolStillRuns) {
  Load({Plugin("a", PencilBody()), Plugin("b", PencilBody())});
  Frame();
  // An x of 5000 is over 1000, so a's handler loops until the limit ends it. b comes after it in
  // the input and must still get its turn.
  const std::vector<scripting::ToolOutput> outputs =
      plugins_.RunTools(session_, std::vector{Moves("a", {5000}), Moves("b", {1})}, Limited(300));
  EXPECT_EQ(Record(0).status.generation, 2u) << "a was restarted";
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].pluginId, "b");
  const std::vector<std::string> notices = TakeHeard();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("Plugin a: ", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("The plugin was restarted"), std::string::npos) << notices[0];
  // The restarted tool runs again from its first state.
  EXPECT_EQ(Shown(Run({Moves("a", {1})})).at(0).substr(0, 10), "a/pencil=1");
}

TEST_F(PluginToolRunsTest, AToolStateUpToTheLimitIsReadAndOneByteMoreIsANotice) {
  Load({Plugin("p", PencilBody())});
  Frame();
  // An empty state as the prelude writes it, 81 bytes long. Its length is what the status text is
  // added to, so a field added to the prelude's state must be added here too, or both rows miss
  // the limit.
  const std::string base = R"({"status":"","measurementLabel":"","measurement":"","reference":null,"shapes":[]})";
  struct Case {
    std::uint64_t bytes;
    bool read;
  };
  for (const Case row : {Case{scripting::kPluginDrawingBytes, true}, Case{scripting::kPluginDrawingBytes + 1, false}}) {
    SCOPED_TRACE(row.bytes);
    // Each x takes one byte in the JSON and needs no escaping, so this padding makes the whole
    // state exactly row.bytes long. The draw reads the setting at its next run, without reloading
    // the plugin.
    Record(0).settings.value["pad"] = row.bytes - base.size();
    const std::vector<scripting::ToolOutput> outputs = Run({Moves("p", {})});
    ASSERT_EQ(outputs.size(), row.read ? 1u : 0u);
    if (row.read) {
      EXPECT_EQ(outputs[0].state.status.size(), row.bytes - base.size());
      EXPECT_TRUE(TakeHeard().empty());
    } else {
      EXPECT_EQ(TakeHeard(), std::vector<std::string>{"Plugin p: its tool drew more than 8 MiB"});
    }
  }
}

// A tool state the prelude would never write, handed over in place of its own: a notice with
// the reader's message and no output for that tool, while the next tool still gives its state;
// the tool's next run gives its state again.
TEST_F(PluginToolRunsTest, AMalformedToolStateIsANoticeAndTheNextToolStillRuns) {
  // The draw hands `answer`, when set, to the next JSON.stringify: the prelude's writer.
  const std::string answering =
      "context.registerTool({ id: 'odd', title: 'Odd', draw() {\n"
      "  const answer = context.settings.get('answer', null);\n"
      "  if (answer !== null) { const real = JSON.stringify;\n"
      "    JSON.stringify = () => { JSON.stringify = real; return answer; }; }\n"
      "} });\n";
  // Plugin a has two tools, pencil and odd, so the test can tell the loss of one tool's state from
  // the loss of the whole plugin.
  Load({Plugin("a", PencilBody(answering)), Plugin("b", PencilBody())});
  Frame();
  const scripting::ToolInput odd{"a", "odd", {}};
  // In order: not an object, cut short, a shape of unknown kind, and a number where the status
  // text belongs.
  const std::vector<std::string> cases = {
      "[]",
      "{",
      R"({"status":"s","measurementLabel":"","measurement":"","reference":null,"shapes":[{"kind":"nothing"}]})",
      R"({"status":7,"measurementLabel":"","measurement":"","reference":null,"shapes":[]})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // With no answer set, both tools give their state. From the second round on, this also shows
    // that the malformed state before it left no damage.
    ASSERT_EQ(Shown(Run({odd, Moves("b", {1})})).size(), 2u);
    Record(0).settings.value["answer"] = text;
    // The expected notice is built from the reader's own message, so these rows check how the host
    // passes it on and not how it is worded.
    const std::expected<plugincontract::PluginToolState, std::string> parsed = plugincontract::ParseToolState(text);
    ASSERT_FALSE(parsed.has_value());
    // The third input is the other tool of plugin a: losing odd's state must not cost pencil its
    // own.
    const std::vector<scripting::ToolOutput> outputs = Run({odd, Moves("b", {1}), Moves("a", {1})});
    EXPECT_EQ(Shown(outputs).size(), 2u);
    ASSERT_GE(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].pluginId, "b");
    EXPECT_EQ(outputs.back().pluginId + "/" + outputs.back().toolId, "a/pencil");
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"Plugin a: its tool drew something malformed: " + parsed.error()});
    // Without this the next round would begin with odd still handing over the old answer, and the
    // check for two outputs would fail.
    Record(0).settings.value.erase("answer");
  }
  EXPECT_EQ(plugincontract::ParseToolState("[]").error(), "A plugin tool's state is not a JSON object");
}

}  // namespace
