// "plugin.json": every member's rules with the exact message of the first fault, the parsed
// fields of what is accepted, hostile texts, and the compatibility check's sentences.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginManifest.h"

namespace scripting {

// Failures show the fields rather than the bytes.
void PrintTo(const PluginManifest& m, std::ostream* out) {
  *out << "{id \"" << m.id << "\", name \"" << m.name << "\", version \"" << m.version << "\", description \""
       << m.description << "\", author \"" << m.author << "\", license \"" << m.license << "\", apiVersion "
       << m.apiVersion << ", entry \"" << m.entry << "\", files.dialog " << m.permissions.filesDialog
       << ", files.pluginData " << m.permissions.pluginData << ", network [";
  // GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
  // PluginManifest. Each list entry carries its own leading space, so an empty list prints as "[
  // ]".
  for (const std::string& host : m.permissions.network) *out << " " << host;
  *out << " ], requires [";
  for (const std::string& feature : m.requiredFeatures) *out << " " << feature;
  *out << " ]}";
}

}  // namespace scripting

namespace {

using scripting::PluginManifest;

// Every fault of the text as a whole gets this one message: bad syntax, bad UTF-8, too deep
// nesting, or a top-level value that isn't an object.
constexpr const char* kNotAnObject = "plugin.json is not a JSON object";
constexpr const char* kBadId =
    "\"id\" in plugin.json must be lowercase letters, digits, dots, dashes or underscores, starting and ending with a "
    "letter or digit";
constexpr const char* kBadApiVersion = "plugin.json needs an integer \"apiVersion\"";
constexpr const char* kBadEntry = "\"entry\" in plugin.json must be a .js or .mjs file inside the plugin folder";
// This message is for the list itself, when it is empty or not an array; an entry that isn't a
// valid host gets kBadHost instead.
constexpr const char* kBadNetwork =
    "\"network\" in plugin.json's permissions must list the hosts the plugin connects to";
constexpr const char* kBadHost =
    "Each network host in plugin.json's permissions must be a lowercase host name, such as \"api.example.com\" or "
    "\"*.example.com\"";
constexpr const char* kBadRequires = "\"requires\" in plugin.json must be a list of feature names";
// Only the start of the sentence: the compatibility check appends a space and the reason in
// parentheses, which the tests add themselves.
constexpr const char* kNewerBuild =
    "This plugin needs a newer Plenora. Update from Help > Check for Updates or https://plenora.org/download, then try "
    "again.";

// The four required members and nothing else, so that erasing any one of them produces its "needs"
// message. The values must match those in BaseManifest(), or every accepted row fails.
nlohmann::json BaseJson() {
  return nlohmann::json{{"id", "tool"}, {"name", "Tool"}, {"version", "1.0"}, {"apiVersion", 1}};
}

// What BaseJson() parses to. The optional members keep the defaults of PluginManifest, so
// comparing with it also checks what the parser leaves in place for an absent "entry",
// "permissions" or "requires".
PluginManifest BaseManifest() {
  PluginManifest manifest;
  manifest.id = "tool";
  manifest.name = "Tool";
  manifest.version = "1.0";
  manifest.apiVersion = 1;
  return manifest;
}

/// The base manifest with the members of `patch` (JSON object text) set and `erased` removed.
std::string Patched(std::string_view patch, const std::vector<std::string>& erased = {}) {
  nlohmann::json json = BaseJson();
  // The merge is shallow: a patched "permissions" object replaces the whole member.
  json.update(nlohmann::json::parse(patch));
  // Erasing a name that isn't there does nothing, so a misspelt name in `erased` leaves the
  // manifest complete without a warning.
  for (const std::string& name : erased) json.erase(name);
  // The dump writes members sorted by name, not in the order of the patch. A row that tests which
  // fault comes first therefore tests the parser's own order of checks. The dump also throws on
  // invalid UTF-8, so rows with broken bytes have to spell out their text by hand.
  return json.dump();
}

// The message quotes the whole id, not just the reserved part: "lpt9.txt" is reported as
// "lpt9.txt", not "lpt9".
std::string WindowsMessage(std::string_view id) {
  return "\"id\" in plugin.json can't be \"" + std::string(id) + "\", which Windows reserves";
}

/// One manifest: the text and either the exact message or the fields it parses to.
struct Row {
  std::string label;
  std::string text;
  std::string message;                            // empty: the manifest parses
  // Left out when the row parses to exactly the base manifest; the empty function is tested before
  // it is called.
  std::function<void(PluginManifest&)> fields{};  // applied to BaseManifest() when it parses
};

// Runs a table of manifests. The ASSERT checks leave only this function, so a wrong outcome skips
// the rows after it, while a wrong message or field lets the following rows run.
void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label + ": " + row.text);
    const auto parsed = scripting::ParseManifest(row.text);
    if (!row.message.empty()) {
      // Must be fatal: error() may only be read when there is no value.
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), row.message);
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The expectation starts from the base for each row and takes only the changes the row names,
    // so a member that sets a field it shouldn't shows up as a difference.
    PluginManifest expected = BaseManifest();
    if (row.fields) row.fields(expected);
    EXPECT_EQ(*parsed, expected);
  }
}

