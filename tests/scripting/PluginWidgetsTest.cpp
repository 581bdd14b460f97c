// Plugin widgets: keys across draws, changes becoming return values, disabled widgets, forms
// with their drafts, lists, canvases, and the number and CSV formatting.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/PluginFixture.h"

namespace {

using nlohmann::json;
using scripting_testing::PluginTest;

// The tool is always `w`, so its card is the surface `@tool/w`. Tests pass changes as a JSON
// object from widget key to new value, then check the widget tree and what the script logged.
class PluginWidgetsTest : public PluginTest {
 protected:
  /// Starts a plugin whose tool options card draws `body` (JavaScript with `ui` in scope);
  /// `prelude` runs first at module level.
  void StartCard(const std::string& body, const std::string& prelude = "") {
    // The prelude runs once per start, while the body runs again on each draw. Values that must
    // last from one draw to the next are therefore kept on globalThis, not in the body's local
    // variables.
    const auto started = Start(prelude +
                               "\nexport function activate(context) {\n  globalThis.context = context;\n"
                               "  context.registerTool({ id: 'w', title: 'W', options(ui) {\n" +
                               body + "\n  } });\n}\n");
    ASSERT_FALSE(started) << *started;
  }
  /// Draws the card with `changes`; the widget tree.
  json Card(const std::string& changes = "{}") { return json::parse(Draw("draw", "@tool/w", changes)); }
  /// The error of a draw that must fail.
  std::string Failure(const std::string& changes = "{}") {
    // Uses Surface rather than Draw, since the error itself is the result wanted here.
    const Answer answer = Surface("draw", "@tool/w", changes);
    EXPECT_TRUE(answer.error);
    // EXPECT does not stop the function, so value_or keeps a missing error from being
    // dereferenced.
    return answer.error.value_or("");
  }
};

// A key is the path of enclosing labels plus the widget's own part. Changes are matched by key, so
// two widgets alike must still get different keys.
TEST_F(PluginWidgetsTest, KeysRepeatWithACountAndEscapeSeparators) {
  StartCard(R"js(
    ui.section('S', () => {
      console.log(ui.button('Delete'), ui.button('Delete'));
    });
    ui.text('t');
    ui.text('t');
    ui.readOnly('a/b', 1);
    ui.readOnly('50%', 2, { id: 'x#y' });
    ui.row(() => ui.spacing());
  )js");
  // Addresses the second of two buttons with the same label; only that one may return true.
  const json tree = Card(R"({"/S/Delete#2": true})");
  ASSERT_EQ(tree.size(), 6u) << tree;
  EXPECT_EQ(tree[0]["key"], "/S");
  EXPECT_EQ(tree[0]["children"][0]["key"], "/S/Delete");
  EXPECT_EQ(tree[0]["children"][1]["key"], "/S/Delete#2");
  EXPECT_EQ(output_, "false true\n");
  // Text widgets are keyed by their kind and not by their content, so text that changes between
  // draws keeps its key.
  EXPECT_EQ(tree[1]["key"], "/text");
  EXPECT_EQ(tree[2]["key"], "/text#2");
  EXPECT_EQ(tree[3]["key"], "/a%2Fb");
  // The slash and the hash sign have a meaning inside keys, so they are percent-encoded when they
  // occur in a label.
  EXPECT_EQ(tree[4]["key"], "/x%23y");
  // An explicit id takes the place of the label in the key and is escaped in the same way.
  EXPECT_EQ(tree[5]["label"], "row");
  // A row has no label argument, yet it still adds a level to its children's keys.
  EXPECT_EQ(tree[5]["children"][0]["key"], "/row/spacing");
}

// Sends one change to each of ten widgets, with some values of the wrong type or out of range, to
// show which are taken, converted or ignored.
TEST_F(PluginWidgetsTest, ChangesOfTheRightTypeBecomeReturnValuesAndShowInTheTree) {
  StartCard(R"js(
    const results = [
      ui.number('N', 1.5, { min: 0 }),
      ui.integer('I', 2.4),
      ui.checkbox('C', false),
      ui.dropdown('D', 'b', ['a', 'b', 'c']),
      ui.radio('R', 'z', ['a', 'b']),
      ui.textField('T', 'old'),
      ui.color('Col', { r: 0, g: 0, b: 0 }),
      ui.tree('Tree', [{ id: 'a', children: [{ id: 'b' }] }], null),
      ui.table('Tab', ['Name', { title: 'Size', numeric: true }], [{ id: 'r1', cells: ['x', 2] }], []),
      ui.slider('S', 0.5, { integer: true, max: 10 }),
    ];
    console.log(JSON.stringify(results));
  )js");
  const json tree =
      Card(R"({"/N": 3.25, "/I": 6.7, "/C": "yes", "/D": 2, "/R": 5, "/T": "new", "/Col": {"r": 1, "g": 0.5, "b": 0},)"
           R"( "/Tree": "b", "/Tab": ["r1"], "/S": 7.6})");
  // 6.7 becomes 7 for the integer and 7.6 becomes 8 for the integer slider. The checkbox ignores
  // the string and stays false. Index 2 selects `c`, but index 5 lies outside the two radio
  // choices, so `z` stays. The colour gains an alpha of 1.
  EXPECT_EQ(output_, R"([3.25,7,false,"c","z","new",{"r":1,"g":0.5,"b":0,"a":1},"b",["r1"],8])"
                     "\n");
  // The tree already shows the changed value in the draw that received it, not one draw later.
  EXPECT_EQ(tree[0]["number"], 3.25);
  EXPECT_EQ(tree[0]["min"], 0);
  // A limit the script did not give is left out of the tree and not sent as null.
  EXPECT_FALSE(tree[0].contains("max"));
  EXPECT_EQ(tree[0]["decimals"], 3);
  EXPECT_EQ(tree[2]["flag"], false);
  EXPECT_EQ(tree[3]["index"], 2);
  EXPECT_EQ(tree[4]["index"], -1);  // a value not among the choices
  // A tree item without a label shows its id.
  EXPECT_EQ(tree[7]["items"][0]["children"][0]["label"], "b");
  EXPECT_EQ(tree[8]["columns"][1]["numeric"], true);
  EXPECT_EQ(tree[8]["rows"][0]["cells"][1], "2");
  EXPECT_EQ(tree[9]["kind"], "integerSlider");
}

// Compares three ways to disable: on the widget, through nested ui.disabled calls, and as an
// option of a section.
TEST_F(PluginWidgetsTest, DisabledWidgetsIgnoreTheirChanges) {
  StartCard(R"js(
    console.log(ui.number('A', 5, { disabled: true }));
    ui.disabled(true, () => {
      ui.disabled(false, () => console.log(ui.number('B', 6)));
    });
    ui.section('S', () => console.log(ui.number('C', 7)), { disabled: true });
  )js");
  // The key is `/B` with no prefix, because ui.disabled adds neither a key level nor a node of its
  // own.
  const json tree = Card(R"({"/A": 1, "/B": 2, "/S/C": 3})");
  // A keeps 5. B keeps 6, since the inner ui.disabled(false) cannot undo the outer one. C does
  // take its 3: a section's option does not block changes to its children.
  EXPECT_EQ(output_, "5\n6\n3\n");
  EXPECT_EQ(tree[0]["disabled"], true);
  EXPECT_EQ(tree[1]["disabled"], true);
  EXPECT_EQ(tree[2]["disabled"], true);
  // The section carries the flag itself and does not copy it to the widgets inside.
  EXPECT_FALSE(tree[2]["children"][0].contains("disabled"));
}

// The form keeps two sets of values apart: the accepted ones, which it returns, and the draft,
// which its fields show while validate refuses it.
TEST_F(PluginWidgetsTest, ARefusedFormKeepsTheTypedValuesUntilNewValuesArrive) {
  StartCard(R"js(
    const shown = ui.form(globalThis.values, {
      age: { type: 'integer', label: 'Age' },
      name: { type: 'text' },
    }, { validate: (v) => (v.age < 0 ? { age: 'Too young', other: 'Check the form' } : undefined) });
    console.log(JSON.stringify(shown));
  )js",
            "globalThis.values = { age: 30, name: 'Ann' };");
  // Validate refuses -5, so the form returns 30 but goes on showing what was typed.
  json tree = Card(R"({"/age": -5})");
  EXPECT_EQ(output_, R"({"age":30,"name":"Ann"})"
                     "\n");
  EXPECT_EQ(tree[0]["number"], -5);
  EXPECT_EQ(tree[0]["error"], "Too young");
  // The message for `other` matches no field, so it becomes an error text after the two fields, at
  // index 2.
  EXPECT_EQ(tree[2]["kind"], "text");
  EXPECT_EQ(tree[2]["tone"], "error");
  EXPECT_EQ(tree[2]["text"], "Check the form");
  // The next draw without changes still shows the draft and its message.
  output_.clear();
  tree = Card();
  EXPECT_EQ(output_, R"({"age":30,"name":"Ann"})"
                     "\n");
  EXPECT_EQ(tree[0]["number"], -5);
  EXPECT_EQ(tree[0]["error"], "Too young");
  // An accepted change drops the draft.
  output_.clear();
  // With 4 the check passes: the new age is returned together with the untouched name, and the
  // message goes away.
  tree = Card(R"({"/age": 4})");
  EXPECT_EQ(output_, R"({"age":4,"name":"Ann"})"
                     "\n");
  EXPECT_FALSE(tree[0].contains("error"));
}

// Here the refused draft ends because the script passes other values, not because the user typed a
// valid one.
TEST_F(PluginWidgetsTest, NewValuesDropTheDraft) {
  // The button comes before the form, so a click replaces the values in time for the form in the
  // same draw. It also puts the form's field at index 1 of the tree.
  StartCard(R"js(
    if (ui.button('Reset')) globalThis.values = { age: 12 };
    const shown = ui.form(globalThis.values, { age: { type: 'number' } },
      { validate: (v) => (v.age < 0 ? { age: 'Too young' } : null) });
    console.log(shown.age);
  )js",
            "globalThis.values = { age: 30 };");
  EXPECT_EQ(Card(R"({"/age": -5})")[1]["number"], -5);
  // A draw without changes keeps the refused -5, which proves there is still a draft for the reset
  // to drop.
  EXPECT_EQ(Card()[1]["number"], -5);
  output_.clear();
  const json tree = Card(R"({"/Reset": true})");
  EXPECT_EQ(tree[1]["number"], 12);
  EXPECT_FALSE(tree[1].contains("error"));
  EXPECT_EQ(output_, "12\n");
}

