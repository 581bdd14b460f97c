// The API declarations, the scripting rules and the reference lookup.
#include <gtest/gtest.h>

#include "scripting/ApiReference.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting::ApiDeclarations;
using scripting::LookUpApiReference;

// Pins the line ends as well as the wording: both texts are expected with CRLF.
TEST(ApiReference, TheTextsAreThoseOfTheSourceTree) {
  EXPECT_TRUE(ApiDeclarations().starts_with("/**\r\n")) << ApiDeclarations().substr(0, 20);
  EXPECT_NE(ApiDeclarations().find("\r\ndeclare namespace plenora {\r\n"), std::string_view::npos);
  const std::string_view rules = scripting::ScriptingRules();
  int lines = 0;
  // Counts the line breaks. Searching on from at + 1 is enough to leave the one just found.
  for (std::size_t at = rules.find("\r\n"); at != std::string_view::npos; at = rules.find("\r\n", at + 1)) ++lines;
  EXPECT_EQ(lines, 4);
  EXPECT_TRUE(rules.starts_with("- Scripts and plugins run in Plenora's embedded QuickJS engine"));
  // With a line break on both sides, the match must be a whole line and not part of a longer rule.
  EXPECT_NE(rules.find("\r\n- Coordinates are in meters; use plenora.mm() or plenora.inches() for other units.\r\n"),
            std::string_view::npos);
}

TEST(ApiReference, TheOverviewListsEveryTopLevelName) {
  // A query of blanks only counts as empty, so both give the overview.
  for (const char* query : {"", "  \t"}) {
    const std::string overview = LookUpApiReference(ApiDeclarations(), query);
    // The declarations have CRLF line ends, but the answers use plain LF.
    EXPECT_TRUE(overview.starts_with("/**\n * The Plenora scripting API")) << overview.substr(0, 80);
    EXPECT_NE(overview.find(" */\n\nDeclarations in the plenora namespace. Call api_reference with a "
                            "name, such as Model or Model.operation, for the full declaration, or "
                            "with a word to search names and comments.\n\n"),
              std::string::npos);
    EXPECT_NE(overview.find("\n- class Model: The open model.\n"), std::string::npos) << overview;
    EXPECT_NE(overview.find("\n- function inches: Inches to metres.\n"), std::string::npos);
    EXPECT_NE(overview.find("\n- const activeModel: The open model.\n"), std::string::npos);
    EXPECT_NE(overview.find("\n- type EntityType: The kind names of the model's entities.\n"), std::string::npos);
    EXPECT_EQ(overview.find("Console"), std::string::npos);  // outside the namespace
  }
}

TEST(ApiReference, QueriesByStage) {
  // Blanks around the query and its letter case are ignored. A member is answered with a comment
  // line naming its owner, followed by its own comment and declaration.
  const std::string operation = LookUpApiReference(ApiDeclarations(), " MODEL.operation ");
  EXPECT_EQ(operation,
            "// Model\n/** Runs body as one named undo step; a failed edit inside it undoes the "
            "whole step. The body must be synchronous. */\noperation<T>(name: string, body: () => T): T;\n");
  const std::string model = LookUpApiReference(ApiDeclarations(), "Model");
  EXPECT_TRUE(model.starts_with("/** The open model. */\nclass Model {\n")) << model;
  EXPECT_TRUE(model.ends_with("}\n"));
  // An exact name ends the search, so ModelError, which merely starts with the query, is not
  // added.
  EXPECT_EQ(model.find("ModelError"), std::string::npos);
  const std::string face = LookUpApiReference(ApiDeclarations(), "face");
  EXPECT_TRUE(face.starts_with("/** A planar face bounded by loops of edges. */\nclass Face")) << face;
  // As with Model, the exact match on Face keeps out addFace, although a word in that name starts
  // with "face".
  EXPECT_EQ(face.find("addFace"), std::string::npos);
  // Names where a word starts with the query: addFace's member, not "surface" inside a word.
  const std::string add = LookUpApiReference(ApiDeclarations(), "addf");
  EXPECT_TRUE(add.starts_with("// Entities\n")) << add;
  EXPECT_NE(add.find("addFace(points"), std::string::npos);
  EXPECT_EQ(LookUpApiReference(ApiDeclarations(), "zzz"),
            "No declarations match \"zzz\". Call api_reference without a query for the list of declarations.");
  // A leading dot leaves the owner empty, so the later stages search the whole query.
  EXPECT_EQ(LookUpApiReference(ApiDeclarations(), ".zzz"),
            "No declarations match \".zzz\". Call api_reference without a query for the list of declarations.");
  // Texts: a word of a comment.
  const std::string counterclockwise = LookUpApiReference(ApiDeclarations(), "counterclockwise");
  // No declared name matches this word, so the answer comes from the text of a comment, again
  // headed by the owner of the member.
  EXPECT_TRUE(counterclockwise.starts_with("// Entities\n/** Draws a closed planar outline")) << counterclockwise;
  // Without the namespace there is nothing to search, and the answer says so whatever the query
  // is.
  EXPECT_EQ(LookUpApiReference("no namespace here", "x"),
            "The scripting API declarations are unavailable in this build.");
}