TEST(PluginManifestTest, RefusesTextThatIsNotOneJsonObject) {
  // The 100000 opening brackets are all closed and the required members are present, so nothing
  // but the nesting depth can cause the refusal. The text must come back as an ordinary error
  // instead of exhausting the stack.
  const std::string deep = R"({"id":"tool","name":"Tool","version":"1","apiVersion":1,"extra":)" +
                           std::string(100000, '[') + std::string(100000, ']') + "}";
  const std::string valid = Patched("{}");
  // The bytes of the broken encodings stand in ordinary literals between raw ones, because a raw
  // literal doesn't process \x escapes. Rows that parse need version "1.0" to equal the base
  // manifest; refused rows can use any version. A leading byte-order mark is skipped, and of a
  // repeated "id" the later "tool" wins, which is why that row needs no field change.
  std::vector<Row> rows = {
      {"empty", "", kNotAnObject},
      {"blank", " \n\t", kNotAnObject},
      {"array", "[]", kNotAnObject},
      {"null", "null", kNotAnObject},
      {"string", "\"tool\"", kNotAnObject},
      {"number", "1", kNotAnObject},
      {"trailing comma", R"({"id":"tool","name":"Tool","version":"1","apiVersion":1,})", kNotAnObject},
      {"line comment", "// a plugin\n" + valid, kNotAnObject},
      {"block comment", valid + "/* end */", kNotAnObject},
      {"text after the object", valid + " x", kNotAnObject},
      {"two objects", valid + valid, kNotAnObject},
      {"single quotes", "{'id':'tool'}", kNotAnObject},
      {"nested deeper than the readers allow", deep, kNotAnObject},
      {"byte 0xFF in a string",
       R"({"id":"tool","name":"T)"
       "\xFF"
       R"(","version":"1","apiVersion":1})",
       kNotAnObject},
      {"overlong encoding",
       R"({"id":"tool","name":"T)"
       "\xC0\xAF"
       R"(","version":"1","apiVersion":1})",
       kNotAnObject},
      {"cut-off sequence",
       R"({"id":"tool","name":"T)"
       "\xE2\x82"
       R"(","version":"1","apiVersion":1})",
       kNotAnObject},
      {"lone surrogate escape", R"({"id":"tool","name":"\ud800","version":"1","apiVersion":1})", kNotAnObject},
      {"byte-order mark", "\xEF\xBB\xBF" + valid, ""},
      {"UTF-8 name", R"({"id":"tool","name":"Outil – été","version":"1.0","apiVersion":1})", "",
       [](PluginManifest& m) { m.name = "Outil \xE2\x80\x93 \xC3\xA9t\xC3\xA9"; }},
      {"repeated member: the last is kept", R"({"id":"one","id":"tool","name":"Tool","version":"1.0","apiVersion":1})",
       ""},
  };
  ExpectRows(rows);
}

