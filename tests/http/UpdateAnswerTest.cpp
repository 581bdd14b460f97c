// Version numbers, the update service's answer and the "updates.txt" lines; every row is also
// replayed through the update fuzz entry point.
#include "http/UpdateAnswer.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/TextFiles.h"
#include "http/UpdateSettings.h"

// The fuzz entry point has no header, so it is declared here by hand. C linkage has to match its
// definition, or the test won't link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using updates::Version;

// Runs one text through the fuzz target, which has to return 0 for good and bad input alike. The
// size goes along with the pointer, since a string_view need not end in a NUL.
void Replay(std::string_view text) {
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            0);
}

// A view of the same memory, not a copy: the text has to outlive the span. The rows pass string
// literals, which live as long as the program.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(UpdateAnswerTest, ParsesVersionNumbers) {
  struct Row {
    const char* text;
    std::optional<Version> expected;
  };
  // Two or three parts of one to six digits are accepted, and a missing third part becomes 0.
  // Leading zeros don't count, so "1.02.3" is 1.2.3. Signs, spaces, empty parts and any prefix or
  // suffix make the whole text invalid.
  const Row rows[] = {
      {"0.25", Version{0, 25, 0}},
      {"1.02.3", Version{1, 2, 3}},
      {"10.0", Version{10, 0, 0}},
      {"999999.999999.999999", Version{999999, 999999, 999999}},
      {"1.4.2", Version{1, 4, 2}},
      {"2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1234567.0", std::nullopt},
      {"v1.0", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"+1.2", std::nullopt},
      {"-1.2", std::nullopt},
      {"1. 2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(updates::ParseVersion(row.text), row.expected);
    Replay(row.text);
  }
  // The parts compare as numbers from left to right. As decimals 0.3 would beat 0.25, but here 3
  // is less than 25, so 0.3 is the older version.
  EXPECT_GT((Version{1, 0, 0}), (Version{0, 25, 0}));
  EXPECT_LT((Version{0, 3, 0}), (Version{0, 25, 0}));
}

TEST(UpdateAnswerTest, ReadsTheServiceAnswer) {
  const std::string unreadable = "the update service sent an answer Plenora can't read";
  const std::string unknownVersion = "the update service sent an unknown version number";
  const std::string noLink = "the update service sent no download link";
  // An empty expected means the row has to fail with error; otherwise error is unused.
  struct Row {
    const char* name;
    const char* body;
    std::optional<updates::ReleaseInfo> expected;
    std::string error;
  };
  const Row rows[] = {
      {"full answer",
       R"({"version":"1.4.2","download_url":"https://d.example/p","notes_url":"https://n.example/"})",
       updates::ReleaseInfo{"1.4.2", "https://d.example/p", "https://n.example/"}, ""},
      {"no notes, other members ignored",
       R"({"version":"0.26","download_url":"https://d.example/p","size":3})",
       updates::ReleaseInfo{"0.26", "https://d.example/p", ""}, ""},
      {"notes of another scheme dropped",
       R"({"version":"0.26","download_url":"https://d.example/p","notes_url":"ftp://n.example"})",
       updates::ReleaseInfo{"0.26", "https://d.example/p", ""}, ""},
      {"unencrypted notes dropped",
       R"({"version":"0.26","download_url":"https://d.example/p","notes_url":"http://n.example"})",
       updates::ReleaseInfo{"0.26", "https://d.example/p", ""}, ""},
      {"JSON array", R"([{"version":"0.26"}])", std::nullopt, unreadable},
      {"not JSON", "<html>maintenance</html>", std::nullopt, unreadable},
      {"empty body", "", std::nullopt, unreadable},
      {"beta version", R"({"version":"1.2.3-beta","download_url":"https://d.example"})",
       std::nullopt, unknownVersion},
      {"leading v", R"({"version":"v1.0","download_url":"https://d.example"})", std::nullopt,
       unknownVersion},
      {"seven digits", R"({"version":"1234567.0","download_url":"https://d.example"})",
       std::nullopt, unknownVersion},
      {"version as a number", R"({"version":1.0,"download_url":"https://d.example"})",
       std::nullopt, unknownVersion},
      {"bad version before bad link", R"({"version":"x","download_url":"ftp://d"})", std::nullopt,
       unknownVersion},
      {"ftp download", R"({"version":"0.26","download_url":"ftp://d.example"})", std::nullopt,
       noLink},
      {"unencrypted download", R"({"version":"0.26","download_url":"http://d.example"})",
       std::nullopt, noLink},
      {"upper-case scheme", R"({"version":"0.26","download_url":"HTTPS://d.example"})",
       std::nullopt, noLink},
      {"missing download", R"({"version":"0.26"})", std::nullopt, noLink},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto release = updates::ParseUpdateAnswer(Bytes(row.body));
    if (row.expected) {
      // Stops before *release is read, which would be undefined without a value, and prints the
      // parser's error text.
      ASSERT_TRUE(release.has_value()) << release.error();
      EXPECT_EQ(*release, *row.expected);
    } else {
      ASSERT_FALSE(release.has_value());
      EXPECT_EQ(release.error(), row.error);
    }
    // The same bytes go through the fuzz target, so refused bodies are covered there as well as
    // accepted ones.
    Replay(row.body);
  }
}

