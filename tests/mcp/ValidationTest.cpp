// Refused arguments worded against the tool's input schema.
#include <gtest/gtest.h>

#include "mcp/Tools.h"

namespace {

using nlohmann::json;

// The message leaves out the common opening with the tool's name, which the loop puts in front.
struct Case {
  const char* tool;
  const char* arguments;
  const char* message;
};

TEST(ToolValidation, NamesTheFirstFailingValueAndWhy) {
  // Some cases fix the order of the checks. With `keys` given and `key` missing, the missing one
  // is reported first. An unknown `zz` is reported before the rule against passing both target and
  // bounds. Paths name nested values, such as `camera.eye`, and count items from 0, so the 3 in
  // the modifiers is `modifiers[1]`. A count of 2.0 is refused because the type goes by how the
  // number is written. The last case has no failing value to name and gets the general pointer to
  // the schema.
  const Case kCases[] = {
      {"mouse_move", R"({"x":-0.5,"y":1})", "`x` must be at least 0, not -0.5"},
      {"mouse_move", R"({"y":1})", "`x` is required"},
      {"mouse_move", R"({"x":true,"y":1})", "`x` must be a number, not a boolean"},
      {"mouse_move", R"({"x":null,"y":1})", "`x` must be a number, not null"},
      {"mouse_click", R"({"x":1,"y":1,"count":2.0})", "`count` must be an integer, not a number"},
      {"mouse_click", R"({"x":1,"y":1,"count":-1})", "`count` must be at least 1, not -1"},
      {"mouse_click", R"({"x":1,"y":1,"button":"Left"})", "`button` must be one of left, middle, right, not \"Left\""},
      {"mouse_click", R"({"x":1,"y":1,"modifiers":["shift",3]})", "`modifiers[1]` must be a string, not an integer"},
      {"mouse_click", R"({"x":1,"y":1,"modifiers":["shift","alt","shift"]})", "`modifiers` repeats \"shift\""},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[0,0,1],"up":[0,0,1],"perspective":true,"fieldOfView":180}})",
       "`camera.fieldOfView` must be less than 180"},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[0,0,1],"up":[0,0,1],"perspective":true,"fieldOfView":0}})",
       "`camera.fieldOfView` must be greater than 0"},
      {"camera_set", R"({"camera":{"eye":[],"target":[0,0,1],"up":[0,0,1],"perspective":true,"fieldOfView":9}})",
       "`camera.eye` needs at least 3 items, not 0"},
      {"camera_set", R"({"camera":{"eye":[0,0,0,0],"target":[0,0,1],"up":[0,0,1],"perspective":true,"fieldOfView":9}})",
       "`camera.eye` takes at most 3 items, not 4"},
      {"camera_set", R"({"camera":{"target":[0,0,1]}})", "`camera.eye` is required"},
      {"camera_set", R"({"camera":{"eye":[0,0,0],"target":[0,0,1],"up":[0,0,1],"perspective":true,"fieldOfView":9,"zoom":1}})",
       "unknown argument `camera.zoom`; expected eye, fieldOfView, perspective, target, up"},
      {"key", R"({"key":"a","keys":1})", "unknown argument `keys`; expected capture, key, modifiers, state"},
      {"key", R"({"keys":1})", "`key` is required"},
      {"key", R"({"key":""})", "`key` must not be empty"},
      {"state_get", R"({"a":1})", "unknown argument `a`; this tool takes no arguments"},
      {"state_get", R"([1])", "arguments must be an object, not an array"},
      {"state_get", R"(null)", "arguments must be an object, not null"},
      {"mouse_scroll", R"({"x":1,"y":1,"deltaX":0,"deltaY":0})", "deltaX or deltaY must be nonzero"},
      {"camera_fit", R"({"target":"model","bounds":{"min":[0,0,0],"max":[1,1,1]}})",
       "pass target or bounds, not both, with each bounds.min no larger than bounds.max"},
      {"camera_fit", R"({"target":"model","bounds":{"min":[0,0,0],"max":[1,1,1]},"zz":1})",
       "unknown argument `zz`; expected bounds, durationMs, padding, perspective, target, view"},
      {"camera_fit", R"({"padding":0.41})", "`padding` must be at most 0.4, not 0.41"},
      {"scene_show", R"({})", "pass exactly one of name and index"},
      {"run_script", R"({"source":"x"})", "see the tool's input schema"},
  };
  for (const Case& c : kCases) {
    // The agent mode is needed because run_script is not offered in the input mode, where it would
    // be reported as an unknown tool.
    EXPECT_EQ(mcp::ValidateToolCall(mcp::Mode::Agent, c.tool, json::parse(c.arguments)),
              std::string("Invalid arguments for tool ") + c.tool + ": " + c.message)
        << c.tool << " " << c.arguments;
  }
}

TEST(ToolValidation, EnumsCompareNumbersByValueAndBoundsPassWhenMet) {
  const json schema = {{"enum", {1}}};
  // No value returned means that the argument passed. The enum holds the integer 1, and 1.0
  // matches it because numbers are compared by value, not by type.
  EXPECT_FALSE(mcp::ValidateArguments(schema, json::parse("1.0"), "n"));
  EXPECT_EQ(mcp::ValidateArguments(schema, json::parse("2"), "n"), "`n` must be one of 1, not 2");
  // The minimum is inclusive, so 0 meets a minimum of 0.
  EXPECT_FALSE(mcp::ValidateArguments({{"type", "number"}, {"minimum", 0}}, json::parse("0"), "x"));
  // The same comparison finds repeats: 1 and 1.0 count as equal, and the message quotes the second
  // of them as it was written.
  EXPECT_EQ(mcp::ValidateArguments({{"uniqueItems", true}}, json::parse("[1,1.0]"), "v"), "`v` repeats 1.0");
  // A single accented letter, two bytes in UTF-8, meets a minimum length of 1.
  EXPECT_FALSE(mcp::ValidateArguments({{"type", "string"}, {"minLength", 1}}, json("\xC3\xA9"), "s"));
}

TEST(ToolValidation, JoinValuesWritesStringsBare) {
  // Strings lose their quotes, while other values keep their JSON form, so the nested array
  // appears as [2]. The comma stands only between values, and an empty list gives no text at all.
  EXPECT_EQ(mcp::JoinValues(json::parse(R"(["a",1,[2],"b"])")), "a, 1, [2], b");
  EXPECT_EQ(mcp::JoinValues(json::array()), "");
}

}  // namespace
