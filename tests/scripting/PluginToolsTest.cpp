// Plugin tools: registration, the host's queued events, handler runs, the tool state and the
// preview shapes that the tool's draw describes.
#include <gtest/gtest.h>

#include "support/PluginFixture.h"

namespace {

using scripting_testing::PluginTest;

// Gives an entity's id as decimal text, so the tests can splice it into event JSON and into the
// output they expect.
std::string IdText(const model::Entity& entity) { return std::to_string(entity.Id().GetValue()); }

// Each test starts one plugin with a single tool, feeds it JSON events through Draw or Surface,
// then compares the console text in output_, the returned state or the native calls kept in
// plugin_.
class PluginToolsTest : public PluginTest {
 protected:
  /// Starts a plugin whose activate registers the tool `definition` (a JavaScript object
  /// literal) as `tool`, with `extra` run after it.
  void StartTool(const std::string& definition, const std::string& extra = "") {
    // `tool` is declared at module level so that handlers and draw can still reach it after
    // activate has returned. The definition is spliced into activate itself, so its functions can
    // also use `context`.
    const auto started = Start("let tool;\nexport function activate(context) {\n  tool = context.registerTool(" +
                               definition + ");\n" + extra + "\n}\n");
    // ASSERT macros return from the enclosing function, so this helper must return void. The
    // message streamed on failure is the plugin's own start error.
    ASSERT_FALSE(started) << *started;
  }
};

// The queue holds five events. The two moves have no handler and leave no trace, and the last
// three each reach their own callback.
TEST_F(PluginToolsTest, HandlersRunForTheirEventsAndDrawRunsOncePerRun) {
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    onMouseDown(e) { console.log('down', e.x, e.y, e.shift, e.key, e.point, this.title); },
    onValue(text, e) { console.log('value', text, e.type); },
    onCancel(reason, e) { console.log('cancel', reason, e.type); },
    draw(view) { console.log('draw'); } })js");
  // Comparing the whole list, not just searching it, also rejects a second registration of the
  // same tool.
  EXPECT_EQ(
      plugin_.CallsTo("registerCommand"),
      std::vector<std::string>{
          R"(registerCommand("demo.tool", "Tool", "", "always", false, "", false, true, "", false, true, true))"});
  // Drops whatever was logged while starting, so that the next comparison sees the output of one
  // run only.
  output_.clear();
  const std::string state =
      Draw("tool", "demo.tool",
           R"([{"type":"move","x":1,"y":2},{"type":"move","x":3,"y":4},{"type":"down","x":5,"y":6,"shift":true},)"
           R"({"type":"value","text":"2m"},{"type":"cancel","reason":"escape"}])");
  // `draw` appears once and last: the whole queue is handled before the preview is described. The
  // down event carried no key or point, and the handler reads both as null. `this` is the tool,
  // which is why its title prints.
  EXPECT_EQ(output_, "down 5 6 true null null Tool\nvalue 2m value\ncancel escape cancel\ndraw\n");
  // A tool that sets nothing still reports every field, so the state has the same form on each
  // run.
  EXPECT_EQ(state, R"({"status":"","measurementLabel":"","measurement":"","reference":null,"shapes":[]})");
  output_.clear();
  Draw("tool", "demo.tool", "[]");
  // An empty queue still leads to one draw.
  EXPECT_EQ(output_, "draw\n");
}

