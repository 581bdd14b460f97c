// The one nesting limit of every JSON reader: counted outside strings, refused before parsing.
#include <gtest/gtest.h>

#include <string>

#include "base/JsonText.h"

namespace {

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, NestingIsCountedOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool deeper;
  };
  const Case cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {"[[]]", 1, true},
      {R"({"a": [{"b": 1}]})", 3, false},
      {R"({"a": [{"b": 1}]})", 2, true},
      {"[] [] []", 1, false},                  // depth comes back down between values
      {R"(["[[[[", "{{{{"])", 1, false},       // brackets in strings do not count
      {R"(["\"[[[[", "\\", [1]])", 2, false},  // nor after an escaped quote or backslash
      {R"(["\"[[[[", "\\", [1]])", 1, true},
      {"]]]][[", 2, false},  // stray closers never go below zero
      {"]]]][[[", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::JsonNestsDeeperThan(c.text, c.limit), c.deeper);
  }
}

TEST(JsonText, ParsingStopsAtTheLimit) {
  const nlohmann::json atLimit = base::ParseJson(Nested(base::kJsonDepthLimit));
  EXPECT_FALSE(atLimit.is_discarded());
  EXPECT_TRUE(atLimit.is_array());
  for (const std::size_t depth : {base::kJsonDepthLimit + 1, std::size_t{100000}, std::size_t{1000000}}) {
    SCOPED_TRACE(depth);
    EXPECT_TRUE(base::ParseJson(Nested(depth)).is_discarded());
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(depth, '}');
    EXPECT_TRUE(base::ParseJson(objects).is_discarded());
  }
  // Strict: no comments, no trailing text, no invalid UTF-8.
  for (const char* text : {"{} // note", "{/* c */}", "{} x", "\"\xFF\"", "{\"a\": "}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(base::ParseJson(text).is_discarded());
  }
  const std::string bytes = R"({"k": ["v", 1.5, true, null]})";
  const nlohmann::json fromBytes =
      base::ParseJson(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(fromBytes, base::ParseJson(bytes));
  EXPECT_EQ(fromBytes["k"][1], 1.5);
}

}  // namespace