TEST(UpdateAnswerTest, JsonStringReadsOnlyStrings) {
  // One member of each kind that matters: a string, a number and null. The last two read like a
  // missing member, as an empty string, so callers need no type check of their own.
  const auto object = nlohmann::json::parse(R"({"a":"text","b":3,"c":null})");
  EXPECT_EQ(updates::JsonString(object, "a"), "text");
  EXPECT_EQ(updates::JsonString(object, "b"), "");
  EXPECT_EQ(updates::JsonString(object, "c"), "");
  EXPECT_EQ(updates::JsonString(object, "missing"), "");
  // Looking up a name in an array would make the JSON library throw; JsonString has to return an
  // empty string instead.
  EXPECT_EQ(updates::JsonString(nlohmann::json::array({"a"}), "a"), "");
}

TEST(UpdateAnswerTest, ReadsAndWritesSettingsLines) {
  struct Row {
    const char* name;
    const char* text;
    updates::UpdateSettings expected;
  };
  // Lines are split at the first '=', so "skipped_version=0.26=1" has the value "0.26=1", which is
  // no version and is ignored. One carriage return is dropped from the end of a line: "off\r"
  // reads as off, while "off\r\r" keeps one and doesn't match. Unknown keys are passed over, and
  // the last line needs no line break.
  const Row rows[] = {
      {"empty file gives the defaults", "", {true, ""}},
      {"off", "automatic_checks=off\n", {false, ""}},
      {"off with CR LF", "automatic_checks=off\r\n", {false, ""}},
      {"OFF is not off", "automatic_checks=OFF\n", {true, ""}},
      {"two carriage returns", "automatic_checks=off\r\r\n", {true, ""}},
      {"skipped version", "skipped_version=0.26\n", {true, "0.26"}},
      {"bad skipped version ignored", "skipped_version=abc\n", {true, ""}},
      {"later line wins", "automatic_checks=off\nautomatic_checks=on\n", {true, ""}},
      {"bad later version keeps the earlier", "skipped_version=0.26\nskipped_version=x\n",
       {true, "0.26"}},
      {"noise skipped", "\nno equals\nother=1\n=off\nautomatic_checks=off", {false, ""}},
      {"value keeps its '='", "skipped_version=0.26=1\n", {true, ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(updates::ParseSettings(row.text), row.expected);
    Replay(row.text);
  }
  // The skipped_version line is left out when nothing is skipped, rather than written with an
  // empty value.
  EXPECT_EQ(updates::FormatSettings({true, ""}), "automatic_checks=on\n");
  EXPECT_EQ(updates::FormatSettings({false, "0.26"}),
            "automatic_checks=off\nskipped_version=0.26\n");
}

TEST(UpdateAnswerTest, SettingsFileRoundTripsAndMissingGivesDefaults) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plenora-updates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "updates.txt";
  // Has to come before the write: the file doesn't exist yet, and that gives the defaults rather
  // than an error.
  EXPECT_EQ(updates::ReadSettings(path), (updates::UpdateSettings{true, ""}));
  ASSERT_TRUE(updates::WriteSettings(path, {false, "1.2.3"}).has_value());
  EXPECT_EQ(document::ReadTextFile(path), "automatic_checks=off\nskipped_version=1.2.3\n");
  EXPECT_EQ(updates::ReadSettings(path), (updates::UpdateSettings{false, "1.2.3"}));
  // WriteSettings doesn't create parent folders; it reports the failure to its caller.
  const auto refused = updates::WriteSettings(folder / "missing" / "updates.txt", {});
  EXPECT_FALSE(refused.has_value());
  std::filesystem::remove_all(folder);
}

}  // namespace
