// The tool lists of both modes, their schemas as printed and the unknown-tool messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/Tools.h"

namespace {

using nlohmann::json;

// Keeps the order of the array, which the comparisons below rely on.
std::vector<std::string> Names(const json& tools) {
  std::vector<std::string> names;
  for (const json& tool : tools) names.push_back(tool["name"].get<std::string>());
  return names;
}

// Returns a reference into the given array, so the array must outlive the result; a temporary list
// would leave it dangling.
const json& Tool(const json& tools, const std::string& name) {
  for (const json& tool : tools) {
    if (tool["name"] == name) return tool;
  }
  // Static, so that the reference returned for an unknown name stays valid after the call. It is a
  // null value shared by all such calls.
  static const json kNone;
  return kNone;
}

// The order is part of the expectation, as vectors compare element by element. The agent list and
// the unknown-tool messages below repeat it.
const std::vector<std::string> kInputNames = {
    "screenshot",     "mouse_move",     "mouse_click",       "mouse_button", "mouse_drag", "mouse_scroll",
    "key",            "type_text",      "recording_start",   "recording_stop", "recording_mark",
    "capture_configure", "camera_get", "camera_set",        "camera_fit",   "state_get",  "quit"};

TEST(ToolCatalog, ModesListTheirToolsInOrder) {
  EXPECT_EQ(Names(mcp::ToolsForMode(mcp::Mode::Input)), kInputNames);
  std::vector<std::string> agent = kInputNames;
  // Agent mode offers the whole input list first and then these five, so its list is an extension
  // and not a separate selection.
  for (const char* name : {"run_script", "api_reference", "open_model", "save_model", "scene_show"}) agent.push_back(name);
  EXPECT_EQ(Names(mcp::ToolsForMode(mcp::Mode::Agent)), agent);
}

TEST(ToolCatalog, DescriptorsHaveOnlyTheirMembersAndTheSharedOutputSchema) {
  // The JSON library sorts object keys when printing, so "committed" comes before "handled" among
  // the properties. Arrays keep their order, which is why the required list starts with "handled".
  const std::string common =
      R"({"properties":{"committed":{"type":"boolean"},"handled":{"type":"boolean"},"renderedFrame":{"minimum":0,"type":"integer"}},"required":["handled","committed","renderedFrame"],"type":"object"})";
  EXPECT_EQ(mcp::CommonOutputSchema().dump(), common);
  for (const json& tool : mcp::ToolsForMode(mcp::Mode::Agent)) {
    // This tool has no output schema and therefore three members instead of four. The size check
    // also catches a member added by accident to any tool.
    const bool reference = tool["name"] == "api_reference";
    EXPECT_EQ(tool.size(), reference ? 3u : 4u) << tool["name"];
    if (!reference) EXPECT_EQ(tool["outputSchema"].dump(), common) << tool["name"];
    // Arguments that a schema does not declare are ruled out for every tool, so a misspelled
    // argument name does not conform.
    EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false) << tool["name"];
  }
}

