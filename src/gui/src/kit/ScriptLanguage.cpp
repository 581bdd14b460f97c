// The JavaScript lexer, colouring, palettes and editing rules of the script editor.
#include "gui/ScriptLanguage.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "gui/Theme.h"

namespace gui {
namespace {

// Turns single lines of JavaScript into coloured tokens, and works out indentation and which lines
// run together as one statement. What one line leaves open for the next, namely bracket depth, an
// open quote or a block comment, travels in LineLexState. LexLine advances that state, while
// ColorLine takes the state at the start of a line and returns only tokens, so a caller colouring
// several lines needs LexLine as well. NewLineIndent and StatementChunk build on LexLine too, so a
// change to its bracket or quote rules also changes indenting and running. The palettes supply a
// colour for each CodeColor entry.
constexpr ImU32 Rgb(std::uint32_t rgb, std::uint32_t alpha = 0xFF) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// Bytes from 0x80 up count as letters, which keeps multi-byte UTF-8 names in one token. The
// unsigned parameter matters, since isalpha is undefined for negative values.
bool IsIdentifierStart(unsigned char c) { return std::isalpha(c) != 0 || c == '_' || c == '$' || c >= 0x80; }
bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || std::isdigit(c) != 0; }

// Counts bytes, so a tab is one. A line of nothing but blanks returns its full size.
std::size_t IndentLength(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// A negative depth, left by surplus closing brackets, does not hold a statement open. Only the
// backtick is tested because LexLine drops the other quotes at the end of a line.
bool StaysOpen(const LineLexState& state) { return state.depth >= 1 || state.quote == '`' || state.inBlockComment; }

}  // namespace

// Brackets count only outside strings and comments: "f({ // (" takes depth 0 to 2. Depth is not
// clamped, so "})" takes 0 to -2.
LineLexState LexLine(std::string_view line, LineLexState state) {
  const std::size_t size = line.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = line[i];
    const char next = i + 1 < size ? line[i + 1] : '\0';
    if (state.inBlockComment) {
      if (c == '*' && next == '/') {
        state.inBlockComment = false;
        ++i;
      }
    } else if (state.quote != 0) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not close the string.
        ++i;
      } else if (c == state.quote) {
        state.quote = 0;
      }
    } else if (c == '/' && next == '/') {
      break;
    } else if (c == '/' && next == '*') {
      state.inBlockComment = true;
      ++i;
    } else if (c == '"' || c == '\'' || c == '`') {
      state.quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++state.depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --state.depth;
    }
  }
  // Single and double quotes end with their line; only a template string carries over to the next.
  if (state.quote != '`') state.quote = 0;
  return state;
}

const CodePalette& DarkCodePalette() {
  // Entries are positional: ScriptEditorPalette uses the CodeColor value as the index, so a new
  // entry must go in at the same place in both palettes. The second argument is alpha, with 0x80
  // about half opaque.
  static const CodePalette palette = {
      Rgb(0xD4D4D4),       Rgb(0x569CD6),       Rgb(0xB5CEA8),       Rgb(0xCE9178), Rgb(0xD7BA7D),       Rgb(0xD4D4D4),
      Rgb(0xC586C0),       Rgb(0x9CDCFE),       Rgb(0x4EC9B0),       Rgb(0xC586C0), Rgb(0x1E1E1E),       Rgb(0xE0E0E0),
      Rgb(0x264F78),       Rgb(0xF44747, 0x80), Rgb(0xF44747, 0x40), Rgb(0x6A9955), Rgb(0x6A9955),       Rgb(0x1E1E1E),
      Rgb(0xFFFFFF, 0x10), Rgb(0x808080, 0x10), Rgb(0x858585),       Rgb(0xC6C6C6), Rgb(0x404040, 0x40), Rgb(0xD69D85)};
  return palette;
}

const CodePalette& LightCodePalette() {
  static const CodePalette palette = {
      Rgb(0x1F1F1F),       Rgb(0x0000C8),       Rgb(0x098658),       Rgb(0xA31515), Rgb(0x795E26),       Rgb(0x1F1F1F),
      Rgb(0xAF00DB),       Rgb(0x001080),       Rgb(0x267F99),       Rgb(0xAF00DB), Rgb(0xFFFFFF),       Rgb(0x000000),
      Rgb(0xADD6FF),       Rgb(0xE51400, 0x80), Rgb(0xE51400, 0x40), Rgb(0x008000), Rgb(0x008000),       Rgb(0xF3F3F3),
      Rgb(0x000000, 0x10), Rgb(0x808080, 0x10), Rgb(0x237893),       Rgb(0x0B216F), Rgb(0xC0C0C0, 0x40), Rgb(0x8B4513)};
  return palette;
}