TEST(PluginManifestTest, ReadsTheStringMembersInOrder) {
  // The rows fix the order of the checks. Presence and type of the string members come first, with
  // "id" before "name"; then the id pattern, then the empty name. With "license":1 and "id":"A"
  // the text holds "id" first, yet the license is reported, since the pattern is looked at only
  // after the types. Only the name is refused when empty: an empty version passes, and so does a
  // name of one space. Unknown members such as "homepage" are ignored.
  ExpectRows({
      {"only the required members", Patched("{}"), ""},
      {"every string member",
       Patched(R"({"description":"Draws","author":"Ann","license":"MIT","homepage":"x","extra":{"a":[1,2]}})"), "",
       [](PluginManifest& m) {
         m.description = "Draws";
         m.author = "Ann";
         m.license = "MIT";
       }},
      {"empty version", Patched(R"({"version":""})"), "", [](PluginManifest& m) { m.version = ""; }},
      {"no id", Patched("{}", {"id"}), "plugin.json needs a \"id\""},
      {"no id and a numeric name", Patched(R"({"name":5})", {"id"}), "plugin.json needs a \"id\""},
      {"no name", Patched("{}", {"name"}), "plugin.json needs a \"name\""},
      {"no version", Patched("{}", {"version"}), "plugin.json needs a \"version\""},
      {"numeric id", Patched(R"({"id":5})"), "\"id\" in plugin.json must be a string"},
      {"null name", Patched(R"({"name":null})"), "\"name\" in plugin.json must be a string"},
      {"object version", Patched(R"({"version":{}})"), "\"version\" in plugin.json must be a string"},
      {"numeric description", Patched(R"({"description":1})"), "\"description\" in plugin.json must be a string"},
      {"boolean author", Patched(R"({"author":false})"), "\"author\" in plugin.json must be a string"},
      {"array license", Patched(R"({"license":[]})"), "\"license\" in plugin.json must be a string"},
      {"a bad license before a bad id", Patched(R"({"license":1,"id":"A"})"),
       "\"license\" in plugin.json must be a string"},
      {"member names are case-sensitive", Patched(R"({"Name":"x"})", {"name"}), "plugin.json needs a \"name\""},
      {"a name of one space", Patched(R"({"name":" "})"), "", [](PluginManifest& m) { m.name = " "; }},
      {"empty name", Patched(R"({"name":""})"), "\"name\" in plugin.json must not be empty"},
      {"a bad id before an empty name", Patched(R"({"id":"A","name":""})"), kBadId},
  });
}

TEST(PluginManifestTest, ChecksTheIdPatternAndTheNamesWindowsReserves) {
  std::vector<Row> rows;
  // Names close to a reserved one. Only the part before the first dot counts, and it must match in
  // full: "a.con" has the stem "a", "com10" has two digits and "com0-x" goes on after the digit,
  // so all three are allowed.
  for (const char* id : {"a", "7", "a_b.c-d", "tool2", "console", "com-x", "com10", "lpt", "conx", "a.con", "com0-x",
                         "nul_1", "auxiliary"}) {
    // The id goes through the JSON writer so that quotes and control characters are escaped. The
    // function keeps its own copy of the id, as it runs only later, in ExpectRows.
    rows.push_back({"accepted", Patched(nlohmann::json{{"id", id}}.dump()), "",
                    [id = std::string(id)](PluginManifest& m) { m.id = id; }});
  }
  // These break the pattern at either end, or with a character outside the set. The tab reaches
  // the parser as a valid JSON escape, so the id check refuses it and not the JSON reader.
  for (const char* id : {"", "a.", "a-", "a_", ".a", "-a", "_a", "Tool", "a b", "a/b", "caf\xC3\xA9", "a\tb"}) {
    rows.push_back({"id pattern", Patched(nlohmann::json{{"id", id}}.dump()), kBadId});
  }
  // All of these fit the id pattern, so only the reserved-name check can refuse them. An extension
  // doesn't help: "con.a.b" still has the stem "con".
  for (const char* id : {"con", "prn", "aux", "nul", "com0", "com9", "lpt0", "lpt9", "lpt9.txt", "con.a.b", "nul.1"}) {
    rows.push_back({"reserved", Patched(nlohmann::json{{"id", id}}.dump()), WindowsMessage(id)});
  }
  ExpectRows(rows);
}

