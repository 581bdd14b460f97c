// The catalog reader's refusals, each with its message, the entries it keeps, and the verdict
// on a plugin version's files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "scripting/PluginCatalog.h"

namespace scripting {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in namespace
// scripting beside CatalogEntry. A failed comparison of entry lists then shows each field, with
// the status as its number, and the quotes make an empty version or a trailing space visible.
void PrintTo(const CatalogEntry& e, std::ostream* out) {
  *out << "{" << e.id << ", \"" << e.version << "\", " << e.sha256 << ", " << static_cast<int>(e.status) << "}";
}

}  // namespace scripting

namespace {

using scripting::CatalogEntry;
using scripting::CatalogStatus;
using scripting::CatalogVerdict;

// A valid digest already in lower case. The refusal cases cut one character or append one to get
// 63 and 65 digits.
const std::string kLower(64, 'a');
// The sixteen digits four times over, 64 characters. Having both numerals and letters, it shows
// what the reader does with an upper-case digest.
const std::string kDigits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Refused {
  const char* name;
  std::string text;
  std::string message;
};

// Messages are compared whole, and a text with two faults pins the order of the checks: status
// "new" together with versions 3 must report the status.
TEST(PluginCatalogTest, RefusesWithTheFirstProblemsMessage) {
  const std::string noList = "The catalog has no \"plugins\" list";
  const std::string noId = "A catalog plugin has no \"id\"";
  const std::string badStatus = "t: \"status\" must be \"reviewed\" or \"community\"";
  const std::string badVersions = "t: \"versions\" must be a list";
  const std::string badVersion = "t: each version needs a \"version\" and a \"sha256\"";
  const std::string badDigest = "t: \"sha256\" must be 64 hexadecimal digits";
  // The members go in after a comma, so they can't be empty: a trailing comma would not be JSON,
  // and the case would get the missing-list message instead of its own.
  auto plugin = [](std::string members) { return R"({"plugins": [{"id": "t", )" + members + "}]}"; };
  // Takes whole list elements, braces included, and puts them in a plugin whose own status is
  // good, so that only a fault in the version is left to report.
  auto version = [&](std::string members) { return plugin(R"("status": "reviewed", "versions": [)" + members + "]"); };
  // The digest cases separate length from content: 63 digits and 65 digits fail by length alone,
  // while "a g" is 63 digits plus a 'g', so its 64 characters have the right length and only the
  // last one is wrong.
  const std::vector<Refused> cases = {
      {"a JSON array", "[]", noList},
      {"an empty text", "", noList},
      {"not JSON", "{\"plugins\": [", noList},
      {"plugins an object", R"({"plugins": {}})", noList},
      {"no plugins", R"({"plugin": []})", noList},
      {"a string", R"("plugins")", noList},
      {"nesting deeper than the readers take",
       R"({"plugins": )" + std::string(5000, '[') + std::string(5000, ']') + "}", noList},
      {"a plugin that is a string", R"({"plugins": ["t"]})", noId},
      {"no id", R"({"plugins": [{"status": "reviewed", "versions": []}]})", noId},
      {"an empty id", R"({"plugins": [{"id": "", "status": "reviewed", "versions": []}]})", noId},
      {"a numeric id", R"({"plugins": [{"id": 7, "status": "reviewed", "versions": []}]})", noId},
      {"a second plugin without id", R"({"plugins": [{"id": "t", "status": "reviewed", "versions": []}, {}]})", noId},
      {"no status, though versions may omit theirs", plugin(R"("versions": [])"), badStatus},
      {"a null status", plugin(R"("status": null, "versions": [])"), badStatus},
      {"status Reviewed", plugin(R"("status": "Reviewed", "versions": [])"), badStatus},
      {"status as a number", plugin(R"("status": 1, "versions": [])"), badStatus},
      {"bad status before bad versions", plugin(R"("status": "new", "versions": 3)"), badStatus},
      {"no versions", plugin(R"("status": "community")"), badVersions},
      {"versions an object", plugin(R"("status": "community", "versions": {})"), badVersions},
      {"a version that is a string", version(R"("1.0")"), badVersion},
      {"no version text", version(R"({"sha256": ")" + kLower + R"("})"), badVersion},
      {"a numeric version", version(R"({"version": 1, "sha256": ")" + kLower + R"("})"), badVersion},
      {"no sha256", version(R"({"version": "1"})"), badVersion},
      {"a numeric sha256", version(R"({"version": "1", "sha256": 5})"), badVersion},
      {"63 digits", version(R"({"version": "1", "sha256": ")" + kLower.substr(1) + R"("})"), badDigest},
      {"65 digits", version(R"({"version": "1", "sha256": ")" + kLower + R"(a"})"), badDigest},
      {"a g", version(R"({"version": "1", "sha256": ")" + kLower.substr(1) + R"(g"})"), badDigest},
      {"a version status Reviewed", version(R"({"version": "1", "sha256": ")" + kLower + R"(", "status": "Reviewed"})"),
       badStatus},
      {"a null version status", version(R"({"version": "1", "sha256": ")" + kLower + R"(", "status": null})"),
       badStatus},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = scripting::ParseCatalog(c.text);
    // The assertion has to come before error(), which may not be called on a result that holds a
    // value.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// Three plugins give four entries, since the one with an empty list adds none. The repeated "2.0"
// is not merged, an empty version text is kept, and unknown members of whatever type are passed
// over.
TEST(PluginCatalogTest, KeepsEveryVersionInOrderWithItsStatus) {
  std::string upper = kDigits;
  // The cast to unsigned char is there because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string text = R"({"name": "ignored", "plugins": [
    {"id": "empty", "status": "reviewed", "versions": [], "homepage": 3},
    {"id": "t", "status": "reviewed", "versions": [
      {"version": "2.0", "sha256": ")" +
                           upper + R"("},
      {"version": "", "sha256": ")" +
                           kLower + R"(", "status": "community", "notes": null},
      {"version": "2.0", "sha256": ")" +
                           upper + R"("}]},
    {"id": "u", "status": "community", "versions": [
      {"version": "1", "sha256": ")" +
                           kLower + R"(", "status": "reviewed"}]}]})";
  const auto parsed = scripting::ParseCatalog(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The text holds the digests of "2.0" in upper case but the entries hold kDigits, so the reader
  // lowers them. A version's own status wins over its plugin's: the second entry is Community
  // under a reviewed plugin, the last Reviewed under a community one.
  const std::vector<CatalogEntry> expected = {
      {"t", "2.0", kDigits, CatalogStatus::Reviewed},
      {"t", "", kLower, CatalogStatus::Community},
      {"t", "2.0", kDigits, CatalogStatus::Reviewed},
      {"u", "1", kLower, CatalogStatus::Reviewed},
  };
  EXPECT_EQ(*parsed, expected);

  // An empty list is a sound catalog without entries, unlike a missing list, which is refused.
  const auto empty = scripting::ParseCatalog(R"({"plugins": []})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(PluginCatalogTest, StatusIsOneOfTwoExactWords) {
  EXPECT_EQ(scripting::ParseCatalogStatus(nlohmann::json("reviewed"), "x"), CatalogStatus::Reviewed);
  EXPECT_EQ(scripting::ParseCatalogStatus(nlohmann::json("community"), "x"), CatalogStatus::Community);
  // Null, the right word in the wrong case, a boolean, and an array around a right word: the value
  // has to be the string itself. The second argument only supplies the id that starts the message.
  for (const nlohmann::json& value :
       {nlohmann::json(), nlohmann::json("COMMUNITY"), nlohmann::json(true), nlohmann::json::array({"reviewed"})}) {
    EXPECT_EQ(scripting::ParseCatalogStatus(value, "my.id").error(),
              "my.id: \"status\" must be \"reviewed\" or \"community\"")
        << value.dump();
  }
}

// The id and the version text select the entries, then the digest decides among them, so one
// version may carry several digests with different statuses.
TEST(PluginCatalogTest, VerdictOnTwoDigestsOfOneVersion) {
  const std::string first(64, '1');
  const std::string second(64, '2');
  const std::vector<CatalogEntry> entries = {
      {"other", "1.0", first, CatalogStatus::Reviewed},
      {"t", "1.0", first, CatalogStatus::Community},
      {"t", "1.0", second, CatalogStatus::Reviewed},
      {"t", "1.0", second, CatalogStatus::Community},  // the first entry with the digest decides
      {"t", "2.0", std::string(64, '3'), CatalogStatus::Reviewed},
  };
  struct Ask {
    const char* id;
    const char* version;
    std::string digest;
    // As the cases below show: 0 when no entry has this id and version, 1 when the matching digest
    // is reviewed, 2 when it is community, 3 when the version is listed but not with this digest.
    int verdict;
  };
  // Matching is exact: "1.0 " with a space and "T" in upper case are not listed at all. The last
  // case asks for a digest that is listed for "t" but not for "other", and gets 3, so a digest
  // counts only under its own plugin.
  const std::vector<Ask> asks = {
      {"t", "1.0", first, 2},
      {"t", "1.0", second, 1},
      {"t", "1.0", std::string(64, '9'), 3},
      {"t", "1.0", std::string(64, 'A'), 3},
      {"t", "1.0", first.substr(1), 3},
      {"t", "1.0 ", first, 0},
      {"T", "1.0", first, 0},
      {"t", "2.0", std::string(64, '3'), 1},
      {"t", "3.0", first, 0},
      {"other", "1.0", first, 1},
      {"other", "1.0", second, 3},
  };
  for (const Ask& ask : asks) {
    EXPECT_EQ(static_cast<int>(scripting::FindCatalogVerdict(entries, ask.id, ask.version, ask.digest)), ask.verdict)
        << ask.id << " " << ask.version << " " << ask.digest;
  }
  EXPECT_EQ(scripting::FindCatalogVerdict({}, "t", "1.0", first), CatalogVerdict::NotListed);
  // Version text that differs only in case is another version.
  const std::vector<CatalogEntry> lettered = {{"t", "1.0-beta", first, CatalogStatus::Reviewed}};
  EXPECT_EQ(scripting::FindCatalogVerdict(lettered, "t", "1.0-Beta", first), CatalogVerdict::NotListed);
}

}  // namespace