TEST(ToolCatalog, SchemasPrintAsPublished) {
  // Kept in a local because Tool returns references into it.
  const json agent = mcp::ToolsForMode(mcp::Mode::Agent);
  // Each text is a complete input schema, so a changed default, limit, enum value or description
  // fails the comparison. The rows cover tools with required arguments, with optional ones alone,
  // with none at all (state_get) and with a nested object (the bounds of camera_fit).
  const std::pair<const char*, const char*> kPrinted[] = {
      {"run_script",
       R"({"additionalProperties":false,"properties":{"source":{"minLength":1,"type":"string"},"timeoutMs":{"default":30000,"maximum":600000,"minimum":1,"type":"integer"}},"required":["source"],"type":"object"})"},
      {"api_reference", R"({"additionalProperties":false,"properties":{"query":{"type":"string"}},"type":"object"})"},
      {"open_model",
       R"({"additionalProperties":false,"properties":{"discard":{"default":false,"type":"boolean"},"path":{"minLength":1,"type":"string"}},"required":["path"],"type":"object"})"},
      {"save_model", R"({"additionalProperties":false,"properties":{"path":{"minLength":1,"type":"string"}},"type":"object"})"},
      {"scene_show",
       R"({"additionalProperties":false,"properties":{"durationMs":{"maximum":60000,"minimum":0,"type":"integer"},"index":{"minimum":0,"type":"integer"},"name":{"minLength":1,"type":"string"}},"type":"object"})"},
      {"state_get", R"({"additionalProperties":false,"properties":{},"type":"object"})"},
      {"camera_fit",
       R"({"additionalProperties":false,"properties":{"bounds":{"additionalProperties":false,"properties":{"max":{"items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"},"min":{"items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"}},"required":["min","max"],"type":"object"},"durationMs":{"default":0,"maximum":60000,"minimum":0,"type":"integer"},"padding":{"default":0,"maximum":0.4,"minimum":0,"type":"number"},"perspective":{"type":"boolean"},"target":{"default":"model","enum":["model","selection"],"type":"string"},"view":{"enum":["iso","top","bottom","front","back","left","right"],"type":"string"}},"type":"object"})"},
      {"mouse_click",
       R"({"additionalProperties":false,"properties":{"button":{"default":"left","enum":["left","middle","right"],"type":"string"},"capture":{"default":true,"description":"Also return a screenshot; pass false to save context.","type":"boolean"},"count":{"default":1,"maximum":3,"minimum":1,"type":"integer"},"modifiers":{"default":[],"items":{"enum":["shift","control","ctrl","alt","option","super","command","cmd","meta"],"type":"string"},"type":"array","uniqueItems":true},"x":{"minimum":0,"type":"number"},"y":{"minimum":0,"type":"number"}},"required":["x","y"],"type":"object"})"},
  };
  // The printed form is compact, without spaces or line breaks, and has to match to the character.
  for (const auto& [name, printed] : kPrinted) EXPECT_EQ(Tool(agent, name)["inputSchema"].dump(), printed) << name;
  EXPECT_EQ(Tool(agent, "quit")["description"], "Close Plenora.");
}

TEST(ToolCatalog, ObjectSchemaKeepsTheLaterOfTwoPropertiesAndOmitsAnEmptyRequiredList) {
  // The second "a" replaces the first, so the type printed is integer. With nothing required the
  // "required" key is absent rather than an empty array.
  const json schema = mcp::ObjectSchema({{"a", {{"type", "string"}}}, {"a", {{"type", "integer"}}}}, {});
  EXPECT_EQ(schema.dump(), R"({"additionalProperties":false,"properties":{"a":{"type":"integer"}},"type":"object"})");
}

TEST(ToolCatalog, UnknownToolMessagesNameTheModesTools) {
  // A name that exists in the other mode gets a message about the mode instead of the tool list,
  // as the caller's spelling is right and the session is not.
  EXPECT_EQ(mcp::UnknownToolMessage(mcp::Mode::Input, "run_script"),
            "Unknown tool: run_script is offered only when Plenora runs with --mcp=agent; this session uses --mcp=input");
  const std::string inputList =
      "screenshot, mouse_move, mouse_click, mouse_button, mouse_drag, mouse_scroll, key, type_text, recording_start, "
      "recording_stop, recording_mark, capture_configure, camera_get, camera_set, camera_fit, state_get, quit";
  EXPECT_EQ(mcp::UnknownToolMessage(mcp::Mode::Input, "zoom"), "Unknown tool: zoom. Tools: " + inputList);
  // Names are matched with case, so "Screenshot" is unknown although "screenshot" is listed. The
  // list in the message is that of the session's mode, here with the five agent tools at the end.
  EXPECT_EQ(mcp::UnknownToolMessage(mcp::Mode::Agent, "Screenshot"),
            "Unknown tool: Screenshot. Tools: " + inputList + ", run_script, api_reference, open_model, save_model, scene_show");
  // An empty name takes the ordinary unknown-tool path and leaves nothing between the colon and
  // the full stop.
  EXPECT_EQ(mcp::UnknownToolMessage(mcp::Mode::Input, ""), "Unknown tool: . Tools: " + inputList);
}

}  // namespace