TEST(PluginManifestTest, TakesApiVersionOnlyAsA32BitInteger) {
  // The number must be written as an integer and lie within -2147483648 to 2147483647; both ends
  // are accepted and one step beyond each is refused. 4294967297 is 2^32 + 1, so a check made
  // after narrowing would see 1 and let it through. Zero and negative versions parse, because
  // judging them is left to CheckCompatibility. The lowest value is built as -2147483647 - 1 since
  // 2147483648 doesn't fit in an int.
  ExpectRows({
      {"absent", Patched("{}", {"apiVersion"}), kBadApiVersion},
      {"fraction", Patched(R"({"apiVersion":1.0})"), kBadApiVersion},
      {"exponent", Patched(R"({"apiVersion":1e0})"), kBadApiVersion},
      {"string", Patched(R"({"apiVersion":"1"})"), kBadApiVersion},
      {"boolean", Patched(R"({"apiVersion":true})"), kBadApiVersion},
      {"null", Patched(R"({"apiVersion":null})"), kBadApiVersion},
      {"array", Patched(R"({"apiVersion":[1]})"), kBadApiVersion},
      {"above 32 bits, which cut would be 1", Patched(R"({"apiVersion":4294967297})"), kBadApiVersion},
      {"one above the highest", Patched(R"({"apiVersion":2147483648})"), kBadApiVersion},
      {"one below the lowest", Patched(R"({"apiVersion":-2147483649})"), kBadApiVersion},
      {"beyond 64 bits", Patched(R"({"apiVersion":18446744073709551617})"), kBadApiVersion},
      {"a bad id comes first", Patched(R"({"id":"A","apiVersion":"1"})"), kBadId},
      {"2", Patched(R"({"apiVersion":2})"), "", [](PluginManifest& m) { m.apiVersion = 2; }},
      {"0", Patched(R"({"apiVersion":0})"), "", [](PluginManifest& m) { m.apiVersion = 0; }},
      {"-0", Patched(R"({"apiVersion":-0})"), "", [](PluginManifest& m) { m.apiVersion = 0; }},
      {"negative", Patched(R"({"apiVersion":-1})"), "", [](PluginManifest& m) { m.apiVersion = -1; }},
      {"highest", Patched(R"({"apiVersion":2147483647})"), "", [](PluginManifest& m) { m.apiVersion = 2147483647; }},
      {"lowest", Patched(R"({"apiVersion":-2147483648})"), "",
       [](PluginManifest& m) { m.apiVersion = -2147483647 - 1; }},
  });
}

TEST(PluginManifestTest, KeepsTheEntryInsideThePluginFolder) {
  // A wrong type has its own message; kBadEntry is only for strings that break the path rule.
  std::vector<Row> rows = {
      {"null", Patched(R"({"entry":null})"), "\"entry\" in plugin.json must be a string"},
      {"number", Patched(R"({"entry":1})"), "\"entry\" in plugin.json must be a string"},
  };
  // Both slashes separate folders, and ".." is allowed while the path stays inside: "sub/../x.js"
  // goes down one level and back up to the plugin folder. "..x.js" is just a file name. The entry
  // is kept as written, neither normalised nor converted to one kind of slash.
  for (const char* entry :
       {"main.js", "a\\b.js", "a/b.js", "lib/main.mjs", "./x.js", "sub/../x.js", "a//b.js", "x.min.js", "..x.js"}) {
    rows.push_back({"accepted", Patched(nlohmann::json{{"entry", entry}}.dump()), "",
                    [entry = std::string(entry)](PluginManifest& m) { m.entry = entry; }});
  }
  // "sub/../../x.js" goes down one level and up two, so it ends outside. Anything with a drive or
  // a leading slash is refused, even "C:x.js", which has no slash at all. The extension must be
  // lowercase, follow a non-empty name and end the text, which rules out ".js", "x.js/" and "x.js
  // " with its space.
  for (const char* entry : {"",
                            "../x.js",
                            "..\\x.js",
                            "sub/../../x.js",
                            "C:x.js",
                            "C:\\x.js",
                            "c:/x.js",
                            "\\x.js",
                            "/x.js",
                            "//server/share/x.js",
                            "\\\\?\\C:\\x.js",
                            "A.JS",
                            "x.Js",
                            "x.MJS",
                            "x.ts",
                            "x",
                            ".js",
                            "x.js/",
                            "sub/..",
                            ".",
                            "x.js "}) {
    rows.push_back({"refused", Patched(nlohmann::json{{"entry", entry}}.dump()), kBadEntry});
  }
  rows.push_back({"a bad entry before bad permissions", Patched(R"({"entry":"x.ts","permissions":1})"), kBadEntry});
  ExpectRows(rows);
  // The path rule can also be called on its own; this sample checks that it agrees with the
  // parser's verdict on the same entries.
  for (const char* entry : {"a\\b.js", "lib/x.mjs"}) EXPECT_TRUE(scripting::IsEntryInsideFolder(entry)) << entry;
  for (const char* entry : {"", "../x.js", "C:x.js", "\\x.js", "A.JS"}) {
    EXPECT_FALSE(scripting::IsEntryInsideFolder(entry)) << entry;
  }
}