// The first event is handled at the root and opens a group halfway through; the second must then
// be read in that group's coordinates, although both were queued together.
TEST_F(PluginToolsTest, PositionsFollowTheContextAHandlerOpened) {
  // The hook sees native calls by name. It turns the script's showMessage into entering group 0,
  // which changes the context while a handler is still running.
  plugin_.hook = [&](const std::string& native, scripting::Call&) {
    if (native == "showMessage") Enter(0);
  };
  // `this.entered` survives between events because `this` is the tool object, so the group is
  // entered once and the second event finds it already open.
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    onMouseDown(e) {
      console.log(e.point.position, e.point.worldPosition, e.point.inferences);
      if (!this.entered) { this.entered = true; context.showMessage('enter'); }
      tool.reference = e.point.position;
      tool.status = 42;
      tool.measurement = { label: 'Length', value: 1.5 };
    } })js",
            "globalThis.context = context;");
  const std::string down = R"({"type":"down","point":{"position":[11,0,0],"inferences":["endpoint"]}})";
  const std::string state = Draw("tool", "demo.tool", "[" + down + "," + down + "]");
  // Both events sit at world x 11. Before entering, local and world agree; afterwards the local x
  // is 1, because the group's origin is at x 10. worldPosition stays at 11 throughout.
  EXPECT_EQ(output_,
            "Point3d(11, 0, 0) Point3d(11, 0, 0) [\"endpoint\"]\n"
            "Point3d(1, 0, 0) Point3d(11, 0, 0) [\"endpoint\"]\n");
  // The reference is kept in the group's coordinates and sent in world coordinates.
  EXPECT_EQ(state,
            R"({"status":"42","measurementLabel":"Length","measurement":"1.5","reference":[11,0,0],"shapes":[]})");
}

// Two identical events refer to the same ids, and the first handler erases some of those entities.
// The second shows how stale ids are resolved.
TEST_F(PluginToolsTest, ErasedEntitiesAreNullOrLeftOutOfPaths) {
  const std::string face = IdText(model_.RootContext().Faces().at(0));
  const std::string first = IdText(GroupAt(0)), second = IdText(GroupAt(1));
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    onMouseDown(e) {
      console.log(String(e.point.face), e.point.vertex, e.point.path.length, e.picked && e.picked.path.length);
      if (e.point.face) {
        const model = plenora.activeModel;
        model.operation('Erase', () => {
          model.entities.erase(e.point.face);
          model.entities.erase(e.point.path[0]);
        });
      }
    } })js");
  // The ids go in as bare JSON numbers. The point has a path of two groups, while `picked` has a
  // path holding only the first one.
  const std::string down = R"({"type":"down","point":{"position":[0,0,0],"face":)" + face +
                           R"(,"vertex":null,"path":[)" + first + "," + second + R"(]},"picked":{"leaf":)" + face +
                           R"(,"path":[)" + first + "]}}";
  // Both events must go in one call, so that the second is already queued with its ids when the
  // first handler erases them.
  Draw("tool", "demo.tool", "[" + down + "," + down + "]");
  // After the erase, the face reads as null, the point's path shrinks from 2 to 1 because the
  // second group survives, and `picked` remains an object whose path is empty.
  EXPECT_EQ(output_, "Face(" + face + ") null 2 1\nnull null 1 0\n");
}

// Tries select three times in one run: in a handler, directly in draw, and in a promise reaction
// made by draw.
TEST_F(PluginToolsTest, SelectIsRefusedInDrawAndAcceptedInAHandler) {
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    onMouseDown() { tool.select(); },
    draw() {
      try { tool.select(); } catch (error) { console.log(error.message); }
      Promise.resolve().then(() => {
        try { tool.select(); } catch (error) { console.log('later: ' + error.message); }
      });
    } })js");
  Draw("tool", "demo.tool", R"([{"type":"down"}])");
  // One entry for three attempts: only the handler's call reached the host.
  EXPECT_EQ(plugin_.selectedTools, std::vector<std::string>{"demo.tool"});
  // The `later:` line shows that the ban also covers code which draw deferred, so a promise is no
  // way around it.
  EXPECT_EQ(output_,
            "A tool's draw only describes its preview; select tools in its event handlers\n"
            "later: A tool's draw only describes its preview; select tools in its event handlers\n");
}