TEST(ApiReference, LargeAnswersKeepToTheBudget) {
  std::string text = "/** Header. */\n\ndeclare namespace plenora {\n  /** Many members. */\n  class Big {\n";
  // Each of the 300 members has a comment of more than 200 characters, so all of them together
  // exceed 60,000 and cannot fit into the answer.
  for (int i = 0; i < 300; ++i) {
    text += "    /** Member number " + std::to_string(i) + " " + std::string(200, 'x') + ". */\n";
    text += "    member" + std::to_string(i) + "(): void;\n";
  }
  text += "  }\n}\n";
  const std::string answer = LookUpApiReference(text, "member");
  EXPECT_LT(answer.size(), 40100u);
  std::size_t kept = 0;
  // Each member in the answer starts with its owner's line, so counting those lines gives the
  // number of members kept.
  for (std::size_t at = answer.find("// Big\n"); at != std::string::npos; at = answer.find("// Big\n", at + 1)) {
    ++kept;
  }
  // Guards against an answer that meets the size limit by dropping nearly everything.
  EXPECT_GT(kept, 100u);
  // Kept and left out must add up to 300: with 150 members kept, the last line has to report 150
  // more.
  EXPECT_TRUE(answer.ends_with("\n" + std::to_string(300 - kept) + " more matches left out; narrow the query.\n"))
      << answer.substr(answer.size() - 80);
  // Parses a tiny class directly. The views point into string literals, so they stay valid after
  // the local vector is gone.
  const auto parts = [](const std::string& query) {
    std::vector<std::string_view> lines{"class A {", "  x: number;", "}"};
    return scripting::TokenizeDeclarations(lines, 0, lines.size(), 0, query);
  };
  const auto parsed = parts("");
  // Stops here on a wrong count, since the checks below index the first entry.
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].kind, "class");
  ASSERT_EQ(parsed[0].members.size(), 1u);
  EXPECT_EQ(parsed[0].members[0].name, "x");
  // A member records the name of its class, which the lookup needs for the owner line.
  EXPECT_EQ(parsed[0].members[0].owner, "A");
}

// A word starts at the beginning of the text, after a space or at a capital inside a name, and the
// query need only be its beginning, as in "faces". `$` and `_` belong to the word, so "face" in
// "_face" is not at a start. An empty query matches everything.
TEST(ApiReference, MatchesAtWordStarts) {
  struct Row {
    const char* text;
    const char* query;
    bool matches;
  };
  const Row rows[] = {{"Face", "face", true},     {"addFace", "face", true},  {"faces", "face", true},
                      {"the face", "face", true}, {"surface", "face", false}, {"x", "", true},
                      {"$face", "face", false},   {"_face", "face", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " / " + row.query);
    EXPECT_EQ(scripting::MatchesWordStart(row.text, row.query), row.matches);
  }
}

class DeclaredApiTest : public scripting_testing::ScriptingTest {};

// Compares the running API with its declarations: a script lists what really exists, and each name
// is then looked up, so a native added without a declaration fails here.
TEST_F(DeclaredApiTest, EveryMemberOnPlenoraAndItsPrototypesIsDeclared) {
  // Collects the keys of plenora and, for those that are classes, the members of their prototypes.
  // Model's members are read from the prototype of the open model. Constructors are skipped, and
  // symbols are listed by their description because they cannot be put into a template string
  // directly.
  const auto ran = RunSource(R"js(
const names = [];
for (const key of Reflect.ownKeys(plenora)) {
  names.push(key);
  const value = plenora[key];
  if (typeof value === 'function' && value.prototype) {
    for (const member of Reflect.ownKeys(value.prototype)) {
      if (member === 'constructor') continue;
      names.push(`${key}.${typeof member === 'symbol' ? member.description : member}`);
    }
  }
}
const model = plenora.activeModel;
for (const member of Reflect.ownKeys(Object.getPrototypeOf(model))) {
  if (member !== 'constructor') names.push(`Model.${String(member)}`);
}
console.log(names.join('\n'));
)js");
  ASSERT_TRUE(ran) << ran.error().message;
  const std::string& text = runtime_.ConsoleText();
  int checked = 0;
  for (std::size_t start = 0; start < text.size();) {
    // Every name is followed by a line break, the last one by the break that console.log adds, so
    // the search always finds an end.
    const std::size_t end = text.find('\n', start);
    const std::string name = text.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    const std::string answer = LookUpApiReference(ApiDeclarations(), name);
    // The first dot separates owner and member; a symbol's description may contain further dots.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
      // A top-level name only has to be found.
      EXPECT_FALSE(answer.starts_with("No declarations match")) << answer;
    } else {
      // A member must be answered under its own class. If it were undeclared, a looser match
      // elsewhere could still give an answer, but one that need not start with this owner.
      EXPECT_TRUE(answer.starts_with("// " + name.substr(0, dot) + "\n")) << answer;
    }
    ++checked;
  }
  // Without a lower limit the test would pass with an empty list of names.
  EXPECT_GT(checked, 30);
}

}  // namespace
