// The descriptors of both catalogues and the tools of each mode.
#include <utility>

#include "mcp/Tools.h"

namespace mcp {

using nlohmann::json;

// Builds the JSON descriptors that tell a client which tools exist and what arguments they take.
// ObjectSchema turns name and schema pairs into a closed object schema, Descriptor wraps one with
// a name and description, and the two catalogue functions collect the results into arrays.
// ToolsForMode joins those arrays for the session's mode, and UnknownToolMessage reads them back
// to explain a wrong name. The functions share no state and build fresh JSON on each call. The
// limits here only inform the client; ReadToolArguments applies its own copies, so the two must
// change together.
json ObjectSchema(const std::vector<std::pair<const char*, json>>& properties, const std::vector<const char*>& required) {
  json schema = {{"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}};
  // A name given twice keeps the last schema, and the order of the pairs is lost because
  // nlohmann::json sorts object keys.
  for (const auto& [name, property] : properties) schema["properties"][name] = property;
  // With no required names the `required` member is left out altogether, so ObjectSchema({}, {})
  // describes an object whose only valid value is `{}`.
  if (!required.empty()) {
    json names = json::array();
    for (const char* name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

// The result shape that Descriptor attaches by default. It does not forbid additional properties,
// so a tool may add members such as savedPath, camera or output, but a result that lacks one of
// these three breaks the advertised schema.
json CommonOutputSchema() {
  return {{"type", "object"},
          {"properties",
           {{"handled", {{"type", "boolean"}}},
            {"committed", {{"type", "boolean"}}},
            {"renderedFrame", {{"type", "integer"}, {"minimum", 0}}}}},
          {"required", {"handled", "committed", "renderedFrame"}}};
}

// A plain array of exactly three numbers, such as [0, 0, 1]. ReadVector checks the same length
// when the arguments arrive.
json Vector3Schema() {
  return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 3}};
}

namespace {

// Pass withOutput as false for a tool whose result is not the common
// handled/committed/renderedFrame object. MCP expects structured content matching outputSchema
// from a tool that declares one, so the flag has to follow what the tool really returns.
json Descriptor(const char* name, const char* description, json inputSchema, bool withOutput = true) {
  json tool = {{"name", name}, {"description", description}, {"inputSchema", std::move(inputSchema)}};
  if (withOutput) tool["outputSchema"] = CommonOutputSchema();
  return tool;
}

// A time in milliseconds of at most one minute, the same range that ReadInteger and
// ReadCameraDuration are given. It always advertises a default, so it does not suit a tool where
// leaving the duration out has a meaning of its own.
json Duration(int defaultMs) {
  return {{"type", "integer"}, {"minimum", 0}, {"maximum", 60000}, {"default", defaultMs}};
}

}  // namespace

// The tools offered in both modes. The constants at the top are schema fragments copied into
// several descriptors, so a change to one of them shows up in each tool that uses it.
json InputToolCatalog() {
  // Only the lower bound is fixed. The upper one depends on the current canvas size, so CheckPoint
  // tests it when the input is queued.
  const json coordinate = {{"type", "number"}, {"minimum", 0}};
  const json capture = {
      {"type", "boolean"}, {"default", true}, {"description", "Also return a screenshot; pass false to save context."}};
  // For tools where the button may be left out. mouse_button requires it, so that tool spells out
  // the same three names without a default.
  const json button = {{"type", "string"}, {"enum", {"left", "middle", "right"}}, {"default", "left"}};
  // Nine spellings that NormalizeModifier folds into shift, control, alt and super. uniqueItems
  // compares the spellings, just as ReadModifiers compares the raw elements.
  const json modifiers = {
      {"type", "array"},
      {"items",
       {{"type", "string"}, {"enum", {"shift", "control", "ctrl", "alt", "option", "super", "command", "cmd", "meta"}}}},
      {"uniqueItems", true},
      {"default", json::array()}};
  const json vector = Vector3Schema();
  // For tools without arguments; ReadToolArguments refuses anything but an empty object for them.
  const json none = ObjectSchema({}, {});

  json tools = json::array();
  // The path is optional but may not be empty: leaving it out is valid, while "" is refused by
  // ReadNonEmptyString.
  tools.push_back(Descriptor(
      "screenshot",
      "Capture the complete Plenora framebuffer as a PNG image after prior input has rendered. With a path, also "
      "write the PNG to that file, creating missing folders and replacing an existing file; the result's savedPath "
      "is the absolute path written. A relative path resolves against Plenora's working directory.",
      ObjectSchema({{"path", {{"type", "string"}, {"minLength", 1}}}}, {})));
  tools.push_back(Descriptor("mouse_move", "Move the pointer, resolve inference, and wait for the resulting frame to render.",
                             ObjectSchema({{"x", coordinate}, {"y", coordinate}, {"capture", capture}}, {"x", "y"})));
  // count is the number of down/up pairs QueueRequestInput queues, so 2 gives down, up, down, up
  // at the same point.
  tools.push_back(Descriptor(
      "mouse_click",
      "Click at framebuffer pixel coordinates and wait for the resulting frame to render. count 2 or 3 presses that "
      "often in quick succession, as a double or triple click, such as to enter a group. modifiers are held during "
      "the click, such as shift to add to the selection.",
      ObjectSchema({{"x", coordinate},
                    {"y", coordinate},
                    {"button", button},
                    {"count", {{"type", "integer"}, {"minimum", 1}, {"maximum", 3}, {"default", 1}}},
                    {"modifiers", modifiers},
                    {"capture", capture}},
                   {"x", "y"})));
  tools.push_back(Descriptor("mouse_button", "Press or release a mouse button at framebuffer pixel coordinates.",
                             ObjectSchema({{"x", coordinate},
                                           {"y", coordinate},
                                           {"button", {{"type", "string"}, {"enum", {"left", "middle", "right"}}}},
                                           {"state", {{"type", "string"}, {"enum", {"down", "up"}}}},
                                           {"capture", capture}},
                                          {"x", "y", "button", "state"})));
  // The two ends are named fromX/fromY and toX/toY here, while the request keeps the start in its
  // ordinary x and y fields.
  tools.push_back(Descriptor(
      "mouse_drag", "Drag a mouse button between framebuffer pixel coordinates, holding any modifiers throughout.",
      ObjectSchema({{"fromX", coordinate},
                    {"fromY", coordinate},
                    {"toX", coordinate},
                    {"toY", coordinate},
                    {"button", button},
                    {"durationMs", Duration(300)},
                    {"modifiers", modifiers},
                    {"capture", capture}},
                   {"fromX", "fromY", "toX", "toY"})));
  // Both deltas default to 0, so a call that gives neither satisfies this schema and is still
  // refused: ReadToolArguments enforces the nonzero rule that the description states.
  tools.push_back(Descriptor(
      "mouse_scroll",
      "Turn the mouse wheel at framebuffer pixel coordinates. Deltas are wheel notches; a positive deltaY scrolls up, "
      "which zooms the view in toward the pointer or scrolls a panel up. At least one delta must be nonzero.",
      ObjectSchema({{"x", coordinate},
                    {"y", coordinate},
                    {"deltaX", {{"type", "number"}, {"default", 0}}},
                    {"deltaY", {{"type", "number"}, {"default", 0}}},
                    {"capture", capture}},
                   {"x", "y"})));
  // The schema does not list the key names. An unknown name therefore passes argument reading and
  // is refused later, when QueueRequestInput finds no code for it. Chords in the key string are
  // split by KeyCombination.
  tools.push_back(Descriptor(
      "key",
      "Press or release a keyboard key, optionally with temporary modifiers. key is a letter, digit or punctuation "
      "character, or one of escape (esc), enter (return), tab, backspace, delete (del), insert, space, up, down, left, "
      "right (also arrowup and so on), pageup, pagedown, home, end, f1-f12, shift, control (ctrl), alt (option) and "
      "super (command, cmd, meta). A chord such as ctrl+z or ctrl+shift+z presses the modifiers for you. Plenora's "
      "undo is ctrl+z and redo ctrl+y on every platform.",
      ObjectSchema({{"key", {{"type", "string"}, {"minLength", 1}}},
                    {"state", {{"type", "string"}, {"enum", {"press", "down", "up"}}, {"default", "press"}}},
                    {"modifiers", modifiers},
                    {"capture", capture}},
                   {"key"})));
  // text has no minimum length: an empty string is accepted and queues no characters.
  tools.push_back(Descriptor("type_text", "Type UTF-8 text into Plenora.",
                             ObjectSchema({{"text", {{"type", "string"}}}, {"capture", capture}}, {"text"})));
  tools.push_back(Descriptor(
      "recording_start", "Record rendered PNG frames and timestamped synthetic input to a new local directory.",
      ObjectSchema({{"outputDirectory", {{"type", "string"}, {"minLength", 1}}},
                    {"fps", {{"type", "integer"}, {"minimum", 1}, {"maximum", 60}, {"default", 10}}},
                    {"title", {{"type", "string"}}}},
                   {"outputDirectory"})));
  tools.push_back(Descriptor("recording_stop",
                             "Save the final rendered frame and finish the input log and explainer storyboard.", none));
  // caption is required but may be empty, because it is read with ReadString and not with
  // ReadNonEmptyString.
  tools.push_back(Descriptor(
      "recording_mark", "Set the recording caption/label and hold the current state while continuing to render.",
      ObjectSchema({{"clearKeys", {{"type", "boolean"}, {"default", false}}},
                    {"caption", {{"type", "string"}}},
                    {"label", {{"type", "string"}}},
                    {"durationMs", Duration(0)}},
                   {"caption"})));
  // The size chosen here matters to later input, since points at or beyond the canvas width or
  // height are refused.
  tools.push_back(Descriptor(
      "capture_configure",
      "Set a fixed offscreen canvas in physical pixels, independent of window size. Inputs use these coordinates.",
      ObjectSchema({{"width", {{"type", "integer"}, {"minimum", 320}, {"maximum", 8192}}},
                    {"height", {{"type", "integer"}, {"minimum", 240}, {"maximum", 8192}}},
                    {"includeInterface", {{"type", "boolean"}, {"default", true}}},
                    {"hideAutomation", {{"type", "boolean"}, {"default", true}}}},
                   {"width", "height"})));
  tools.push_back(Descriptor("camera_get", "Copy the current camera values for later restoration with camera_set.", none));
  // The nested camera object is closed and needs all five members, so a partial camera is refused
  // and not merged with the current one. Field of view is in degrees, with 0 and 180 themselves
  // excluded.
  tools.push_back(Descriptor(
      "camera_set",
      "Restore a saved world-space camera without editing geometry. With durationMs the camera glides there, moving "
      "as scene glides do, and the call returns once it arrives. Navigating by hand stops a glide early; the result's "
      "camera is where it stopped.",
      ObjectSchema({{"camera", ObjectSchema({{"eye", vector},
                                              {"target", vector},
                                              {"up", vector},
                                              {"perspective", {{"type", "boolean"}}},
                                              {"fieldOfView",
                                               {{"type", "number"}, {"exclusiveMinimum", 0}, {"exclusiveMaximum", 180}}}},
                                             {"eye", "target", "up", "perspective", "fieldOfView"})},
                    {"durationMs", Duration(0)}},
                   {"camera"})));
  // Nothing is required, so `{}` frames the model. target and bounds exclude each other, which
  // ReadToolArguments enforces. view and perspective carry no default because leaving them out
  // means keeping what the view has now.
  tools.push_back(Descriptor(
      "camera_fit",
      "Frame the whole model, the selection or a box in the part of the viewport that docked panels leave visible, as "
      "Zoom Extents does, without editing geometry. view first turns to a standard view, and perspective:false "
      "switches to a parallel projection, which suits top and front views; without them the view direction and "
      "projection are kept. padding leaves that fraction of the visible area empty on each side. With durationMs the "
      "camera glides there.",
      ObjectSchema({{"target", {{"type", "string"}, {"enum", {"model", "selection"}}, {"default", "model"}}},
                    {"bounds", ObjectSchema({{"min", vector}, {"max", vector}}, {"min", "max"})},
                    {"view",
                     {{"type", "string"}, {"enum", {"iso", "top", "bottom", "front", "back", "left", "right"}}}},
                    {"perspective", {{"type", "boolean"}}},
                    {"padding", {{"type", "number"}, {"minimum", 0}, {"maximum", 0.4}, {"default", 0}}},
                    {"durationMs", Duration(0)}},
                   {})));
  tools.push_back(Descriptor("state_get",
                             "Inspect the active tool, selection, measurement, copy mode, inference lock and framing.", none));
  tools.push_back(Descriptor("quit", "Close Plenora.", none));
  return tools;
}

// The tools added in agent mode. UnknownToolMessage also searches this list in input mode, so a
// tool placed here gets the hint about --mcp=agent without further work.
json ScriptToolCatalog() {
  json tools = json::array();
  // timeoutMs runs from 1 ms to ten minutes and defaults to 30 seconds; 0 is refused, so it cannot
  // stand for "no limit".
  tools.push_back(Descriptor(
      "run_script",
      "Run JavaScript against the open model through Plenora's scripting API and return its console output, also in "
      "structuredContent.output. Each call has its own scope for const, let and class names; use var or globalThis to "
      "keep a value for later calls. The value of a final expression is printed, and top-level await is allowed. Wrap "
      "model edits in model.operation(name, () => { ... }) so each is one undo step. Look up the API with "
      "api_reference first rather than guessing names.",
      ObjectSchema({{"source", {{"type", "string"}, {"minLength", 1}}},
                    {"timeoutMs", {{"type", "integer"}, {"minimum", 1}, {"maximum", 600000}, {"default", 30000}}}},
                   {"source"})));
  // The only descriptor built with withOutput false, so it advertises no outputSchema.
  tools.push_back(Descriptor(
      "api_reference",
      "Look up the scripting API of this Plenora build in its TypeScript declarations. Without a query it lists every "
      "class, interface, type and function with a one-line summary. With a name, such as Selection or "
      "Model.operation, it returns that declaration with its documentation; with another word it returns the "
      "declarations and members whose names or comments contain it.",
      ObjectSchema({{"query", {{"type", "string"}}}}, {}), false));
  // discard defaults to false, so losing unsaved changes takes an explicit true from the client.
  tools.push_back(Descriptor(
      "open_model",
      "Open a Plenora (.plen) or .skp file, replacing the current model, and wait until it has loaded. "
      "Fails when the current model has unsaved changes unless discard is true. Entities kept in run_script variables "
      "belong to the old model afterward and throw when used. A relative path resolves against Plenora's working "
      "directory.",
      ObjectSchema({{"path", {{"type", "string"}, {"minLength", 1}}}, {"discard", {{"type", "boolean"}, {"default", false}}}},
                   {"path"})));
  tools.push_back(Descriptor(
      "save_model",
      "Save the model as a Plenora project (.plen), overwriting the file. Without a path it saves to the project it "
      "was opened from or last saved to. A relative path resolves against Plenora's working directory, where the MCP "
      "client started it, so prefer an absolute one; the result's savedPath is the absolute path written.",
      ObjectSchema({{"path", {{"type", "string"}, {"minLength", 1}}}}, {})));
  // Exactly one of name and index must be given. The schema lists neither as required;
  // ReadToolArguments refuses both together and none at all. durationMs is written out instead of
  // using Duration because it must have no default: leaving it out selects the model's own glide
  // time.
  tools.push_back(Descriptor(
      "scene_show",
      "Show a scene saved in the model, as clicking its tab in the Scenes panel does, by name or by position from 0, "
      "and wait until the camera has glided there. durationMs sets how long the glide takes, instead of the model's "
      "glide time; 0 jumps. The result's camera is the scene's view, or where the glide stopped if navigating by hand "
      "interrupted it. List scenes with run_script: plenora.activeModel.scenes.",
      ObjectSchema({{"name", {{"type", "string"}, {"minLength", 1}}},
                    {"index", {{"type", "integer"}, {"minimum", 0}}},
                    {"durationMs", {{"type", "integer"}, {"minimum", 0}, {"maximum", 60000}}}},
                   {})));
  return tools;
}

// Input tools come first in either mode, and agent mode appends the script tools after them.
// UnknownToolMessage lists the names in this same order.
json ToolsForMode(Mode mode) {
  json tools = InputToolCatalog();
  if (mode == Mode::Agent) {
    // The temporary array lives until the loop ends and is used nowhere else, so its elements can
    // be moved out.
    for (json& tool : ScriptToolCatalog()) tools.push_back(std::move(tool));
  }
  return tools;
}

// Gives one of two answers: a script tool asked for in input mode is named as belonging to agent
// mode, and any other name gets the list of tools this mode offers.
std::string UnknownToolMessage(Mode mode, std::string_view name) {
  const std::string quoted(name);
  // In agent mode the script tools are already part of the offered list, so the search is needed
  // for input mode alone.
  if (mode == Mode::Input) {
    for (const json& tool : ScriptToolCatalog()) {
      if (tool["name"] == quoted) {
        return "Unknown tool: " + quoted + " is offered only when Plenora runs with --mcp=agent; this session uses --mcp=input";
      }
    }
  }
  std::string names;
  for (const json& tool : ToolsForMode(mode)) {
    // Adds the separator before every name but the first, giving "a, b, c" with no trailing comma.
    if (!names.empty()) names += ", ";
    names += tool["name"].get<std::string>();
  }
  return "Unknown tool: " + quoted + ". Tools: " + names;
}

}  // namespace mcp