// The item itself serves as its key, so a change names the item (`q`) and not its position, which
// would shift after a removal.
TEST_F(PluginWidgetsTest, ListsRemoveAndAddItemsInTheSameDraw) {
  StartCard(R"js(
    const items = ui.list('Points', ['p', 'q', 'r'], (item) => ui.readOnly('Item', item),
      { remove: true, add: () => 's', key: (item) => item });
    console.log(items.join(','));
  )js");
  json tree = Card(R"({"/Points/q/remove": true})");
  // The returned array already lacks the removed item, so the script can store it at once.
  EXPECT_EQ(output_, "p,r\n");
  EXPECT_EQ(tree[0]["kind"], "section");
  EXPECT_EQ(tree[0]["children"][0]["key"], "/Points/p/item");
  // The label counts positions from 1, while the key is built from the item's own key.
  EXPECT_EQ(tree[0]["children"][0]["label"], "1");
  EXPECT_EQ(tree[0]["children"].back()["key"], "/Points/add");
  output_.clear();
  Card(R"({"/Points/add": true})");
  // `q` is back because the body passes a fresh array literal on each draw. The list does not
  // remember the earlier removal; keeping the result is up to the script.
  EXPECT_EQ(output_, "p,q,r,s\n");
}

// An outline is drawn by default only where nothing else was asked for: a shape with just a fill
// gets none, and a null stroke turns it off even when there is no fill.
TEST_F(PluginWidgetsTest, CanvasShapesFollowTheOutlineRule) {
  StartCard(R"js(
    const event = ui.canvas('Plot', 80, (canvas, e) => {
      canvas.rect(0, 0, 10, 5, { fill: { r: 1, g: 0, b: 0 } });
      canvas.rect(0, 0, 10, 5, { stroke: null });
      canvas.line([[0, 0], [1, 1]]);
      canvas.text([2, 2], 'hi');
      canvas.circle([5, 5], -1, { id: 'c' });
      if (e) canvas.text([e.x, e.y], e.type);
    });
    console.log(JSON.stringify(event));
  )js");
  const json tree =
      Card(R"({"/Plot": {"type": "click", "x": 3, "y": 4, "dx": 0, "dy": 0, "item": "", "button": 0}})");
  const json& shapes = tree[0]["shapes"];
  // The sixth shape is drawn only when the callback receives an event, so this count also proves
  // that the click got there.
  ASSERT_EQ(shapes.size(), 6u) << tree;
  EXPECT_EQ(shapes[0]["shape"], "polygon");
  // A rectangle is sent as a polygon of four corners, from (0, 0) through (10, 0) and (10, 5) to
  // (0, 5).
  EXPECT_EQ(shapes[0]["points"], json::parse("[[0,0],[10,0],[10,5],[0,5]]"));
  EXPECT_TRUE(shapes[0]["stroke"].is_null());
  EXPECT_EQ(shapes[0]["fill"]["a"], 1);
  EXPECT_TRUE(shapes[1]["stroke"].is_null());
  EXPECT_TRUE(shapes[1]["fill"].is_null());
  // With no style at all, the line gets the default stroke colour.
  EXPECT_EQ(shapes[2]["stroke"], json::parse(R"({"r":0.85,"g":0.87,"b":0.9,"a":1})"));
  EXPECT_TRUE(shapes[3]["stroke"].is_null());
  // A negative radius is raised to 0, and the shape still takes its place in the list.
  EXPECT_EQ(shapes[4]["radius"], 0);
  EXPECT_EQ(shapes[5]["text"], "click");
  EXPECT_EQ(output_, R"({"type":"click","x":3,"y":4,"dx":0,"dy":0,"item":null,"button":0})"
                     "\n");
}