TEST(PluginManifestTest, ReadsThePermissionsInNameOrder) {
  // Builds the field change for a row. It captures by copy because the parameters are gone by the
  // time ExpectRows calls the function.
  const auto perms = [](bool dialog, bool data, std::vector<std::string> network) {
    return [=](PluginManifest& m) { m.permissions = {dialog, data, network}; };
  };
  // Permissions are checked in name order, whatever order the text has, and the first fault is
  // reported: "camera" sorts before "network", which sorts before "zoom". So an unknown name is
  // reported before a bad network list in one row and hidden by it in another. A repeated host is
  // dropped and the first position kept, without sorting: b.com, a.com, b.com becomes b.com,
  // a.com.
  ExpectRows({
      {"empty object", Patched(R"({"permissions":{}})"), ""},
      {"dialog false", Patched(R"({"permissions":{"files.dialog":false}})"), ""},
      {"both flags", Patched(R"({"permissions":{"files.dialog":true,"files.pluginData":true}})"), "",
       perms(true, true, {})},
      {"plugin data only", Patched(R"({"permissions":{"files.pluginData":true}})"), "", perms(false, true, {})},
      {"not an object", Patched(R"({"permissions":[]})"), "\"permissions\" in plugin.json must be an object"},
      {"null", Patched(R"({"permissions":null})"), "\"permissions\" in plugin.json must be an object"},
      {"dialog not a boolean", Patched(R"({"permissions":{"files.dialog":1}})"),
       "\"files.dialog\" in plugin.json's permissions must be true or false"},
      {"plugin data not a boolean", Patched(R"({"permissions":{"files.pluginData":"yes"}})"),
       "\"files.pluginData\" in plugin.json's permissions must be true or false"},
      {"unknown", Patched(R"({"permissions":{"camera":true}})"),
       "plugin.json asks for the unknown permission \"camera\"; plugins can ask for \"files.dialog\", "
       "\"files.pluginData\" and \"network\""},
      {"names are case-sensitive", Patched(R"({"permissions":{"Network":["a.com"]}})"),
       "plugin.json asks for the unknown permission \"Network\"; plugins can ask for \"files.dialog\", "
       "\"files.pluginData\" and \"network\""},
      {"unknown sorts before a bad network", Patched(R"({"permissions":{"network":[],"camera":true}})"),
       "plugin.json asks for the unknown permission \"camera\"; plugins can ask for \"files.dialog\", "
       "\"files.pluginData\" and \"network\""},
      {"bad network sorts before an unknown", Patched(R"({"permissions":{"zoom":true,"network":[]}})"), kBadNetwork},
      {"bad dialog sorts before a bad network", Patched(R"({"permissions":{"network":[],"files.dialog":"x"}})"),
       "\"files.dialog\" in plugin.json's permissions must be true or false"},
      {"empty network", Patched(R"({"permissions":{"network":[]}})"), kBadNetwork},
      {"network a string", Patched(R"({"permissions":{"network":"api.a.com"}})"), kBadNetwork},
      {"network an object", Patched(R"({"permissions":{"network":{"a":"b"}}})"), kBadNetwork},
      {"hosts",
       Patched(R"({"permissions":{"network":["api.example.com","*.cdn.example.com:8080","localhost:65535"]}})"), "",
       perms(false, false, {"api.example.com", "*.cdn.example.com:8080", "localhost:65535"})},
      {"a host listed twice", Patched(R"({"permissions":{"network":["b.com","a.com","b.com"]}})"), "",
       perms(false, false, {"b.com", "a.com"})},
      {"upper-case host", Patched(R"({"permissions":{"network":["API.example.com"]}})"), kBadHost},
      {"trailing dot", Patched(R"({"permissions":{"network":["example.com."]}})"), kBadHost},
      {"six-digit port", Patched(R"({"permissions":{"network":["example.com:123456"]}})"), kBadHost},
      {"host not a string", Patched(R"({"permissions":{"network":["a.com",5]}})"), kBadHost},
      {"bad permissions before bad requires", Patched(R"({"permissions":{"network":[]},"requires":1})"), kBadNetwork},
  });
}

