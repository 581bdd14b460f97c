// The plugin context: commands, settings, entity and document data, dialogs, files, requests,
// timers, images, the viewport and what the natives answer through it.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/PluginFixture.h"

namespace {

using nlohmann::json;
using scripting_testing::PluginTest;

class PluginContextTest : public PluginTest {
 protected:
  /// Starts a plugin that keeps its context in `globalThis.context` and registers the
  /// command "run", whose body is `run` (JavaScript with `context` in scope).
  void StartWith(const std::string& run, const std::string& activate = "") {
    // The code in activate is placed before the registration of "run", so whatever it registers
    // reaches the host first. run is async, which lets a body use await.
    const auto started =
        Start("export function activate(context) {\n  globalThis.context = context;\n" + activate +
              "\n  context.registerCommand({ id: 'run', title: 'Run', async run() {\n" + run + "\n  } });\n}\n");
    // Start returns the error text if the plugin failed to start and nothing if it started, so a
    // value here is a failure.
    ASSERT_FALSE(started) << *started;
  }
};

// A definition is checked in full before it is passed on, so the plugin fails to start with the
// error's text.
TEST_F(PluginContextTest, CommandDefinitionsAreCheckedBeforeTheHostHearsOfThem) {
  struct Row {
    const char* definition;
    const char* error;
  };
  // Apart from the first row, which passes null, a definition has one thing wrong, so the message
  // can be traced to it. The last one is well formed and fails only because a tool registered just
  // before it has the same id.
  const Row rows[] = {
      {"null", "TypeError: registerCommand expects a command definition object"},
      {"{ id: 'a b', title: 'X', run() {} }",
       "TypeError: Command ids must be letters, digits, dots, dashes or underscores"},
      {"{ id: 'a', title: '', run() {} }", "TypeError: Command titles must be non-empty strings"},
      {"{ id: 'a', title: 'X', when: 'hover', run() {} }",
       "RangeError: A command's \"when\" must be \"always\" or \"selection\""},
      {"{ id: 'a', title: 'X' }", "TypeError: Commands need a run function"},
      {"{ id: 'a', title: 'X', run() {}, isChecked: true }",
       "TypeError: A command's isEnabled and isChecked must be functions"},
      {"{ id: 'tool', title: 'X', run() {} }", "TypeError: The tool 'tool' already uses this id"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.definition);
    // Starts a fresh plugin for the row, with the tool in place before the command is tried.
    const auto started = Start(std::string("export function activate(context) {\n"
                                           "  context.registerTool({ id: 'tool', title: 'T' });\n"
                                           "  context.registerCommand(") +
                               row.definition + ");\n}\n");
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, row.error);
  }
  // The starts above have already recorded calls; clearing them makes index 0 below refer to the
  // next plugin.
  plugin_.calls.clear();
  StartWith(
      "return 7;",
      "context.registerCommand({ id: 'c', title: 'C', when: 'selection', run() {}, isChecked() { return 1; } });");
  // 'c' is registered in activate, ahead of "run", so its call is the first. The host receives the
  // definition as a flat list of arguments, with values filled in for the fields that were left
  // out.
  EXPECT_EQ(plugin_.CallsTo("registerCommand")[0],
            R"(registerCommand("c", "C", "", "selection", false, "", true, true, "", false, false, true))");
  // A tool may not take a command's id either.
  const auto tool = Start(
      "export function activate(context) {\n"
      "  context.registerCommand({ id: 'c', title: 'C', run() {} });\n"
      "  context.registerTool({ id: 'c', title: 'T' });\n}\n");
  // The check also works in the opposite order, with the command registered first.
  ASSERT_TRUE(tool);
  EXPECT_EQ(*tool, "TypeError: The command 'c' already uses this id");
}