// Binary search needs the list sorted, as JavaScriptLanguage leaves it. The match is case
// sensitive.
bool CodeLanguage::IsKeyword(std::string_view word) const {
  return std::binary_search(keywords.begin(), keywords.end(), word);
}

bool CodeLanguage::IsKnownIdentifier(std::string_view word) const {
  return std::binary_search(knownIdentifiers.begin(), knownIdentifiers.end(), word);
}

const CodeLanguage& JavaScriptLanguage() {
  static const CodeLanguage language = [] {
    CodeLanguage l;
    l.name = "JavaScript";
    l.keywords = {"async",     "await",  "break",  "case",   "catch",      "class",   "const", "continue", "debugger",
                  "default",   "delete", "do",     "else",   "export",     "extends", "false", "finally",  "for",
                  "function",  "if",     "import", "in",     "instanceof", "let",     "new",   "null",     "of",
                  "return",    "static", "super",  "switch", "this",       "throw",   "true",  "try",      "typeof",
                  "undefined", "var",    "void",   "while",  "yield"};
    l.knownIdentifiers = {"plenora", "console", "Math",   "JSON",  "Array",     "Object",     "Map",           "Set",
                          "Promise", "Number",  "String", "Error", "TypeError", "RangeError", "ReferenceError"};
    // Sorting here lets words be added above in any order. Byte order puts capitals first, so
    // "plenora" ends up last.
    std::sort(l.keywords.begin(), l.keywords.end());
    std::sort(l.knownIdentifiers.begin(), l.knownIdentifiers.end());
    return l;
  }();
  return language;
}

// Theme 1 takes the light base and any other value the dark one. The base is copied, so the six
// overrides from the current theme leave the shared static palette unchanged; syntax colours such
// as keywords keep the base values.
CodePalette ScriptEditorPalette(std::uint32_t theme) {
  CodePalette palette = theme == 1 ? LightCodePalette() : DarkCodePalette();
  const auto set = [&](CodeColor entry, std::uint8_t index, float alpha) {
    palette[static_cast<std::size_t>(entry)] = ThemeColorU32(index, alpha);
  };
  set(CodeColor::Default, 9, 1.0f);
  set(CodeColor::Background, 1, 1.0f);
  set(CodeColor::Cursor, 11, 1.0f);
  set(CodeColor::Selection, 5, 1.0f);
  set(CodeColor::LineNumber, 10, 0.6f);
  set(CodeColor::CurrentLineNumber, 9, 1.0f);
  return palette;
}