TEST(PluginManifestTest, ReadsStoredGrantsThroughThePermissionReader) {
  // The reader takes the object that holds "permissions", not the permissions themselves. The
  // braces around the two equal strings make a JSON array, because strings aren't name and value
  // pairs.
  const nlohmann::json grant = {{"permissions", {{"network", {"a.com", "a.com"}}, {"files.dialog", true}}}};
  const auto read = scripting::ParsePermissions(grant);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, (scripting::PluginPermissions{true, false, {"a.com"}}));
  // An object without "permissions" grants nothing and is not an error. The comparison with a
  // plain value holds only when the result has one, so an error would fail here too.
  EXPECT_EQ(scripting::ParsePermissions(nlohmann::json::object()), scripting::PluginPermissions{});
  // A stored null is refused like any other non-boolean, not read as false.
  const auto refused = scripting::ParsePermissions(nlohmann::json{{"permissions", {{"files.dialog", nullptr}}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "\"files.dialog\" in plugin.json's permissions must be true or false");
}

TEST(PluginManifestTest, ReadsRequiredFeaturesAsWritten) {
  // The parser checks only that the list holds strings. Unknown and repeated names are kept in
  // order, because CheckCompatibility later names them in its message.
  ExpectRows({
      {"empty list", Patched(R"({"requires":[]})"), ""},
      {"repeats and unknown names kept", Patched(R"({"requires":["scenes","holograms","scenes"]})"), "",
       [](PluginManifest& m) {
         m.requiredFeatures = {"scenes", "holograms", "scenes"};
       }},
      {"a single string", Patched(R"({"requires":"network"})"), kBadRequires},
      {"a number inside", Patched(R"({"requires":["network",1]})"), kBadRequires},
      {"null inside", Patched(R"({"requires":[null]})"), kBadRequires},
      {"an object", Patched(R"({"requires":{}})"), kBadRequires},
  });
}

// The patterns in their regular-expression form, against which the parser's own scanners are
// compared over every short text of an alphabet that reaches each of their branches.
void ForEachText(std::string_view alphabet, std::size_t longest, const std::function<void(const std::string&)>& visit) {
  // Holds all texts of the current length; each round extends every one by each character. An
  // alphabet of k characters gives 1 + k + k^2 + ... texts up to the longest, so one more
  // character of length multiplies the work by about k.
  std::vector<std::string> level = {""};
  visit("");
  for (std::size_t length = 1; length <= longest; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : level) {
      for (char c : alphabet) {
        next.push_back(text + c);
        // The reference is good only during the call, since the next push_back may move the
        // strings.
        visit(next.back());
      }
    }
    level = std::move(next);
  }
}

