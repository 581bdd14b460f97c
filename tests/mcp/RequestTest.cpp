// The argument rules of queued tools: what they accept, what they store, what they refuse.
#include <gtest/gtest.h>

#include "mcp/Request.h"

namespace {

using nlohmann::json;

// Gives the filled request, or nothing when the arguments are refused; ReadToolArguments reports a
// refusal by returning a value. The kind is set first because it tells the reader which rules
// apply. The tool has to be one that KindForTool knows, as its result is dereferenced unchecked.
std::optional<mcp::Request> Read(const char* tool, const char* arguments) {
  mcp::Request request;
  request.kind = *mcp::KindForTool(tool);
  if (mcp::ReadToolArguments(request, json::parse(arguments))) return std::nullopt;
  return request;
}

TEST(ToolArguments, RefusesWhatBreaksARule) {
  // Many rows sit just past a limit whose last good value is accepted in the next test: 60001 ms,
  // a width of 319, a padding of 0.41. Others aim at the conversion: 1e39 is too large for a
  // float, 4294967296 is 2^32 and would wrap to 0 in 32 bits, and a count of 2.0 is not an
  // integer. scene_show needs either a name or an index, not both and not neither.
  const std::pair<const char*, const char*> kRefused[] = {
      {"mouse_move", "{}"},
      {"mouse_move", R"({"x":-1,"y":0})"},
      {"mouse_move", R"({"x":0,"y":1e39})"},
      {"mouse_click", R"({"x":0,"y":0,"count":2.0})"},
      {"mouse_click", R"({"x":0,"y":0,"count":4})"},
      {"mouse_click", R"({"x":0,"y":0,"button":"Left"})"},
      {"mouse_scroll", R"({"x":0,"y":0})"},
      {"mouse_scroll", R"({"x":0,"y":0,"deltaX":0,"deltaY":0})"},
      {"mouse_button", R"({"x":0,"y":0,"button":"left"})"},
      {"mouse_button", R"({"x":0,"y":0,"button":"left","state":"press"})"},
      {"mouse_drag", R"({"fromX":0,"fromY":0,"toX":1,"toY":1,"durationMs":60001})"},
      {"mouse_drag", R"({"fromX":0,"fromY":0,"toX":1,"toY":1,"durationMs":-1})"},
      {"mouse_drag", R"({"fromX":0,"fromY":0,"toX":1,"toY":1,"durationMs":4294967296})"},
      {"key", R"({"key":""})"},
      {"key", R"({"key":"a","state":"tap"})"},
      {"key", R"({"key":"a","modifiers":["ctrl","ctrl"]})"},
      {"type_text", "{}"},
      {"recording_start", R"({"outputDirectory":"d","fps":61})"},
      {"capture_configure", R"({"width":319,"height":240})"},
      {"capture_configure", R"({"width":320})"},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[1,0,0],"up":[0,0,1,0],"perspective":true,"fieldOfView":45}})"},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[1,0,0],"up":[0,0,1],"perspective":true,"fieldOfView":180}})"},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[1,0,0],"up":[0,0,1],"fieldOfView":45}})"},
      {"camera_fit", R"({"target":"model","bounds":{"min":[0,0,0],"max":[1,1,1]}})"},
      {"camera_fit", R"({"view":"isometric"})"},
      {"camera_fit", R"({"padding":0.41})"},
      {"camera_fit", R"({"bounds":{"min":[0,1,0],"max":[1,0,1]}})"},
      {"state_get", R"({"a":1})"},
      {"state_get", "null"},
      {"quit", "[]"},
      {"scene_show", "{}"},
      {"scene_show", R"({"name":"a","index":1})"},
      {"scene_show", R"({"name":""})"},
      {"run_script", R"({"source":""})"},
      {"run_script", R"({"source":"1","timeoutMs":0})"},
      {"run_script", R"({"source":"1","timeoutMs":600001})"},
      {"screenshot", R"({"path":""})"},
  };
  for (const auto& [tool, arguments] : kRefused) EXPECT_FALSE(Read(tool, arguments)) << tool << " " << arguments;
}