// The tokens cover the line in order, without gaps, as byte ranges whose end is exclusive. An
// empty line gives no tokens.
std::vector<CodeToken> ColorLine(const CodeLanguage& language, std::string_view line, LineLexState state) {
  std::vector<CodeToken> tokens;
  const auto push = [&](std::size_t begin, std::size_t end, CodeColor color) {
    if (end <= begin) return;
    // Joins neighbours of one colour, so "=>" becomes a single punctuation token of length 2.
    if (!tokens.empty() && tokens.back().color == color && tokens.back().end == begin) {
      tokens.back().end = end;
    } else {
      tokens.push_back({begin, end, color});
    }
  };
  const std::size_t size = line.size();
  std::size_t i = 0;
  // Returns the index just past the closing quote, or the line size if there is none. A backslash
  // as the last character moves j past the end, which ends the loop and still returns size.
  const auto endOfString = [&](char quote, std::size_t from) {
    std::size_t j = from;
    while (j < size) {
      if (line[j] == '\\') {
        j += 2;
      } else if (line[j] == quote) {
        return j + 1;
      } else {
        ++j;
      }
    }
    return size;
  };
  // First finishes whatever the previous line left open, so that its text is not read as code.
  if (state.inBlockComment) {
    const std::size_t close = line.find("*/");
    i = close == std::string_view::npos ? size : close + 2;
    push(0, i, CodeColor::MultiLineComment);
  } else if (state.quote != 0) {
    i = std::min(endOfString(state.quote, 0), size);
    push(0, i, state.quote == '`' ? CodeColor::TemplateString : CodeColor::String);
  }
  while (i < size) {
    const auto c = static_cast<unsigned char>(line[i]);
    const char next = i + 1 < size ? line[i + 1] : '\0';
    if (c == '/' && next == '/') {
      push(i, size, CodeColor::Comment);
      break;
    }
    if (c == '/' && next == '*') {
      // Searching from i + 2 keeps the opening star from serving as the closing one.
      const std::size_t close = line.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? size : close + 2;
      push(i, end, CodeColor::MultiLineComment);
      i = end;
    } else if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = endOfString(static_cast<char>(c), i + 1);
      push(i, end, c == '`' ? CodeColor::TemplateString : CodeColor::String);
      i = end;
    } else if (IsIdentifierStart(c)) {
      std::size_t end = i + 1;
      while (end < size && IsIdentifierPart(static_cast<unsigned char>(line[end]))) ++end;
      const std::string_view word = line.substr(i, end - i);
      push(i, end,
           language.IsKeyword(word)           ? CodeColor::Keyword
           : language.IsKnownIdentifier(word) ? CodeColor::KnownIdentifier
                                              : CodeColor::Identifier);
      i = end;
    } else if (std::isdigit(c) != 0 || (c == '.' && std::isdigit(static_cast<unsigned char>(next)) != 0)) {
      std::size_t end = i + 1;
      // Takes in letters, dots and underscores, so "0xFF" and "1_000" are one token each. A sign
      // ends it: "1e-3" gives number, punctuation, number.
      while (end < size &&
             (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '.' || line[end] == '_')) {
        ++end;
      }
      push(i, end, CodeColor::Number);
      i = end;
    } else if (std::ispunct(c) != 0) {
      push(i, i + 1, CodeColor::Punctuation);
      ++i;
    } else {
      push(i, i + 1, CodeColor::Default);
      ++i;
    }
  }
  return tokens;
}

std::string NewLineIndent(std::string_view previous, LineLexState before) {
  std::string indent(previous.substr(0, IndentLength(previous)));
  // Compares net depth over the whole line: "  if (x) {" yields four spaces, while "} else {" ends
  // where it began and adds none.
  if (LexLine(previous, before).depth > before.depth) indent += "  ";
  return indent;
}

// Tells whether a closing bracket at this 1-based column may move back one level: only blanks may
// stand before it, and the line must start with two spaces to remove. With four spaces, column 5
// qualifies. A line indented by tabs does not.
bool DedentsClosingBracket(std::string_view line, std::int32_t column) {
  const std::size_t first = IndentLength(line);
  // The column < 1 test comes first because the cast would turn a negative value into a huge one.
  if (column < 1 || first != static_cast<std::size_t>(column - 1)) return false;
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

RunChunk StatementChunk(const std::vector<std::string_view>& lines, std::int32_t cursorLine) {
  RunChunk chunk;
  const auto count = static_cast<std::int32_t>(lines.size());
  if (cursorLine < 0 || cursorLine >= count) return chunk;
  std::int32_t last = cursorLine;
  std::string code(lines[static_cast<std::size_t>(last)]);
  LineLexState state = LexLine(code, {});
  // Stops at the last line even if something is still open, and returns what was gathered.
  while (StaysOpen(state) && last + 1 < count) {
    ++last;
    const std::string_view line = lines[static_cast<std::size_t>(last)];
    code += '\n';
    code += line;
    state = LexLine(line, state);
  }
  // Blank code is left unset, yet next is still filled in, so the cursor can move past empty
  // lines.
  if (code.find_first_not_of(" \t\n") != std::string::npos) chunk.code = std::move(code);
  if (last + 1 < count) chunk.next = last + 1;
  return chunk;
}

RunChunk SelectionChunk(std::string selected, CodePosition to, std::int32_t lineCount) {
  RunChunk chunk;
  const std::int32_t next = to.line + (to.column != 0 ? 1 : 0);
  if (selected.find_first_not_of(" \t\n") != std::string::npos) chunk.code = std::move(selected);
  if (next >= 0 && next < lineCount) chunk.next = next;
  return chunk;
}

}  // namespace gui