TEST(PluginManifestTest, MatchesIdsAndHostsAsTheirPatternsDo) {
  // These expressions are the reference the parser is held to; regex_match must cover the whole
  // text, so they need no anchors. A change to a rule in the parser has to be made here as well.
  const std::regex idPattern("[a-z0-9]([a-z0-9._-]*[a-z0-9])?");
  const std::regex reservedPattern("(con|prn|aux|nul|com[0-9]|lpt[0-9])([.].*)?");
  const std::regex hostPattern(
      R"((\*\.)?[a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:[0-9]{1,5})?)");
  std::size_t compared = 0;
  // A letter, a digit and the three inner separators, plus an upper-case letter and a space that
  // are never allowed. No reserved name can be spelled with these, so each id is either accepted
  // or refused with kBadId.
  ForEachText("a0._-A ", 5, [&](const std::string& id) {
    const auto parsed = scripting::ParseManifest(Patched(nlohmann::json{{"id", id}}.dump()));
    const bool refused = !parsed && parsed.error() == kBadId;
    EXPECT_EQ(refused, !std::regex_match(id, idPattern)) << '"' << id << '"';
    ++compared;
  });
  // Device names with what may follow them.
  for (const char* stem : {"con", "prn", "aux", "nul", "com", "lpt", "co", "cons", "lp"}) {
    ForEachText("0.-a", 3, [&](const std::string& tail) {
      const std::string id = stem + tail;
      // An id such as "con." fails the pattern first and gets kBadId, so it says nothing about the
      // reserved names.
      if (!std::regex_match(id, idPattern)) return;
      const auto parsed = scripting::ParseManifest(Patched(nlohmann::json{{"id", id}}.dump()));
      const bool reserved = !parsed && parsed.error() == WindowsMessage(id);
      EXPECT_EQ(reserved, std::regex_match(id, reservedPattern)) << '"' << id << '"';
      ++compared;
    });
  }
  // Covers the wildcard, the dots between labels, the dashes that may not begin or end a label,
  // and the port after the colon.
  ForEachText("a-.*:0", 5, [&](const std::string& host) {
    // The inner braces make a list of one host, so kBadHost can only be about this text.
    const nlohmann::json patch = {{"permissions", {{"network", {host}}}}};
    const auto parsed = scripting::ParseManifest(Patched(patch.dump()));
    const bool refused = !parsed && parsed.error() == kBadHost;
    EXPECT_EQ(refused, !std::regex_match(host, hostPattern)) << '"' << host << '"';
    ++compared;
  });
  // The id texts number 1 + 7 + 49 + 343 + 2401 + 16807 = 19608 and the hosts 9331, together
  // 28939; the device names add at most 9 * 85 = 765. If either large loop stopped visiting its
  // texts, the count would fall below the limit.
  EXPECT_GT(compared, 25000u);
}