// Each row pairs one call with the exact error it must give. The calls run one at a time, as the
// first error ends the draw.
TEST_F(PluginWidgetsTest, MisusedWidgetsThrowTheirMessages) {
  struct Row {
    const char* call;
    const char* error;
  };
  const Row rows[] = {
      {"ui.text('x', 5)", "TypeError: Widget options must be objects"},
      {"ui.text('x', { tone: 'loud' })", "RangeError: Text tones are normal, muted, success, warning, error"},
      {"ui.textField('x', 5)", "TypeError: Text field values must be strings"},
      {"ui.number('x', 1, { id: '' })", "TypeError: Widget ids must be non-empty strings"},
      {"ui.checkbox('x', 1)", "TypeError: Checkbox and toggle values must be booleans"},
      {"ui.dropdown('x', 'a', [1])", "TypeError: Choices must be an array of strings"},
      {"ui.slider('x', 1, { min: 2, max: 1 })", "RangeError: A slider's min must be less than its max"},
      {"ui.material('x', 3)", "TypeError: A material field's value must be a Material or null"},
      {"ui.image({})", "TypeError: ui.image shows an image from context.loadImage or context.createImage"},
      {"ui.table('x', [], [], null)", "TypeError: A table needs an array of columns"},
      {"ui.table('x', ['a'], [{ id: 1 }], null)",
       "TypeError: Table rows must be objects with a string id and an array of cells"},
      {"ui.canvas('x', 10, 5)", "TypeError: A canvas needs a function that draws its content"},
      {"ui.canvas('x', 10, (c) => c.line([[0, 0]]))", "TypeError: A canvas line needs two or more [x, y] points"},
      {"ui.canvas('x', 10, (c) => c.line([[0, 0], [1, NaN]]))", "TypeError: Canvas points must be [x, y] arrays"},
      {"ui.columns([])", "TypeError: columns needs an array of functions, one per column"},
      {"ui.tabs(3)", "TypeError: tabs needs an object from tab title to a function that draws the tab"},
      {"ui.row(async () => {})", "TypeError: Drawing must be synchronous: don't use async functions or await in draw"},
      {"ui.list('x', [1, 1], () => {}, { key: (i) => i })",
       "TypeError: A list's items need different keys; '1' repeats"},
      {"ui.form({}, { a: { type: 'date' } })",
       "TypeError: The form field 'a' needs a type: text, textBox, number, integer, length, angle, slider, checkbox, "
       "toggle, radio, dropdown, color, material"},
      {"ui.form({}, {}, { validate: 3 })", "TypeError: A form's validate must be a function"},
      {"ui.form({ a: 1 }, { a: { type: 'number' } }, { validate: () => 5 })",
       "TypeError: A form's validate returns an object of messages by field, or nothing"},
  };
  for (const Row& row : rows) {
    // Adds the script call to any failure message, since all rows share the same assertions.
    SCOPED_TRACE(row.call);
    // Dumping the call as JSON gives a quoted and escaped JavaScript string. A direct eval inside
    // options then runs it with `ui` in scope.
    const auto set = Start(std::string("globalThis.call = ") + json(row.call).dump() +
                           ";\nexport function activate(context) {\n"
                           "  context.registerTool({ id: 'w', title: 'W', options(ui) { eval(globalThis.call); } });\n"
                           "}\n");
    ASSERT_FALSE(set) << *set;
    // The change to `/a` matters for the row whose validate returns 5: a form calls validate only
    // when one of its fields changed. The rows with widgets named `x` do not match the key.
    EXPECT_EQ(Failure(R"({"/a": 2})"), row.error);
  }
}

