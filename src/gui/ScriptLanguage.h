// JavaScript for the script editor: the line lexer that tracks strings, comments and bracket
// depth, the colouring tokens, the two 24-colour palettes, and the editing rules (new-line
// indent, closing-bracket dedent, the chunk "Run Selection" sends) on plain lines of text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

/// The lexer's state at a line boundary.
struct LineLexState {
  char quote = 0;  ///< 0, or the quote of an open string
  bool inBlockComment = false;
  std::int32_t depth = 0;
  friend bool operator==(const LineLexState&, const LineLexState&) = default;
};

/// Runs the lexer over one line from `state`; at the end an open backtick string and a block
/// comment stay open, an open single- or double-quoted string is dropped.
[[nodiscard]] LineLexState LexLine(std::string_view line, LineLexState state);

/// Palette entries, in the palette's order.
enum class CodeColor : std::uint8_t {
  Default = 0,
  Keyword,
  Number,
  String,
  CharLiteral,
  Punctuation,
  Preprocessor,
  Identifier,
  KnownIdentifier,
  PreprocIdentifier,
  Background,
  Cursor,
  Selection,
  ErrorMarker,
  Breakpoint,
  Comment,
  MultiLineComment,
  LineNumberBackground,
  CurrentLineFill,
  CurrentLineFillInactive,
  LineNumber,
  CurrentLineNumber,
  CurrentLineEdge,
  TemplateString,
};
inline constexpr std::size_t kCodePaletteSize = 24;
using CodePalette = std::array<std::uint32_t, kCodePaletteSize>;  ///< ImGui's packed ABGR

/// The base palettes the theme's colours are laid over.
[[nodiscard]] const CodePalette& DarkCodePalette();
[[nodiscard]] const CodePalette& LightCodePalette();

/// The language the colouring follows: keywords and known identifiers.
struct CodeLanguage {
  std::string name;
  std::vector<std::string> keywords;          ///< sorted
  std::vector<std::string> knownIdentifiers;  ///< sorted
  [[nodiscard]] bool IsKeyword(std::string_view word) const;
  [[nodiscard]] bool IsKnownIdentifier(std::string_view word) const;
};
/// The shared JavaScript definition, built once.
[[nodiscard]] const CodeLanguage& JavaScriptLanguage();

/// The palette for theme value `theme` (1 Light; others dark), with the text, background,
/// cursor, selection and line-number entries taken from the theme's colours.
[[nodiscard]] CodePalette ScriptEditorPalette(std::uint32_t theme);

/// One coloured run of a line.
struct CodeToken {
  std::size_t begin = 0;
  std::size_t end = 0;
  CodeColor color = CodeColor::Default;
};
/// The line's runs from `state` (the state at its start), in order, covering the whole line.
[[nodiscard]] std::vector<CodeToken> ColorLine(const CodeLanguage& language, std::string_view line, LineLexState state);

/// A position in lines of text: 0-based line and byte column.
struct CodePosition {
  std::int32_t line = 0;
  std::int32_t column = 0;
  friend auto operator<=>(const CodePosition&, const CodePosition&) = default;
};

/// The indentation a new line L (> 0) gets from line L - 1, given the state before L - 1:
/// its leading blanks, plus two spaces when its brackets open.
[[nodiscard]] std::string NewLineIndent(std::string_view previous, LineLexState before);

/// Whether a closing bracket typed just before `column` on `line` drops two spaces.
[[nodiscard]] bool DedentsClosingBracket(std::string_view line, std::int32_t column);

/// What "Run Selection" sends and where the cursor goes.
struct RunChunk {
  std::string code;                  ///< empty: nothing is sent
  std::optional<std::int32_t> next;  ///< the line the cursor moves to, when it exists
};
/// Without a selection: the cursor's line, extended while brackets, a template literal or a
/// block comment stay open; the lexer starts afresh at the cursor's line.
[[nodiscard]] RunChunk StatementChunk(const std::vector<std::string_view>& lines, std::int32_t cursorLine);
/// With a selection [from, to) whose text is `selected`.
[[nodiscard]] RunChunk SelectionChunk(std::string selected, CodePosition to, std::int32_t lineCount);

}  // namespace gui