// Group 0 is entered before the plugin starts, so each model point below moves by 10 along x on
// its way to the state.
TEST_F(PluginToolsTest, PreviewShapesCarryTheirStyleInWorldCoordinates) {
  Enter(0);
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    draw(view) {
      view.points([[0, 0, 0]]);
      view.lines([[0, 0, 0], [1, 0, 0]], { color: { r: 1, g: 0, b: 0 }, width: -2, stipple: 'dashed' });
      view.polyline([[5, 6], [7, 8]], { screen: true });
      view.text([0, 0, 1], 12, { stipple: 'dotted' });
      view.box([0, 0, 0], [1, 2, 3]);
    } })js");
  const std::string state = Draw("tool", "demo.tool", "[]");
  // Without a style, a point gets the default colour, width 6 and a solid stipple.
  EXPECT_NE(state.find(R"({"kind":"points","points":[[10,0,0]],"screen":false,)"
                       R"("color":{"r":0.1,"g":0.1,"b":0.1,"a":1},"width":6,"stipple":"solid"})"),
            std::string::npos)
      << state;
  // The width of -2 is raised to 0, and the colour given without an alpha gets alpha 1.
  EXPECT_NE(state.find(R"({"kind":"lines","points":[[10,0,0],[11,0,0]],"screen":false,)"
                       R"("color":{"r":1,"g":0,"b":0,"a":1},"width":0,"stipple":"dashed"})"),
            std::string::npos)
      << state;
  // Screen points keep their two coordinates and are not shifted by the open group.
  EXPECT_NE(state.find(R"({"kind":"polyline","points":[[5,6],[7,8]],"screen":true,)"), std::string::npos) << state;
  // The text was passed as the number 12 and arrives as a string.
  EXPECT_NE(state.find(R"("stipple":"dotted","text":"12"})"), std::string::npos) << state;
  // Twelve edges of the box, the first from corner 0 to corner 1, the last from 3 to 7.
  EXPECT_NE(state.find(R"({"kind":"lines","points":[[10,0,0],[11,0,0],[10,2,0],[11,2,0],)"), std::string::npos)
      << state;
  // Points are taken in pairs, one pair per edge. Corner 3 is local (1, 2, 0) and corner 7 is (1,
  // 2, 3), which gives x 11 in the world.
  EXPECT_NE(state.find(R"([10,2,0],[10,2,3],[11,2,0],[11,2,3]],"screen":false)"), std::string::npos) << state;
  // The searches above only see the two ends of the box's point list, so the script parses the
  // state and counts: 12 edges with 2 points each make 24. The box is drawn last, hence index -1.
  const std::string check =
      "import json, sys\n"
      "state = json.loads(open(sys.argv[1]).readline())\n"
      "box = state['shapes'][-1]\n"
      "assert box['kind'] == 'lines' and len(box['points']) == 24, box\n";
  EXPECT_TRUE(CheckWithPython({state}, check)) << state;
}

