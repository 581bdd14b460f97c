// The plugin dispatcher: commands that wait for the user, notifications and command states,
// timers, viewport hooks, Properties sections, file formats, and the JSON it returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/PluginFixture.h"

namespace {

using nlohmann::json;
using scripting_testing::PluginTest;

// Reads the steady clock as fractional milliseconds. The interval test compares the result
// directly with plugin_.timerDue, so both must keep the same clock and unit.
double SteadyMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fixture whose plugins are given as the body of activate alone. The test then plays the host: it
// runs commands, sends surface answers and notifications, and reads what came back in output_,
// plugin_ and the returned JSON.
class PluginDispatcherTest : public PluginTest {
 protected:
  // The text becomes the body of activate, so a script can use `context` directly and its
  // callbacks close over the constants declared there. The context is also put on globalThis.
  void StartPlugin(const std::string& activate) {
    const auto started =
        Start("export function activate(context) {\n  globalThis.context = context;\n" + activate + "\n}\n");
    // Start returns an optional error text. The message is streamed only when the assertion fails,
    // so *started is never read while empty.
    ASSERT_FALSE(started) << *started;
  }
};

// The run is split over two host calls: Command starts it and comes back at the first unresolved
// await, and the fileDialog answer resumes it. An error thrown in the second half can no longer be
// the command's result, so it has to surface as a message.
TEST_F(PluginDispatcherTest, ACommandWaitingForAFileDialogReturnsAtOnceAndReportsItsLaterError) {
  StartPlugin(R"js(
    context.registerCommand({ id: 'open', title: 'Open', async run() {
      const file = await context.files.open();
      console.log('chose', String(file), file.readText());
      throw new Error('boom');
    } });
    context.registerCommand({ id: 'fail', title: 'Fail', async run() { await null; throw new Error('early'); } });
  )js");
  // No error here means only that the run has not failed so far. The log line sits behind the
  // await, so output_ must still be empty.
  EXPECT_FALSE(Command("open"));
  EXPECT_EQ(output_, "");
  // The key 7 is the handle the dialog answer below carries. That is how file.readText() finds
  // this content.
  plugin_.chosen[7] = {"text inside", false};
  // The id 1 matches the first request this plugin made. The rest of run() executes inside this
  // call, yet its 'boom' must not become the error of the surface call.
  EXPECT_FALSE(Surface("fileDialog", "", R"({"id":1,"file":{"handle":7,"name":"a.txt"},"closed":false})").error);
  EXPECT_EQ(output_, "chose File(a.txt) text inside\n");
  // The later error is shown with the plugin's name and the bare message, while a run that fails
  // in time, as below, returns the error with its type: "Error: early".
  EXPECT_EQ(plugin_.messages, std::vector<std::string>{"Demo: boom"});
  // A command that fails before it waits fails its run.
  EXPECT_EQ(Command("fail"), "Error: early");
}

// The array literal starts all three requests before the first await, so they get the ids 1, 2 and
// 3 in array order, with fetches and dialogs sharing one count. The loop then awaits them in turn,
// which is why the answers are sent in the same order.
TEST_F(PluginDispatcherTest, RequestsAndDialogsOfAClosedModelAreRejected) {
  StartPlugin(R"js(
    context.registerCommand({ id: 'go', title: 'Go', async run() {
      for (const wait of [context.fetch('https://example.com/x'), context.files.save({ name: 'a.stl' }),
                          context.fetch('https://example.com/y')]) {
        try { await wait; } catch (error) { console.log(error.name + ': ' + error.message); }
      }
    } });
  )js");
  EXPECT_FALSE(Command("go"));
  // `closed` rejects with a ReferenceError whose wording depends on the kind of request: this one
  // speaks of the request, the next one of the dialog.
  Draw("fetch", "", R"({"id":1,"closed":true})");
  Draw("fileDialog", "", R"({"id":2,"file":null,"closed":true})");
  // An answer with an error text but without `closed` is a failed request, not a closed model, and
  // so gives a TypeError that carries the text.
  Draw("fetch", "", R"({"id":3,"status":0,"headers":[],"error":"the request timed out"})");
  // No request has the id 99. The answer must be ignored, leaving just the three lines above in
  // output_.
  Draw("fetch", "", R"({"id":99,"status":200})");
  EXPECT_EQ(output_,
            "ReferenceError: The model the request was sent from is no longer open\n"
            "ReferenceError: The model the dialog was opened from is no longer open\n"
            "TypeError: The request failed: the request timed out\n");
}

// Checks that missed ticks are dropped, not replayed, and that the next due time stays on the grid
// set by the first one instead of restarting from the moment of the call.
TEST_F(PluginDispatcherTest, ALateIntervalRunsOnceAndSkipsTheTicksItMissed) {
  // An interval of 10 microseconds is late by many intervals by the time the host asks.
  StartPlugin("context.setInterval(() => console.log('tick'), 0.01);");
  // timerDue has to be saved now, because handling the timers replaces it with the next due time.
  const double due = plugin_.timerDue;
  // The moment at which the dispatcher reads the clock can't be seen from here, so it is bracketed
  // by one reading before the call and one after it.
  const double before = SteadyMilliseconds();
  Draw("timers", "", "");
  const double after = SteadyMilliseconds();
  EXPECT_EQ(output_, "tick\n");
  // Guards the test itself: the call must be more than 3.5 intervals late, or there would be no
  // missed ticks to skip and the checks below would prove little.
  ASSERT_GT(before - due, 0.035);
  const double next = plugin_.timerDue;
  // The distance between the due times, counted in intervals, must be whole. With due at 100.00
  // and the call at 100.047, the next tick belongs at 100.05, which gives 5. The tolerance absorbs
  // floating-point error.
  const double ticks = (next - due) / 0.01;
  EXPECT_NEAR(ticks, std::round(ticks), 1e-3);
  // The next tick lies in the future as seen from the call, but no further than one interval after
  // it. A larger gap would mean that a tick still to come was skipped as well.
  EXPECT_GT(next, before);
  EXPECT_LE(next, after + 0.01 + 1e-6);
}

TEST_F(PluginDispatcherTest, TimersRunInDueOrderAndAnimationsGetTheirTimes) {
  StartPlugin(R"js(
    const log = [];
    globalThis.log = log;
    context.setTimeout(() => log.push('second'), 0.5);
    context.setTimeout(() => log.push('first'), 0);
    const cleared = context.setTimeout(() => log.push('cleared'), 0.3);
    context.setTimeout(() => { log.push('clears'); context.clearTimer(cleared); }, 0);
    context.animate((elapsed, step) => { log.push(`frame ${elapsed >= step} ${step >= 0}`); return log.length < 6; });
    context.setTimeout(() => { throw new Error('one'); }, 0);
    context.setTimeout(() => { throw new Error('two'); }, 0);
    context.registerCommand({ id: 'show', title: 'Show', run() { console.log(log.join(', ')); } });
    // Every timer is due by the time the host asks.
    for (const until = Date.now() + 2; Date.now() < until;) {}
  )js");
  // One pass runs first, clears, the animation's frame, the two throwing timers and then second.
  // That second is still logged shows that a throwing timer does not end the pass.
  const auto first = Surface("timers", "", "");
  ASSERT_TRUE(first.error);
  // Several failures are gathered into one AggregateError that gives their count and joins their
  // messages in the order they ran.
  EXPECT_EQ(*first.error, "AggregateError: 2 plugin timers failed: one; two");
  // The timeouts are spent, so this pass adds just another frame. The animation is still alive
  // because its callback returned true: the log held 3 entries after the first frame, which is
  // below 6.
  Draw("timers", "", "");
  EXPECT_FALSE(Command("show"));
  EXPECT_EQ(output_, "first, clears, frame true true, second, frame true true\n");
}

// The second listener sets failState, so the isChecked of command 'd' starts throwing only after
// the listeners have run. This lets the test tell the two phases apart: listeners first, then
// command states, then a single error for both.
TEST_F(PluginDispatcherTest, AFailingListenerLetsTheOthersRunAndFailsAfterTheCommandStates) {
  StartPlugin(R"js(
    context.onSelectionChanged(() => { throw new Error('first'); });
    context.onSelectionChanged(() => { console.log('second'); globalThis.failState = true; });
    const remove = context.onModelChanged(() => console.log('model'));
    remove();
    remove();
    context.registerCommand({ id: 'c', title: 'C', run() {}, isEnabled: () => false, isChecked: () => 'yes' });
    context.registerCommand({ id: 'd', title: 'D', run() {},
      isChecked: () => { if (globalThis.failState) throw new Error('state'); return false; } });
  )js");
  // Forgets the calls made during activation, so that CallsTo below shows only the states sent by
  // Notify.
  plugin_.calls.clear();
  // The order "first; state" follows the phases. The modelChanged listener was removed, so it adds
  // neither output nor an error, and removing it twice does no harm.
  EXPECT_EQ(Notify({"modelChanged", "selectionChanged"}), "AggregateError: 2 plugin callbacks failed: first; state");
  EXPECT_EQ(output_, "second\n");
  // The 'yes' from isChecked arrives as true. Command 'd' is sent as neither enabled nor checked
  // because its callback threw, and that failure does not hold back the state of 'c'.
  EXPECT_EQ(plugin_.CallsTo("setCommandState"), (std::vector<std::string>{R"(setCommandState("c", false, true))",
                                                                          R"(setCommandState("d", false, false))"}));
  // With its only listener removed, modelChanged is no longer listened to, while selectionChanged
  // still is.
  EXPECT_FALSE(plugin_.listening["modelChanged"]);
  EXPECT_TRUE(plugin_.listening["selectionChanged"]);
}

// Each kind of hook has one provider that works and one that fails. A failing hook must lose
// everything it produced in that draw, leave its neighbours' results untouched, and be dropped for
// later draws.
TEST_F(PluginDispatcherTest, FailingHooksAreRemovedAndReportedWhileTheOthersApply) {
  StartPlugin(R"js(
    context.addOverlay((view) => { view.lines([[0, 0, 0], [1, 0, 0]]); view.points([[1, 1, 1]]); throw new Error('bad overlay'); });
    context.addOverlay((view) => view.text([0, 0, 0], 'kept'));
    context.addSnapProvider(() => [{ point: [1, 2, 3], label: 'P' }, { line: [[0, 0, 0], [1, 0, 0]], infinite: true },
                                   { plane: { point: [0, 0, 0], normal: [0, 0, 1] } }]);
    context.addSnapProvider(() => [{ line: [[0, 0, 0]] }]);
    context.addPickableItems({ items: () => [{ id: 'a', lines: [[[0, 0, 0], [1, 0, 0]]] }], onDelete: (ids) => console.log('delete', ids.join()) });
    context.addPickableItems({ items: () => [{ id: 'b', points: [[0, 0, 0]] }, { id: 'a', points: [[1, 1, 1]] }] });
  )js");
  EXPECT_TRUE(plugin_.viewportHooks);
  const json first = json::parse(Draw("viewport", "", ""));
  // The failing overlay had already added a line and a point before it threw. A size of 1 proves
  // that those shapes were taken back.
  ASSERT_EQ(first["shapes"].size(), 1u) << first;
  EXPECT_EQ(first["shapes"][0]["text"], "kept");
  // Only the first provider's snaps remain, in their given order. An omitted label becomes an
  // empty string, and `infinite` is written for the line alone.
  EXPECT_EQ(first["snaps"], json::parse(R"([{"kind":"point","points":[[1,2,3]],"label":"P"},)"
                                        R"({"kind":"line","points":[[0,0,0],[1,0,0]],"infinite":true,"label":""},)"
                                        R"({"kind":"plane","points":[[0,0,0]],"normal":[0,0,1],"label":""}])"));
  // Ids must be unique across providers. The second provider's 'a' clashes with the first one's,
  // so its whole answer is refused, including the valid 'b'. Each line is flattened into a pair of
  // points in `segments`.
  EXPECT_EQ(first["items"], json::parse(R"([{"id":"a","segments":[[0,0,0],[1,0,0]],"points":[]}])"));
  // Errors come grouped by kind: overlays, then snap providers, then pickable items.
  EXPECT_EQ(
      first["errors"],
      json::parse(R"(["An overlay was removed after it failed: bad overlay",)"
                  R"("A snap provider was removed after it failed: A snap line is two points",)"
                  R"("A pickable item provider was removed after it failed: Two pickable items have the id 'a'"])"));
  // The failed hooks are gone on the next draw.
  const json second = json::parse(Draw("viewport", "", ""));
  EXPECT_TRUE(second["errors"].empty());
  EXPECT_EQ(second["shapes"].size(), 1u);
  EXPECT_EQ(second["items"].size(), 1u);
  // Deleting picked items runs the owner's onDelete in one undo step.
  const std::uint64_t before = model_.GetUndoCount();
  // The provider that offered 'b' was removed, so that id has no owner. The remaining owner is
  // called with 'a' alone.
  Draw("deleteItems", "", R"(["a","b"])");
  EXPECT_EQ(output_, "delete a\n");
  EXPECT_EQ(model_.GetUndoCount(), before);  // nothing changed, so no step remained
}

// Import and export share the id 'stl', so the format is looked up by id and direction together.
// The import edits the model and must leave exactly one undo step; the export must leave none.
TEST_F(PluginDispatcherTest, ImportersRunInAnUndoStepAndExportersInNone) {
  StartPlugin(R"js(
    context.registerImporter({ id: 'stl', name: 'STL', extensions: ['.STL'], import(file) {
      console.log('import', file.name, file.readText());
      plenora.activeModel.entities.addEdges([[0, 0, 0], [0, 0, 1]]);
    } });
    context.registerExporter({ id: 'stl', name: 'STL', extensions: ['stl'], export(file) { file.writeText('solid'); } });
  )js");
  // The first argument is false for the importer and true for the exporter. The importer's '.STL'
  // is registered as "stl", without the dot and in lower case, and the extensions travel as JSON
  // text.
  EXPECT_EQ(plugin_.CallsTo("registerFileFormat"),
            (std::vector<std::string>{R"(registerFileFormat(false, "stl", "STL", "[\"stl\"]"))",
                                      R"(registerFileFormat(true, "stl", "STL", "[\"stl\"]"))"}));
  // The keys 3 and 4 are the handles sent in the two fileFormat calls below: one holds the text to
  // import, the other receives what the exporter writes.
  plugin_.chosen[3] = {"facets", false};
  plugin_.chosen[4] = {"", true};
  const std::uint64_t before = model_.GetUndoCount();
  Draw("fileFormat", "stl", R"({"handle":3,"name":"in.stl","export":false})");
  // The script opens no operation of its own, so this step comes from the dispatcher, which names
  // it after the format's display name.
  EXPECT_EQ(model_.GetUndoCount(), before + 1);
  EXPECT_EQ(model_.GetUndoName(), "Import STL");
  Draw("fileFormat", "stl", R"({"handle":4,"name":"out.stl","export":true})");
  EXPECT_EQ(model_.GetUndoCount(), before + 1);
  EXPECT_EQ(plugin_.chosen[4].contents, "solid");
  EXPECT_EQ(output_, "import in.stl facets\n");
  // An id that was never registered is an error of the call, not a silent no-op.
  const auto missing = Surface("fileFormat", "obj", R"({"handle":5,"name":"x.obj","export":false})");
  EXPECT_EQ(missing.error, "ReferenceError: This plugin has no file format 'obj'");
}

// Typed text can reach the host's answer after the selection has moved on. Each widget key
// therefore names its container, and a change is applied to that container, not to whichever is
// selected now.
TEST_F(PluginDispatcherTest, LateSectionChangesReachOnlyTheContainersTheSectionHolds) {
  StartPlugin(R"js(
    context.addPropertiesSection({ id: 'props', title: 'Props',
      when: (container) => container.type === 'Group',
      draw(ui, container) {
        const data = context.entityData.get(container);
        const name = ui.textField('Name', data.name);
        if (name !== data.name) context.entityData.set(container, { name });
      } });
    context.registerCommand({ id: 'tag', title: 'Tag', run() {
      plenora.activeModel.entities.ofType('Group').forEach((g, i) => context.entityData.set(g, { name: 'g' + i }));
    } });
  )js");
  // Gives every group a stored name, g0, g1, g2, so that an untouched group can be recognised at
  // the end.
  ASSERT_FALSE(Command("tag"));
  std::vector<std::string> keys;
  // The visiting order decides which groups are still held: group 2 is current, group 0 is the one
  // before it, and group 1 has fallen out. It also sets the order of keys: keys[0] belongs to
  // group 1, keys[1] to group 0 and keys[2] to group 2.
  for (std::size_t index : {1, 0, 2}) {
    Select(index);
    const json tree = json::parse(Draw("draw", "props", "{}", true));
    ASSERT_EQ(tree.size(), 1u) << tree;
    keys.push_back(tree[0]["key"]);
  }
  // The number after @ tells containers apart. Without it the Name fields of all groups would
  // share one key.
  const std::regex pattern("^/@(\\d+)/Name$");
  for (const std::string& key : keys) EXPECT_TRUE(std::regex_match(key, pattern)) << key;
  // Group 2 shows now and group 0 showed before it; group 1 is held by neither, so a change
  // naming its key is skipped, while the change typed into group 0 still applies to it.
  const json changes = {{keys[0], "late 1"}, {keys[1], "late 0"}, {keys[2], "now 2"}};
  // One draw takes in all three changes and answers with the tree of the selected group, which
  // already shows its new text.
  const json tree = json::parse(Draw("draw", "props", changes.dump()));
  EXPECT_EQ(tree[0]["text"], "now 2");
  EXPECT_EQ(GroupAt(0).PluginData("demo"), R"({"name":"late 0"})");
  // The skipped change leaves the name given by the tag command.
  EXPECT_EQ(GroupAt(1).PluginData("demo"), R"({"name":"g1"})");
  EXPECT_EQ(GroupAt(2).PluginData("demo"), R"({"name":"now 2"})");
  // A selection that does not show the section draws nothing.
  selection_.Clear();
  EXPECT_EQ(Draw("draw", "props", "{}", true), "null");
}

// A `when` callback may not edit, and neither may a promise continuation it queued, even though
// that runs after `when` has returned. The panel half checks that continuations of an async draw
// finish within the same host call.
TEST_F(PluginDispatcherTest, WhenStaysReadOnlyAndAsyncDrawsContinueInTheirOwnRun) {
  StartPlugin(R"js(
    const edit = (when) => {
      try { plenora.activeModel.operation('Edit', () => {}); console.log(when + ': edited'); }
      catch (error) { console.log(when + ': ' + error.message); }
    };
    context.addPropertiesSection({ id: 'props', title: 'Props', when: () => {
      edit('when');
      Promise.resolve().then(() => edit('then'));
      return true;
    }, draw() {} });
    context.addPanel({ id: 'panel', title: 'Panel', async draw(ui) { await null; console.log('continued'); } });
    context.registerCommand({ id: 'tag', title: 'Tag', run() {
      context.entityData.set(plenora.activeModel.entities.ofType('Group')[0], 1);
    } });
  )js");
  ASSERT_FALSE(Command("tag"));
  Select(0);
  Draw("draw", "props", "{}");
  const std::string refusal = "A Properties section's when only picks the containers it shows; edit them in its draw";
  // Both attempts are refused with the same message, once each, so `when` ran a single time for
  // this draw.
  EXPECT_EQ(output_, "when: " + refusal + "\nthen: " + refusal + "\n");
  output_.clear();
  const auto answer = Surface("draw", "panel", "{}");
  // An async draw is refused because it returns a promise, yet the part after its await still runs
  // before Surface returns, hence "continued" in output_.
  EXPECT_EQ(answer.error, "TypeError: Drawing must be synchronous: don't use async functions or await in draw");
  EXPECT_EQ(output_, "continued\n");
  output_.clear();
  // The tag command logs nothing itself, so any output here would be a continuation left over from
  // the panel draw. Its success also shows that the ban on edits ended with `when`.
  EXPECT_FALSE(Command("tag"));
  EXPECT_EQ(output_, "");
}

// Draws every kind of widget and shape once and lets a Python script check the JSON key by key.
// The inputs include out-of-range values, such as an image opacity of 3, which must come back
// within 0 to 1.
TEST_F(PluginDispatcherTest, EveryReturnedJsonKeepsToTheHostContracts) {
  StartPlugin(R"js(
    const image = context.createImage(new Uint8Array([1]));
    const tool = context.registerTool({ id: 't', title: 'T', draw(view) {
      view.polygon([[0, 0, 0], [1, 0, 0], [1, 1, 0]], { stipple: 'dotted' });
      view.text([5, 5], 'label', { screen: true });
      view.image(image, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], { opacity: 3 });
      view.box([0, 0, 0], [1, 1, 1]);
    }, onMouseDown() { tool.reference = [1, 2, 3]; } });
    context.addOverlay((view) => view.points([[0, 0, 0]]));
    context.addSnapProvider(() => [{ point: [0, 0, 1] }]);
    context.addPickableItems({ items: () => [{ id: 'x', points: [[0, 0, 0]] }] });
    context.addPanel({ id: 'all', title: 'All', draw(ui) {
      ui.heading('H'); ui.text('t', { tone: 'muted', tip: 'tip' }); ui.separator(); ui.spacing(); ui.readOnly('R', 1);
      ui.textField('F', ''); ui.textBox('B', '', { lines: 0 }); ui.number('N', 1); ui.integer('I', 1);
      ui.length('L', 1); ui.angle('A', 1); ui.slider('S', 0); ui.slider('IS', 0, { integer: true, max: 5 });
      ui.checkbox('C', true); ui.toggle('G', false); ui.radio('Ra', 'a', ['a']); ui.dropdown('D', 'x', ['a']);
      ui.color('Co', { r: 1, g: 1, b: 1 }, { alpha: true }); ui.material('M', null); ui.button('Bu', { primary: true });
      ui.image(image, { width: 16 }); ui.progress(2, { text: 'half' });
      ui.tree('T', [{ id: 'r', children: [{ id: 'c', open: true }] }], 'c');
      ui.table('Ta', ['a'], [{ id: 'r', cells: [1] }], null, { onActivate() {} });
      ui.canvas('Cv', 0, (c) => { c.circle([1, 1], 2); c.text([0, 0], 'x'); });
      ui.section('Se', () => ui.row(() => ui.columns([() => ui.tabs({ One: () => ui.spacing() })])), { open: false });
      ui.list('Li', [1], () => {}, { remove: true, add: () => 2 });
      ui.form({ a: 1 }, { a: { type: 'number' }, b: { type: 'color' }, c: { type: 'dropdown', choices: ['x'] } },
        { validate: () => ({ a: 'bad', z: 'other' }) });
      ui.disabled(true, () => ui.number('Off', 2));
    } });
    const nest = (ui, depth) => (depth === 0 ? ui.spacing() : ui.section('s', () => nest(ui, depth - 1)));
    context.addPanel({ id: 'deep', title: 'Deep', draw(ui) { nest(ui, 63); ui.tree('t', (function items(d) {
      return [{ id: 'i' + d, children: d === 1 ? [] : items(d - 1) }];
    })(64), null); } });
    context.addPropertiesSection({ id: 'none', title: 'None', draw() {} });
  )js");
  // The script reads one JSON text per line and unpacks them as tool, viewport, panel, deep and
  // none, so the order of these calls must match that line.
  std::vector<std::string> texts;
  texts.push_back(Draw("tool", "t", R"([{"type":"down"}])"));
  texts.push_back(Draw("viewport", "", ""));
  texts.push_back(Draw("draw", "all", R"({"/a": 5})"));
  // Sits exactly at the nesting limit of 64: 63 nested sections put the spacing inside them at
  // level 64, and the tree's items are 64 deep as well. The script lets an empty child list pass
  // one level further down.
  texts.push_back(Draw("draw", "deep", "{}", true));
  // The answer must be JSON null, which Python loads as None for the script's last assert.
  texts.push_back(Draw("draw", "none", "{}", true));
  // Key sets are compared whole, so an extra key fails as surely as a missing one; just min, max,
  // tip, error and disabled may be absent. Points exclude bool explicitly because Python counts it
  // as an int. The `seen` check requires each kind in KINDS to be drawn by the panel, so a new
  // widget kind needs an entry in the table and a call in panel 'all'.
  const std::string check = R"py(
import json, sys
lines = open(sys.argv[1]).read().splitlines()
tool, viewport, panel, deep, none = [json.loads(line) for line in lines]
NUM = (int, float)
def color(c):
    assert set(c) == {'r', 'g', 'b', 'a'} and all(isinstance(c[k], NUM) for k in c), c
def point(p, sizes=(2, 3)):
    assert isinstance(p, list) and len(p) in sizes and all(isinstance(v, NUM) and not isinstance(v, bool) for v in p), p
def shape(s):
    assert s['kind'] in ('lines', 'polyline', 'polygon', 'points', 'text', 'image'), s
    assert s['stipple'] in ('solid', 'dashed', 'dotted'), s
    assert isinstance(s['screen'], bool) and isinstance(s['width'], NUM) and s['width'] >= 0, s
    color(s['color'])
    for p in s['points']: point(p, (2,) if s['screen'] else (3,))
    extra = {'text': {'text'}, 'image': {'image', 'opacity'}}.get(s['kind'], set())
    assert set(s) == {'kind', 'points', 'screen', 'color', 'width', 'stipple'} | extra, s
    if s['kind'] == 'image':
        assert isinstance(s['image'], NUM) and len(s['points']) == 4 and 0 <= s['opacity'] <= 1, s
assert set(tool) == {'status', 'measurementLabel', 'measurement', 'reference', 'shapes'}, tool
assert all(isinstance(tool[k], str) for k in ('status', 'measurementLabel', 'measurement'))
assert tool['reference'] is None or len(tool['reference']) == 3
for s in tool['shapes']: shape(s)
assert [s['kind'] for s in tool['shapes']] == ['polygon', 'text', 'image', 'lines'], tool
assert set(viewport) == {'shapes', 'snaps', 'items', 'errors'}, viewport
for s in viewport['shapes']: shape(s)
for t in viewport['snaps']:
    assert t['kind'] in ('point', 'line', 'plane') and isinstance(t['label'], str), t
    assert len(t['points']) == {'point': 1, 'line': 2, 'plane': 1}[t['kind']], t
    for p in t['points']: point(p, (3,))
for i in viewport['items']:
    assert isinstance(i['id'], str) and i['id'] and len(i['segments']) % 2 == 0, i
    for p in i['segments'] + i['points']: point(p, (3,))
assert all(isinstance(e, str) for e in viewport['errors'])
KINDS = {
    'text': {'text', 'tone'}, 'heading': {'text'}, 'separator': set(), 'spacing': set(), 'readOnly': {'text'},
    'textField': {'text', 'hint'}, 'textBox': {'text', 'index'}, 'number': {'number', 'min', 'max', 'decimals'},
    'integer': {'number', 'min', 'max'}, 'length': {'number', 'min', 'max'},
    'angle': {'number', 'min', 'max', 'decimals'}, 'slider': {'number', 'min', 'max', 'decimals', 'hint'},
    'integerSlider': {'number', 'min', 'max', 'decimals', 'hint'}, 'checkbox': {'flag'}, 'toggle': {'flag'},
    'radio': {'index', 'choices'}, 'dropdown': {'index', 'choices'}, 'color': {'color', 'alpha'},
    'swatches': {'choices', 'swatches', 'index'}, 'button': {'flag'}, 'image': {'text', 'width', 'height'},
    'progress': {'number', 'text'}, 'tree': {'items', 'text'},
    'table': {'columns', 'rows', 'selection', 'flag', 'index', 'activates'}, 'canvas': {'number', 'shapes'},
    'section': {'flag', 'children'}, 'row': {'children'}, 'columns': {'children'}, 'column': {'children'},
    'tabs': {'children'}, 'tab': {'children'},
}
seen = set()
def tree_items(items, level):
    assert not items or level <= 64, level
    for item in items:
        assert set(item) == {'id', 'label', 'open', 'children'} and isinstance(item['open'], bool), item
        tree_items(item['children'], level + 1)
def widgets(nodes, level):
    assert not nodes or level <= 64, level
    for n in nodes:
        kind = n['kind']
        assert kind in KINDS, kind
        seen.add(kind)
        assert isinstance(n['key'], str) and isinstance(n['label'], str), n
        optional = {'tip', 'error', 'disabled'}
        assert set(n) - {'kind', 'key', 'label'} - optional <= KINDS[kind], n
        assert KINDS[kind] - {'min', 'max'} <= set(n), n
        for k in ('tip', 'error'):
            if k in n: assert isinstance(n[k], str) and n[k], n
        if 'disabled' in n: assert n['disabled'] is True, n
        if kind == 'text': assert n['tone'] in ('normal', 'muted', 'success', 'warning', 'error'), n
        if kind == 'color': color(n['color'])
        if kind == 'swatches': [color(c) for c in n['swatches']]
        if kind == 'tree': tree_items(n['items'], 1)
        if kind == 'canvas':
            for s in n['shapes']:
                assert s['shape'] in ('polyline', 'polygon', 'circle', 'text'), s
                for c in ('stroke', 'fill'):
                    if s[c] is not None: color(s[c])
                for p in s['points']: point(p, (2,))
        if 'children' in n: widgets(n['children'], level + 1)
widgets(panel, 1)
assert seen >= set(KINDS), set(KINDS) - seen
widgets(deep, 1)
assert none is None
)py";
  // A failure prints the tool, viewport and panel texts; the deep and none texts are left out of
  // the message.
  EXPECT_TRUE(CheckWithPython(texts, check)) << texts[0] << "\n" << texts[1] << "\n" << texts[2];
}

}  // namespace