// Sets, reads and removes one setting, then tries a value that JSON cannot express and an empty
// key.
TEST_F(PluginContextTest, SettingsRoundTripAsJson) {
  StartWith(R"js(
    context.settings.set('size', { w: 2 });
    console.log(JSON.stringify(context.settings.get('size', 0)));
    context.settings.set('size', undefined);
    console.log(context.settings.get('size', 5));
    for (const attempt of [() => context.settings.set('f', () => 1), () => context.settings.set('', 1)]) {
      try { attempt(); } catch (error) { console.log(error.name + ': ' + error.message); }
    }
  )js");
  EXPECT_FALSE(Command("run"));
  // After the setting is removed, get falls back to its second argument, hence 5.
  EXPECT_EQ(output_,
            "{\"w\":2}\n5\nTypeError: Settings must be JSON values\n"
            "TypeError: Setting keys must be non-empty strings\n");
  // Values travel as JSON text, and setting undefined is sent as an empty string, which removes
  // the key. Only two calls are recorded, so the function value and the empty key were refused
  // before reaching the host.
  EXPECT_EQ(plugin_.CallsTo("setSetting"),
            (std::vector<std::string>{R"(setSetting("size", "{\"w\":2}"))", R"(setSetting("size", ""))"}));
  EXPECT_TRUE(plugin_.settings.empty());
}

// The command runs twice with a global counter selecting the branch: first a single write outside
// an operation, then three writes inside one.
TEST_F(PluginContextTest, EntityDataIsItsOwnUndoStepOrPartOfTheOpenOne) {
  StartWith(R"js(
    const [first, second] = plenora.activeModel.entities.ofType('Group');
    if (globalThis.step === 1) {
      context.entityData.set(first, 3);
    } else {
      plenora.activeModel.operation('Both', () => {
        context.entityData.set(first, { a: 1 });
        context.entityData.set(second, 'b');
        context.documentData.set([1, 2]);
      });
    }
    console.log(JSON.stringify(context.entityData.get(first)), JSON.stringify(context.entityData.get(second)),
      JSON.stringify(context.documentData.get()));
    globalThis.step = 2;
  )js",
            "globalThis.step = 1;");
  // Later counts are relative to this one, so the test does not depend on how many steps the
  // prepared model already has.
  const std::uint64_t before = model_.GetUndoCount();
  EXPECT_FALSE(Command("run"));
  // A write with no operation open makes its own step, with a name supplied for it.
  EXPECT_EQ(model_.GetUndoCount(), before + 1);
  EXPECT_EQ(model_.GetUndoName(), "Change Demo Data");
  // The number 3 is stored as JSON text under the plugin's own id.
  EXPECT_EQ(GroupAt(0).PluginData("demo"), "3");
  EXPECT_FALSE(Command("run"));
  // Two entity writes and one document write add one step together, named after the surrounding
  // operation.
  EXPECT_EQ(model_.GetUndoCount(), before + 2);
  EXPECT_EQ(model_.GetUndoName(), "Both");
  // Data that was not set reads as undefined. The second line is printed after the operation has
  // ended, so the values come from the committed model.
  EXPECT_EQ(output_, "3 undefined undefined\n{\"a\":1} \"b\" [1,2]\n");
  EXPECT_EQ(model_.FindPluginData("demo"), "[1,2]");
}

// Both alerts use the same surface id, so the second takes over the first one's dialog instead of
// opening another.
TEST_F(PluginContextTest, TwoAlertsLeaveOneDialogShowingTheSecondMessage) {
  StartWith("context.alert('first'); context.alert('second', { title: 'Note' });");
  EXPECT_FALSE(Command("run"));
  // Both calls reach the host. The title is the plugin's name unless the options give one, as
  // 'Note' does.
  EXPECT_EQ(plugin_.CallsTo("addSurface"),
            (std::vector<std::string>{R"(addSurface("plenora.alert", "Demo", "dialog", true, 0, 0))",
                                      R"(addSurface("plenora.alert", "Note", "dialog", true, 0, 0))"}));
  EXPECT_TRUE(plugin_.open["plenora.alert"]);
  // Drawing returns the widgets as JSON, in order; the message comes first and the button last.
  const json tree = json::parse(Draw("draw", "plenora.alert"));
  ASSERT_EQ(tree.size(), 3u) << tree;
  EXPECT_EQ(tree[0]["text"], "second");
  EXPECT_EQ(tree[2]["label"], "OK");
  EXPECT_EQ(tree[2]["flag"], true);
  // Draws again with the button reported as pressed. The key is the widget's path in the tree.
  Draw("draw", "plenora.alert", R"({"/OK": true})");
  EXPECT_FALSE(plugin_.open["plenora.alert"]);
}

TEST_F(PluginContextTest, ConfirmCallsItsCallbackAfterClosing) {
  StartWith(R"js(context.confirm('Sure?', { confirmLabel: 'Yes',
    onConfirm: () => console.log('yes', context.showDialog === undefined),
    onCancel: () => console.log('cancelled') });)js");
  EXPECT_FALSE(Command("run"));
  // The button carries the text given as confirmLabel and sits inside a row, so its path is
  // "/row/Yes" and not "/Yes".
  Draw("draw", "plenora.confirm", R"({"/row/Yes": true})");
  EXPECT_FALSE(plugin_.open["plenora.confirm"]);
  EXPECT_FALSE(Surface("close", "plenora.confirm", "").error);
  EXPECT_EQ(output_, "yes false\ncancelled\n");
}