// Depth 63 means 63 rows around one spacing, which makes 64 levels and is just allowed.
TEST_F(PluginWidgetsTest, NestingBeyondSixtyFourLevelsIsRefused) {
  StartCard(R"js(
    const nest = (depth) => (depth === 0 ? ui.spacing() : ui.row(() => nest(depth - 1)));
    nest(globalThis.depth);
  )js",
            "globalThis.depth = 63;");
  const json tree = Card();
  int levels = 0;
  // Walks down the first child at each level. The break comes before the step to `children`,
  // because looking up a missing key through a const json is not allowed.
  for (const json* node = &tree; node->is_array() && !node->empty(); node = &(*node)[0]["children"]) {
    ++levels;
    if (!(*node)[0].contains("children")) break;
  }
  EXPECT_EQ(levels, 64);
  // Depth 64 gives 64 rows and the spacing, so 65 levels, one too many.
  const auto deeper = Start(
      "globalThis.depth = 64;\nexport function activate(context) {\n"
      "  context.registerTool({ id: 'w', title: 'W', options(ui) {\n"
      "    const nest = (depth) => (depth === 0 ? ui.spacing() : ui.row(() => nest(depth - 1)));\n"
      "    nest(globalThis.depth);\n  } });\n}\n");
  ASSERT_FALSE(deeper) << *deeper;
  EXPECT_EQ(Failure(), "RangeError: Widgets may nest at most 64 levels deep");
}

