// Damaged recovery descriptions replayed through the fuzz entry point: each reads as far as
// it is sound and survives a write and a read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace std::string_literals;

TEST(RecoveryDescription, FuzzEntryReplaysDamagedDescriptions) {
  const std::vector<std::string> descriptions = {
      "",
      "{}",
      "[]",
      "null",
      R"({"documentPath": "/a/b.plen", "name": "b", "savedAt": 1700000000, "appVersion": "1.0"})",
      R"({"documentPath": 7, "name": ["x"], "savedAt": "soon", "appVersion": null})",
      R"({"savedAt": 18446744073709551615})",
      R"({"savedAt": -9223372036854775808})",
      R"({"savedAt": 1e300})",
      R"({"savedAt": 1.5})",
      R"({"name": "\u0000\ud800", "documentPath": "\u0000"})",
      "{\"name\": \"\xFF\xFE\"}",
      R"({"name": "a", "name": "b"})",
      "{\"documentPath\": \"/x\"",
      std::string(100000, '[') + std::string(100000, ']'),
      "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}",
      "\0{}"s,
  };
  for (const std::string& text : descriptions) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
  }
}

}  // namespace