// '.STL' loses its dot and becomes 'stl', while 'obj' passes unchanged. The space in 's tl' is not
// a letter or digit.
TEST_F(PluginContextTest, FileFiltersAreLowerCasedWithoutTheirDot) {
  StartWith(R"js(
    context.files.open({ filters: [{ name: 'Meshes', extensions: ['.STL', 'obj'] }] });
    try { context.files.save({ filters: [{ name: 'Bad', extensions: ['s tl'] }] }); }
    catch (error) { console.log(error.name + ': ' + error.message); }
  )js");
  EXPECT_FALSE(Command("run"));
  // A single request is recorded: the save dialog with the bad extension was refused before the
  // host was asked.
  EXPECT_EQ(plugin_.CallsTo("requestFileDialog"),
            std::vector<std::string>{
                R"(requestFileDialog(false, "Open", "[{\"name\":\"Meshes\",\"extensions\":[\"stl\",\"obj\"]}]", ""))"});
  EXPECT_EQ(output_, "TypeError: File extensions are letters and digits, such as \"stl\"\n");
}

// The command stops at its await, and the answer is delivered afterwards as a separate event.
TEST_F(PluginContextTest, ResponsesJoinRepeatedHeadersAndReadTheirBodyOnce) {
  StartWith(R"js(
    const response = await context.fetch('https://example.com/a', { method: 'post', headers: { x: '1' }, body: 'hi' });
    console.log(response.status, response.ok, response.headers.get('Set-Cookie'), response.headers.has('none'),
      JSON.stringify(response.headers.entries()));
    console.log(JSON.stringify(response.json()));
    try { response.text(); } catch (error) { console.log(error.name + ': ' + error.message); }
  )js");
  // The command returns without an error while the response is still outstanding; nothing has been
  // printed so far.
  ASSERT_FALSE(Command("run"));
  // The method is put in capitals, and the headers are sent as JSON text.
  EXPECT_EQ(plugin_.CallsTo("fetch"),
            std::vector<std::string>{R"(fetch("POST", "https://example.com/a", "{\"x\":\"1\"}", "hi"))"});
  // The body is stored apart from the event, under the request's id 1, and must be there before
  // the event lets the script read it.
  plugin_.bodies[1] = R"({"v":1})";
  Draw("fetch", "",
       R"({"id":1,"status":201,"headers":[["set-cookie","a=1"],["content-type","text/json"],)"
       R"(["set-cookie","b=2"]]})");
  // The two set-cookie values join with a comma and a space at the position of the first, and the
  // name is found whatever its case. Status 201 counts as ok. json() uses up the body, so text()
  // after it is refused.
  EXPECT_EQ(output_,
            "201 true a=1, b=2 false [[\"set-cookie\",\"a=1, b=2\"],[\"content-type\",\"text/json\"]]\n"
            "{\"v\":1}\n"
            "TypeError: A response's body reads only once\n");
}

// Covers the refused arguments, then two valid timers: one without a delay and one far in the
// future.
TEST_F(PluginContextTest, TimersNeedACallbackAndADelayOfZeroOrMore) {
  StartWith(R"js(
    for (const attempt of [() => context.setTimeout(() => {}, -1), () => context.setInterval(5), () => context.setTimeout(() => {}, NaN)]) {
      try { attempt(); } catch (error) { console.log(error.name + ': ' + error.message); }
    }
    console.log(context.setTimeout(() => console.log('ran')), context.setTimeout(() => {}, 1e9));
  )js");
  // Takes the time in steady-clock milliseconds, the measure in which the host is told when a
  // timer is due, so the values can be compared directly.
  const double before =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  EXPECT_FALSE(Command("run"));
  const double after =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The accepted timers get ids 1 and 2, so the three refused attempts used none up. NaN is
  // refused like a negative delay.
  EXPECT_EQ(output_,
            "RangeError: setTimeout needs a delay of zero or more milliseconds\n"
            "TypeError: setInterval needs a callback function\n"
            "RangeError: setTimeout needs a delay of zero or more milliseconds\n"
            "1 2\n");
  // Due at once: the host hears the time of the call.
  EXPECT_GE(plugin_.timerDue, before);
  EXPECT_LE(plugin_.timerDue, after);
  output_.clear();
  // Delivers the timer event: the timer already due runs, the distant one does not.
  Draw("timers", "", "");
  EXPECT_EQ(output_, "ran\n");
  // With the first timer gone, the host is told of the one 1e9 ms away. Comparing with 1e8 leaves
  // a wide margin and still rules out the old time.
  EXPECT_GT(plugin_.timerDue, after + 1e8);
}

// Calls many small functions of the context once and compares their answers in a single printed
// text.
TEST_F(PluginContextTest, ImagesViewportAndAnswersOfTheNatives) {
  StartWith(R"js(
    const image = context.createImage({ width: 1, height: 1, pixels: new Uint8Array([1, 2, 3, 4]) });
    const loaded = context.loadImage('icons/a.png');
    console.log(String(image), Array.from(image.pixels()).join(','), String(loaded), loaded.toPng().length);
    try { context.createImage({ width: 2, height: 1, pixels: new Uint8Array(4) }); }
    catch (error) { console.log(error.name + ': ' + error.message); }
    const camera = context.viewport.camera;
    console.log(String(camera.eye), context.viewport.width, context.viewport.height,
      JSON.stringify(context.viewport.project([1, 0, 2])), String(context.viewport.ray(3, 4).origin));
    context.viewport.setCamera(camera, { duration: 1.5 });
    console.log(context.locale, JSON.stringify(context.numberFormat), JSON.stringify(context.permissions),
      JSON.stringify(context.features), Object.isFrozen(context.features));
    console.log(context.formatNumber(1234567.891, { decimals: 2 }), context.formatCsv([[1.5, 'a,b', null]]));
  )js");
  EXPECT_FALSE(Command("run"));
  // An image needs width × height × 4 bytes, so 2 by 1 pixels need 8 and the 4 given are refused.
  // 1234567.891 with two decimals and groups of three gives 1,234,567.89. The CSV field a,b is
  // quoted because it contains the separator, and null becomes an empty field. The CSV row ends
  // with its own \r\n, and console.log adds one more line break.
  EXPECT_EQ(output_,
            "Image(1 x 1) 1,2,3,4 Image(4 x 4) 8\n"
            "RangeError: An image of 2 by 1 pixels needs 8 bytes of RGBA, not 4\n"
            "Point3d(0, -10, 5) 800 600 [410,280] Point3d(3, -10, 4)\n"
            "en-GB {\"decimal\":\".\",\"group\":\",\",\"grouping\":[3],\"groupingRepeats\":true,\"list\":\",\"} "
            "{\"filesDialog\":true,\"pluginData\":true,\"network\":[\"example.com\"]} "
            "[\"tools\",\"panels\",\"dialogs\"] true\n"
            "1,234,567.89 1.5,\"a,b\",\r\n\n");
  // The camera goes back to the host as it was read, with the same eye point; the duration of 1.5
  // seconds arrives as 1500 milliseconds.
  EXPECT_EQ(plugin_.CallsTo("setViewportCamera"),
            std::vector<std::string>{R"(setViewportCamera([0,-10,5], [0,0,0], [0,0,1], true, 45, 1500))"});
}

// Changes the host's regional settings from row to row and compares the exact text produced.
TEST_F(PluginContextTest, NumberAndCsvFormattingFollowTheRegionalFormat) {
  struct Row {
    const char* decimal;
    const char* group;
    const char* list;
    std::vector<double> grouping;
    bool repeats;
    const char* call;
    const char* expected;
  };
  // With group sizes 3 and 2 repeating, 1234567 splits from the right into 567, 34 and 12; with a
  // single 3 that does not repeat, the rest stays whole as 1234,567. A value that rounds to zero
  // loses its minus sign. In CSV, a number takes the regional decimal mark but no group marks, and
  // Infinity becomes an empty field. Text is quoted when it has the separator, a quote or a
  // leading space, and quotes inside it are doubled.
  const Row rows[] = {
      {".", ",", ",", {3, 2}, true, "context.formatNumber(1234567.891, { decimals: 2 })", "12,34,567.89"},
      {".", ",", ",", {3}, false, "context.formatNumber(1234567)", "1234,567"},
      {".", ",", ",", {3}, true, "context.formatNumber(-0.001, { decimals: 2 })", "0.00"},
      {".", ",", ",", {3}, true, "context.formatNumber(-1234.5, { grouping: false })", "-1234.5"},
      {".", ",", ",", {3}, true, "context.formatNumber(1e21)", "1e+21"},
      {",",
       ".",
       ";",
       {3},
       true,
       "JSON.stringify(context.formatCsv([[1.5, 'a;b', null]]))",
       "\"1,5;\\\"a;b\\\";\\r\\n\""},
      {",",
       ".",
       ";",
       {3},
       true,
       "JSON.stringify(context.formatCsv([[' x', 'q\"', Infinity, 1234.5]]))",
       "\"\\\" x\\\";\\\"q\\\"\\\"\\\";;1234,5\\r\\n\""},
  };
  StartWith("console.log(eval(globalThis.call));");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Set before the plugin starts, so it sees this row's format from the beginning.
    plugin_.decimal = row.decimal;
    plugin_.group = row.group;
    plugin_.list = row.list;
    plugin_.grouping = row.grouping;
    plugin_.groupingRepeats = row.repeats;
    output_.clear();
    // Dumping the call as JSON gives a correctly escaped string literal, even when the call
    // contains quotes. It is assigned at the top of the module, before activate, and the command
    // evaluates it later with context in scope.
    const auto set = Start(std::string("globalThis.call = ") + json(row.call).dump() +
                           ";\nexport function activate(context) {\n  globalThis.context = context;\n"
                           "  context.registerCommand({ id: 'run', title: 'Run', run() { "
                           "console.log(eval(globalThis.call)); } });\n}\n");
    ASSERT_FALSE(set) << *set;
    EXPECT_FALSE(Command("run"));
    // The added line break is the one from console.log. The CSV rows pass through JSON.stringify,
    // so their own \r\n appears as visible escapes.
    EXPECT_EQ(output_, std::string(row.expected) + "\n");
  }
}

}  // namespace
