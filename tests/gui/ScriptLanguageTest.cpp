// The script editor's JavaScript rules on plain lines: new-line indentation, the closing
// bracket dedent, the chunks "Run Selection" sends, and the colouring runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/ScriptLanguage.h"

namespace {

using gui::LineLexState;

/// The state at the start of line `index`, lexed from line 0.
LineLexState StateBefore(const std::vector<std::string>& lines, std::size_t index) {
  // Index 0 returns the default state, that of a line that begins outside any string or comment.
  // Each later state depends on the one before, so the lines must be lexed in order.
  LineLexState state;
  for (std::size_t i = 0; i < index; ++i) state = gui::LexLine(lines[i], state);
  return state;
}

TEST(ScriptLanguage, NewLineIndentTable) {
  struct Case {
    std::vector<std::string> lines;  ///< the new line follows the last one
    std::string indent;
  };
  // The result is the last line's own indentation, plus two spaces when a bracket is left open in
  // code. "call([{" opens three brackets and still gains one step. "\t\tfoo({" keeps its tabs and
  // gets two spaces after them.
  const Case cases[] = {
      {{"  if (x) {"}, "    "},
      {{"  f(a);"}, "  "},
      {{"call([{"}, "  "},
      {{"s = \"{\";"}, ""},
      {{"t = `{`;"}, ""},
      {{"/* { */ x"}, ""},
      {{"x; // {"}, ""},
      {{"  /* block {", "   still ( */"}, "   "},
      {{"  /* block { ("}, "  "},
      {{"\t\tfoo({"}, "\t\t  "},
      {{"a = `", "  ${b} {"}, "  "},  // inside a template literal the brace does not open
  };
  for (const Case& c : cases) {
    const std::size_t last = c.lines.size() - 1;
    // NewLineIndent sees one line only, so whatever earlier lines left open has to arrive through
    // the state.
    EXPECT_EQ(gui::NewLineIndent(c.lines[last], StateBefore(c.lines, last)), c.indent) << c.lines[last];
  }
}

TEST(ScriptLanguage, ClosingBracketDedentTable) {
  struct Case {
    std::string line;  ///< after the bracket was typed
    std::int32_t column;
    bool dedents;
  };
  // The column counts the characters before the caret, so "    }" has it at 5. A dedent needs two
  // spaces to remove and nothing but spaces before the bracket: one space, a tab or "x" each
  // prevent it.
  const Case cases[] = {
      {"    }", 5, true}, {" }", 2, false}, {"\t}", 2, false}, {"  x }", 5, false}, {"  )", 3, true}, {"}", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::DedentsClosingBracket(c.line, c.column), c.dedents) << c.line;
}

TEST(ScriptLanguage, StatementChunkTable) {
  const std::vector<std::string_view> doc = {
      "if (a) {",       // 0
      "  b();",         // 1
      "  c();",         // 2
      "}",              // 3
      "",               // 4
      "s = `one",       // 5
      "two`;",          // 6
      "q = 'open",      // 7
      "next();",        // 8
      "/* a",           // 9
      " b */ last();",  // 10
  };
  struct Case {
    std::int32_t line;
    std::string code;
    std::optional<std::int32_t> next;
  };
  const Case cases[] = {
      {0, "if (a) {\n  b();\n  c();\n}", 4},
      {4, "", 5},
      {5, "s = `one\ntwo`;", 7},
      {7, "q = 'open", 8},
      {9, "/* a\n b */ last();", std::nullopt},
      {10, " b */ last();", std::nullopt},
  };
  for (const Case& c : cases) {
    const gui::RunChunk chunk = gui::StatementChunk(doc, c.line);
    EXPECT_EQ(chunk.code, c.code) << c.line;
    EXPECT_EQ(chunk.next, c.next) << c.line;
  }
}

TEST(ScriptLanguage, SelectionChunkMovesPastTheSelection) {
  EXPECT_EQ(gui::SelectionChunk("a();\nb();\n", {5, 0}, 10).next, 5);
  EXPECT_EQ(gui::SelectionChunk("a();\nb(", {5, 2}, 10).next, 6);
  const gui::RunChunk blank = gui::SelectionChunk(" \n\t", {1, 1}, 10);
  EXPECT_TRUE(blank.code.empty());
  EXPECT_EQ(blank.next, 2);
  EXPECT_FALSE(gui::SelectionChunk("x", {9, 1}, 10).next.has_value());
}

TEST(ScriptLanguage, ColoursKeywordsStringsCommentsAndOpenStates) {
  using gui::CodeColor;
  const gui::CodeLanguage& js = gui::JavaScriptLanguage();
  const std::string line = "const s = \"a\"; // c";
  const std::vector<gui::CodeToken> tokens = gui::ColorLine(js, line, {});
  // Tokens cover half-open ranges, so at 13 the string ending there no longer matches and the
  // semicolon does. Background marks a position that no token covers.
  const auto colorAt = [&](std::size_t at) {
    for (const gui::CodeToken& token : tokens) {
      if (at >= token.begin && at < token.end) return token.color;
    }
    return CodeColor::Background;
  };
  EXPECT_EQ(colorAt(0), CodeColor::Keyword);
  EXPECT_EQ(colorAt(6), CodeColor::Identifier);
  EXPECT_EQ(colorAt(10), CodeColor::String);
  EXPECT_EQ(colorAt(12), CodeColor::String);
  EXPECT_EQ(colorAt(13), CodeColor::Punctuation);
  EXPECT_EQ(colorAt(15), CodeColor::Comment);
  EXPECT_EQ(tokens.back().end, line.size());
  EXPECT_EQ(gui::ColorLine(js, "plenora.x", {})[0].color, CodeColor::KnownIdentifier);
  // A line that starts inside a block comment or a template literal.
  EXPECT_EQ(gui::ColorLine(js, "x */ y", {0, true, 0})[0].color, CodeColor::MultiLineComment);
  EXPECT_EQ(gui::ColorLine(js, "x` y", {'`', false, 0})[0].color, CodeColor::TemplateString);
}

}  // namespace