TEST(PluginManifestTest, MatchesLongIdsAndHostsWithoutDeepRecursion) {
  // A backtracking matcher recurses per character and overflows the stack well below this.
  const std::string id(1'000'000, 'a');
  const std::string host = std::string(500'000, 'b') + ".example.com";
  const nlohmann::json patch = {{"id", id}, {"permissions", {{"network", {host, "*." + host + ":1"}}}}};
  const auto parsed = scripting::ParseManifest(Patched(patch.dump()));
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->id, id);
  EXPECT_EQ(parsed->permissions.network, (std::vector<std::string>{host, "*." + host + ":1"}));
  // Only the last character is wrong, so the scan has to reach the end of the million before it
  // can refuse.
  const auto refused = scripting::ParseManifest(Patched(nlohmann::json{{"id", id + "-"}}.dump()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kBadId);
}

TEST(PluginManifestTest, KnowsTheTwentyTwoFeatureNamesByteForByte) {
  // The set removes repeats, so the count below is of distinct names. It has to be raised when a
  // feature is added.
  const std::set<std::string_view> distinct(scripting::PluginFeatureNames.begin(), scripting::PluginFeatureNames.end());
  EXPECT_EQ(distinct.size(), 22u);
  EXPECT_EQ(scripting::PluginFeatureNames.front(), "viewport");
  EXPECT_EQ(scripting::PluginFeatureNames[4], "network");
  EXPECT_EQ(scripting::PluginFeatureNames.back(), "texturePositioning");
  for (std::string_view name : scripting::PluginFeatureNames) EXPECT_TRUE(scripting::IsKnownFeature(name)) << name;
  // Names match by exact bytes, with no trimming or case folding. "holograms" must stay unknown,
  // since other tests here use it as the feature that doesn't exist.
  for (const char* name : {"", "Network", "network ", "viewports", "holograms"}) {
    EXPECT_FALSE(scripting::IsKnownFeature(name)) << name;
  }
}

TEST(PluginManifestTest, SaysWhyThisBuildCannotRunAPlugin) {
  // A build that knows every feature but can't offer the network, to tell "not offered" from
  // "unknown". The cases hold a span over this vector, so it must outlive them and not change
  // after they are made.
  std::vector<std::string_view> withoutNetwork;
  for (std::string_view name : scripting::PluginFeatureNames) {
    if (name != "network") withoutNetwork.push_back(name);
  }
  const std::span<const std::string_view> all = scripting::PluginFeatureNames;
  struct Case {
    const char* label;
    std::int32_t apiVersion;
    std::vector<std::string> features;
    std::span<const std::string_view> offered;
    std::optional<std::string> message;
  };
  const std::string newerThanVersion2 =
      std::string(kNewerBuild) + " (It uses plugin API version 2; this Plenora has 1.)";
  // The version is judged first and hides every feature problem: version 2 with "holograms" gives
  // the plain version sentence. Next come unknown features, which hide those that are known but
  // not offered, because an update may help with the former. Both lists follow the manifest's
  // order; names that are fine are left out, so zeta, scenes, alpha reports "zeta, alpha". No
  // message means the plugin can run.
  const Case cases[] = {
      {"version 1, nothing required", 1, {}, all, std::nullopt},
      {"version 2", 2, {}, all, newerThanVersion2},
      {"version 2 with an unknown feature", 2, {"holograms"}, all, newerThanVersion2},
      {"highest version",
       2147483647,
       {},
       all,
       std::string(kNewerBuild) + " (It uses plugin API version 2147483647; this Plenora has 1.)"},
      {"version 0",
       0,
       {},
       all,
       "This plugin was made for plugin API version 0, which this Plenora no longer runs. Ask its author for an "
       "update."},
      {"negative version",
       -3,
       {"holograms"},
       all,
       "This plugin was made for plugin API version -3, which this Plenora no longer runs. Ask its author for an "
       "update."},
      {"network not offered",
       1,
       {"network"},
       withoutNetwork,
       "This plugin needs network, which Plenora can't offer here."},
      {"network offered", 1, {"network", "scenes"}, all, std::nullopt},
      {"not offered, listed per occurrence",
       1,
       {"network", "layers", "network"},
       {},
       "This plugin needs network, layers, network, which Plenora can't offer here."},
      {"unknown hides not offered",
       1,
       {"network", "holograms"},
       withoutNetwork,
       std::string(kNewerBuild) + " (Missing plugin features: holograms.)"},
      {"required twice and offered", 1, {"scenes", "scenes"}, all, std::nullopt},
      {"two unknown in manifest order",
       1,
       {"zeta", "scenes", "alpha"},
       all,
       std::string(kNewerBuild) + " (Missing plugin features: zeta, alpha.)"},
      {"letter case counts", 1, {"Scenes"}, all, std::string(kNewerBuild) + " (Missing plugin features: Scenes.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PluginManifest manifest = BaseManifest();
    manifest.apiVersion = c.apiVersion;
    manifest.requiredFeatures = c.features;
    EXPECT_EQ(scripting::CheckCompatibility(manifest, c.offered), c.message);
  }
}

TEST(PluginManifestTest, ParsedApiVersionsMeetBothCompatibilitySentences) {
  // Version 2 is a valid manifest that this build can't run. Were the parser to refuse it, the
  // user would be told of a faulty plugin.json instead of being advised to update.
  const auto newer = scripting::ParseManifest(Patched(R"({"apiVersion":2})"));
  ASSERT_TRUE(newer.has_value());
  EXPECT_EQ(scripting::CheckCompatibility(*newer, scripting::PluginFeatureNames),
            std::string(kNewerBuild) + " (It uses plugin API version 2; this Plenora has 1.)");
  const auto older = scripting::ParseManifest(Patched(R"({"apiVersion":0})"));
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(scripting::CheckCompatibility(*older, scripting::PluginFeatureNames),
            "This plugin was made for plugin API version 0, which this Plenora no longer runs. Ask its author for an "
            "update.");
}

}  // namespace