// Every misuse is caught inside the script and logged, so one start and one draw cover all the
// cases, and a call that wrongly passed would show as `accepted` or `drawn`.
TEST_F(PluginToolsTest, MisusedDefinitionsAndViewsThrow) {
  const auto started = Start(R"js(
export function activate(context) {
  const tries = [
    () => context.registerTool(null),
    () => context.registerTool({ id: 'a b', title: 'T' }),
    () => context.registerTool({ id: 'a', title: '' }),
    () => context.registerTool({ id: 'a', title: 'T', onMouseMove: 3 }),
    () => context.registerTool({ id: 'a', title: 'T', tip: 3 }),
  ];
  for (const attempt of tries) {
    try { attempt(); console.log('accepted'); } catch (error) { console.log(error.name + ': ' + error.message); }
  }
  context.registerTool({ id: 'v', title: 'View', draw(view) {
    const views = [
      () => view.lines([[0, 0, 0], [1, 0, 0]], { stipple: 'dash' }),
      () => view.box([0, 0, 0], [1, 2, 3], { screen: true }),
      () => view.box([0, 0, 0], [1, 2, 3], { transformation: 5 }),
      () => view.polyline([[1]], { screen: true }),
      () => view.lines([], 7),
      () => view.image({}, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]),
    ];
    for (const attempt of views) {
      try { attempt(); console.log('drawn'); } catch (error) { console.log(error.name + ': ' + error.message); }
    }
  } });
}
)js");
  ASSERT_FALSE(started) << *started;
  EXPECT_EQ(output_,
            "TypeError: registerTool expects a tool definition object\n"
            "TypeError: Tool ids must be letters, digits, dots, dashes or underscores\n"
            "TypeError: Tool titles must be non-empty strings\n"
            "TypeError: A tool's onMouseMove must be a function\n"
            "TypeError: A tool's tip, shortcut and icon must be strings\n");
  // Only the valid tool `v` reached the host. The five refused definitions threw before making any
  // native call, so nothing is left half registered.
  EXPECT_TRUE(plugin_.CallsTo("registerCommand").size() == 1);
  output_.clear();
  Draw("tool", "v", "[]");
  // The lines follow the order of the `views` array. Since the plugin catches each error, the draw
  // as a whole succeeds.
  EXPECT_EQ(output_,
            "RangeError: A stipple is \"solid\", \"dashed\" or \"dotted\"\n"
            "TypeError: Boxes are in model space; draw screen rectangles with polyline\n"
            "TypeError: A box's transformation must be a Transformation\n"
            "TypeError: Screen points must be [x, y] arrays\n"
            "TypeError: Preview styles must be objects\n"
            "TypeError: view.image draws an image from context.loadImage or context.createImage\n");
}

TEST_F(PluginToolsTest, AsynchronousHandlersAreRefusedAndTheirRestRunsInTheSameRun) {
  StartTool(R"js({ id: 'demo.tool', title: 'Tool',
    async onMouseDown() {
      await null;
      console.log('continued');
      try { tool.select(); console.log('selected'); } catch (error) { console.log(error.message); }
    } })js");
  // Surface hands back the answer together with its error, which is what a run that is meant to
  // fail has to be checked by.
  const auto answer = Surface("tool", "demo.tool", R"([{"type":"down"},{"type":"down"}])");
  // This must be a fatal check, because the next line dereferences the error.
  ASSERT_TRUE(answer.error);
  EXPECT_EQ(*answer.error, "TypeError: Tool handlers must be synchronous: don't use async functions or await");
  // The refused handler's continuation ran once, in this run under its lease; the second
  // event was not handled.
  EXPECT_EQ(output_, "continued\nselected\n");
  output_.clear();
  // A name the plugin never registered fails with an error of its own and runs no script handler,
  // so the output stays empty.
  const auto unknown = Surface("tool", "other", "[]");
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(*unknown.error, "ReferenceError: This plugin has no such tool");
  EXPECT_EQ(output_, "");
}

// The options surface is named after the tool with `@tool/` in front, and the same name is the key
// to its open state.
TEST_F(PluginToolsTest, AnOptionsFunctionAddsASurfaceThatFollowsActivation) {
  StartTool("{ id: 'demo.tool', title: 'Tool', options(ui) {} }");
  EXPECT_EQ(plugin_.CallsTo("addSurface"),
            std::vector<std::string>{R"(addSurface("@tool/demo.tool", "Tool", "toolOptions", false, 0, 0))"});
  // The surface opens and closes through the tool's own activate and deactivate events; the script
  // has no handlers for them and makes no call itself.
  Draw("tool", "demo.tool", R"([{"type":"activate"}])");
  EXPECT_TRUE(plugin_.open["@tool/demo.tool"]);
  Draw("tool", "demo.tool", R"([{"type":"deactivate"}])");
  EXPECT_FALSE(plugin_.open["@tool/demo.tool"]);
}

}  // namespace