// An async validate returns a promise, not messages, so the form refuses it.
TEST_F(PluginWidgetsTest, AnAsynchronousValidateIsRefusedAndItsRestRunsInTheSameRun) {
  StartCard(R"js(
    ui.form({ a: 1 }, { a: { type: 'number' } }, { validate: async () => {
      await null;
      console.log('validated');
    } });
  )js");
  EXPECT_EQ(Failure(R"({"/a": 2})"),
            "TypeError: A form's validate must be synchronous: don't use async functions or await in it");
  // What follows the await still runs before the failed draw is over, so nothing is left to wake
  // up in a later one.
  EXPECT_EQ(output_, "validated\n");
  output_.clear();
  // Without a change validate is not called again, and the refused change does not make this draw
  // fail.
  Card();
  EXPECT_EQ(output_, "");
}

// The read-only rule belongs to the code that validate started, not to the moment it runs. The
// test tries an edit directly, in a reaction of the same run, and in one settled by the next draw.
TEST_F(PluginWidgetsTest, ValidateStaysReadOnlyAfterAwaitInThisRunAndLaterOnes) {
  StartCard(R"js(
    const edit = (when) => {
      try {
        plenora.activeModel.operation('Edit', () => {});
        console.log(when + ': edited');
      } catch (error) {
        console.log(when + ': ' + error.message);
      }
    };
    if (globalThis.release) {
      globalThis.release();
      edit('draw');
    }
    ui.form({ a: 1 }, { a: { type: 'number' } }, { validate: (v) => {
      edit('now');
      Promise.resolve().then(() => edit('then'));
      new Promise((resolve) => { globalThis.release = resolve; }).then(() => edit('later'));
      return null;
    } });
  )js");
  // On this first draw `release` is not set yet, so only the two attempts made by validate are
  // logged.
  Card(R"({"/a": 2})");
  const std::string refusal =
      "A form's validate only checks the values; change the model, the selection or the tool with the values the "
      "form returns";
  EXPECT_EQ(output_, "now: " + refusal + "\nthen: " + refusal + "\n");
  // The next draw settles the promise that validate set up: the draw itself may edit, the
  // reaction made in validate still may not.
  output_.clear();
  Card();
  // The draw's own line comes first because promise reactions wait until the synchronous code is
  // done. No new `now` line appears, since this draw has no change to validate.
  EXPECT_EQ(output_, "draw: edited\nlater: " + refusal + "\n");
}

}  // namespace