// Checks the defaults of arguments left out as well as the values given.
TEST(ToolArguments, StoresWhatItAccepts) {
  auto move = Read("mouse_move", R"({"x":10.5,"y":0})");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->x, 10.5f);
  // Not asked for in the arguments: a mouse move captures by default, while state_get below does
  // not.
  EXPECT_TRUE(move->capture);
  auto drag = Read("mouse_drag", R"({"fromX":0,"fromY":0,"toX":1,"toY":1})");
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->durationMs, 300u);
  // The upper limit itself is allowed.
  EXPECT_EQ(Read("mouse_drag", R"({"fromX":0,"fromY":0,"toX":1,"toY":1,"durationMs":60000})")->durationMs, 60000u);
  // One of the two deltas is enough, provided it is not zero.
  EXPECT_EQ(Read("mouse_scroll", R"({"x":0,"y":0,"deltaY":-3})")->deltaY, -3.0f);
  EXPECT_EQ(Read("mouse_button", R"({"x":0,"y":0,"button":"right","state":"up"})")->buttonUp, 1u);
  EXPECT_EQ(Read("recording_mark", R"({"caption":""})")->durationMs, 0u);
  EXPECT_TRUE(Read("type_text", R"({"text":""})"));
  EXPECT_TRUE(Read("capture_configure", R"({"width":320,"height":240})"));
  EXPECT_TRUE(Read("camera_fit", R"({"padding":0.4})"));
  // The box has no depth in y, 0 to 0. Equal limits are accepted; a minimum above its maximum is
  // refused.
  auto flat = Read("camera_fit", R"({"bounds":{"min":[0,0,0],"max":[1,0,1]},"view":"top","perspective":false})");
  // Tests that the three optionals are present. For perspective that is not its value, which is
  // false here and is read through the dereference below.
  ASSERT_TRUE(flat && flat->bounds && flat->view && flat->perspective);
  EXPECT_EQ(*flat->view, mcp::FitView::Top);
  EXPECT_FALSE(*flat->perspective);
  EXPECT_EQ(flat->bounds->max[2], 1.0);
  EXPECT_TRUE(Read("camera_fit", R"({"target":"selection"})")->fitSelection);
  auto scene = Read("scene_show", R"({"index":3})");
  EXPECT_EQ(scene->sceneIndex, 3u);
  // The field that was not given stays empty, which tells a choice by index from one by name.
  EXPECT_TRUE(scene->sceneName.empty());
  auto state = Read("state_get", "{}");
  EXPECT_FALSE(state->capture);
  auto script = Read("run_script", R"({"source":"1"})");
  EXPECT_EQ(script->timeoutMs, 30000u);
  auto camera = Read("camera_set", R"({"camera":{"eye":[1,2,3],"target":[0,0,0],"up":[0,0,1],"perspective":false,"fieldOfView":30},"durationMs":5})");
  ASSERT_TRUE(camera);
  // The vectors were written as JSON integers and are accepted as floating-point numbers.
  EXPECT_EQ(camera->camera.GetEye().y, 2.0);
  EXPECT_FALSE(camera->camera.IsPerspective());
  // The duration of a camera move has a field of its own, apart from the durationMs that a drag
  // fills.
  EXPECT_EQ(camera->cameraDurationMs, 5u);
}

TEST(ToolArguments, KeyChordsSplitIntoModifiersAndAKey) {
  struct Chord {
    const char* arguments;
    const char* key;
    std::vector<std::string> modifiers;
  };
  // Modifiers come out under one name, in lower case and in a fixed order, so "Shift+Ctrl+A" gives
  // control before shift, while the key keeps its case. A plus at the end can be the key itself:
  // "ctrl++" is control and "+". A modifier named both in the chord and in the list is stored
  // once, though a repeat within the list is refused.
  const Chord kChords[] = {
      {R"({"key":"ctrl+z"})", "z", {"control"}},
      {R"({"key":"Shift+Ctrl+A"})", "A", {"control", "shift"}},
      {R"({"key":"ctrl++"})", "+", {"control"}},
      {R"({"key":"++"})", "+", {}},
      {R"({"key":"+"})", "+", {}},
      {R"({"key":"z","modifiers":["ctrl","shift"]})", "z", {"control", "shift"}},
      {R"({"key":"ctrl+z","modifiers":["control"]})", "z", {"control"}},
      {R"({"key":"z","modifiers":["Ctrl"]})", "z", {"control"}},
  };
  for (const Chord& chord : kChords) {
    auto read = Read("key", chord.arguments);
    ASSERT_TRUE(read) << chord.arguments;
    EXPECT_EQ(read->key, chord.key) << chord.arguments;
    EXPECT_EQ(read->modifiers, chord.modifiers) << chord.arguments;
  }
  // "ctrl+" ends after its separator and leaves no key. "ctrl++b" splits into "ctrl", an empty
  // piece and "b", and the message quotes that empty piece.
  const std::pair<const char*, const char*> kMessages[] = {
      {R"({"key":"ctrl+"})", "Invalid arguments for tool key: `ctrl+` names no key after its modifiers"},
      {R"({"key":"hyper+x"})",
       "Invalid arguments for tool key: `hyper` in `hyper+x` is not a modifier; use shift, control (ctrl), alt (option) or super (command, cmd, meta)"},
      {R"({"key":"ctrl++b"})",
       "Invalid arguments for tool key: `` in `ctrl++b` is not a modifier; use shift, control (ctrl), alt (option) or super (command, cmd, meta)"},
  };
  for (const auto& [arguments, message] : kMessages) {
    // Built by hand instead of through Read, which drops the message.
    mcp::Request request;
    request.kind = mcp::RequestKind::Key;
    const auto refused = mcp::ReadToolArguments(request, json::parse(arguments));
    // Two checks in one: that there is a refusal, and that it carries a message, which is itself
    // optional.
    ASSERT_TRUE(refused && refused->message) << arguments;
    EXPECT_EQ(*refused->message, message);
  }
}

}  // namespace
