// The code widget drawn in a window of its own: clicks that place the caret, long texts that
// scroll and draw the lines in view, keys that move past the lines the input holds, and the
// colours of the drawn tokens.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "gui/CodeEditor.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"
#include "support/GuiHarness.h"

namespace {

using gui::CodePosition;
using gui_test::DrawnGlyph;

constexpr const char* kWindow = "Code under test";

/// Line i reads "v<i, five digits>=<i>;": no blanks, so every character is a drawn glyph.
std::string Numbered(int lines) {
  std::string text;
  char line[32];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "v%05d=%d;", i, i);
    text += line;
    if (i + 1 < lines) text += '\n';
  }
  return text;
}

std::string LineText(int i) {
  char line[32];
  std::snprintf(line, sizeof line, "v%05d=%d;", i, i);
  return line;
}

struct CodeWindow : ::testing::Test {
  gui_test::WindowDriver driver;
  gui::CodeEditor code;
  /// Run once after the widget in the next frame, as the windows around it edit it.
  std::function<void(gui::CodeEditor&)> afterRender;

  CodeWindow() {
    code.SetLanguage(&gui::JavaScriptLanguage());
    driver.Draw([this](std::vector<gui::AppRequest>&) {
      ImGui::SetNextWindowPos({20, 20});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      code.Render("##Code", {0, 0}, false, ImGuiWindowFlags_NoMove);
      if (afterRender) std::exchange(afterRender, nullptr)(code);
      ImGui::End();
    });
  }
  /// The drawn glyphs of `text` where it first appears as a run, among those ending left of
  /// `maxX`; empty when absent.
  std::vector<DrawnGlyph> Run(const std::string& text, float maxX = 1e9f) {
    std::vector<DrawnGlyph> glyphs = gui_test::DrawnGlyphs(kWindow);
    std::erase_if(glyphs, [&](const DrawnGlyph& glyph) { return glyph.max.x > maxX; });
    for (std::size_t i = 0; i + text.size() <= glyphs.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < text.size() && match; ++k) match = glyphs[i + k].text == std::string(1, text[k]);
      if (match)
        return {glyphs.begin() + static_cast<std::ptrdiff_t>(i),
                glyphs.begin() + static_cast<std::ptrdiff_t>(i + text.size())};
    }
    return {};
  }
  /// Clicks just inside the left edge of character `column` of numbered line `line`, which
  /// must be drawn.
  void ClickAt(int line, int column, std::uint32_t modifiers = 0) {
    const std::vector<DrawnGlyph> run = Run(LineText(line));
    ASSERT_FALSE(run.empty()) << "line " << line << " is not drawn";
    const DrawnGlyph& glyph = run[static_cast<std::size_t>(column)];
    // Long enough after any earlier click that this one is not taken for a double click.
    (void)driver.Frames(30);
    (void)driver.Mouse({glyph.min.x + 0.5f, (glyph.min.y + glyph.max.y) / 2}, platform::MouseButton::Left, modifiers);
    (void)driver.Frames(1);
  }
  void Keys(int key, int times, std::uint32_t modifiers = 0) {
    for (int i = 0; i < times; ++i) (void)driver.PressKey(key, modifiers);
  }
};

TEST_F(CodeWindow, AClickInTheTextPlacesTheCaretWhereItLands) {
  struct Case {
    int lines;
    int scrolledTo;  ///< -1: not scrolled
    int line;
    int column;
  };
  const Case cases[] = {
      {20, -1, 2, 3},         // a short text, the input holding all of it
      {20, -1, 19, 7},        // its last line
      {3000, 1500, 1498, 4},  // a long text scrolled to its middle
      {3000, 1500, 1506, 1},  // below the line scrolled to
      {3000, 2999, 2997, 6},  // near its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lines " + std::to_string(c.lines) + ", line " + std::to_string(c.line));
    code.SetText(Numbered(c.lines));
    if (c.scrolledTo >= 0) code.ScrollToLine(c.scrolledTo);
    (void)driver.Frames(3);
    ASSERT_FALSE(code.IsActive());
    ClickAt(c.line, c.column);
    EXPECT_TRUE(code.IsActive());
    EXPECT_EQ(code.Cursor(), (CodePosition{c.line, c.column}));
    // A second click elsewhere while it holds the keyboard moves the caret again.
    ClickAt(c.line - 1, c.column + 1);
    EXPECT_EQ(code.Cursor(), (CodePosition{c.line - 1, c.column + 1}));
    // Typed text lands there, and only there.
    driver.TypeEach("#");
    std::string expected = LineText(c.line - 1);
    expected.insert(static_cast<std::size_t>(c.column + 1), "#");
    EXPECT_EQ(code.Line(c.line - 1), expected);
    EXPECT_EQ(code.Line(c.line), LineText(c.line));
    EXPECT_EQ(code.LineCount(), c.lines);
    // Leave the widget for the next case.
    (void)driver.Mouse({700, 700}, platform::MouseButton::Left);
    (void)driver.Frames(2);
  }
}

TEST_F(CodeWindow, ALongTextScrollsAndDrawsTheLinesInView) {
  code.SetText(Numbered(20'000));
  (void)driver.Frames(2);
  EXPECT_FALSE(Run(LineText(0)).empty());
  EXPECT_TRUE(Run(LineText(100)).empty());

  code.ScrollToLine(10'000);
  (void)driver.Frames(3);
  const std::string drawn = gui_test::DrawnText(kWindow);
  EXPECT_TRUE(Run(LineText(0)).empty());
  for (const int line : {9'995, 10'000, 10'005}) {
    EXPECT_FALSE(Run(LineText(line)).empty()) << line;
    // Each drawn line has its number in the gutter, on the same row.
    const float textLeft = Run(LineText(line)).front().min.x;
    const std::vector<DrawnGlyph> number = Run(std::to_string(line + 1), textLeft);
    ASSERT_FALSE(number.empty()) << line;
    EXPECT_NEAR(number.front().min.y, Run(LineText(line)).front().min.y, 4) << line;
  }
  EXPECT_TRUE(Run(LineText(9'900)).empty());
  EXPECT_TRUE(Run(LineText(10'100)).empty());
  // Rows go down one line height at a time.
  EXPECT_GT(Run(LineText(10'001)).front().min.y, Run(LineText(10'000)).front().min.y);
  EXPECT_FLOAT_EQ(Run(LineText(10'002)).front().min.y - Run(LineText(10'001)).front().min.y,
                  Run(LineText(10'001)).front().min.y - Run(LineText(10'000)).front().min.y);

  // Typing at a line of the middle keeps every other line.
  ClickAt(10'000, 6);
  driver.TypeEach("x");
  EXPECT_EQ(code.Line(10'000), "v10000x=10000;");
  EXPECT_EQ(code.Line(9'999), LineText(9'999));
  EXPECT_EQ(code.Line(10'001), LineText(10'001));
  EXPECT_EQ(code.LineCount(), 20'000);
  EXPECT_FALSE(Run("v10000x=10000;").empty());
}

TEST_F(CodeWindow, KeysMovePastTheLinesTheInputHolds) {
  const std::string text = Numbered(600);
  struct Case {
    const char* name;
    int key;
    int times;
    std::uint32_t modifiers;
    CodePosition cursor;
  };
  const Case cases[] = {
      {"Up across the window's edge", platform::key::kUp, 120, 0, {180, 2}},
      {"Down across it", platform::key::kDown, 120, 0, {420, 2}},
      {"Ctrl+Home", platform::key::kHome, 1, platform::kModifierControl, {0, 0}},
      {"Ctrl+End", platform::key::kEnd, 1, platform::kModifierControl, {599, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    code.SetText(text);
    code.ScrollToLine(300);
    (void)driver.Frames(3);
    ClickAt(300, 2);
    ASSERT_EQ(code.Cursor(), (CodePosition{300, 2}));
    Keys(c.key, c.times, c.modifiers);
    EXPECT_EQ(code.Cursor(), c.cursor);
    EXPECT_FALSE(code.HasSelection());
    (void)driver.Frames(2);
    // The caret's line is scrolled into view and drawn.
    EXPECT_FALSE(Run(LineText(c.cursor.line)).empty());
    EXPECT_EQ(code.Text(), text);
  }

  // Page Down moves by about a view's height and keeps the column.
  code.SetText(text);
  code.ScrollToLine(300);
  (void)driver.Frames(3);
  ClickAt(300, 2);
  Keys(platform::key::kPageDown, 1);
  EXPECT_GT(code.Cursor().line, 310);
  EXPECT_LT(code.Cursor().line, 340);
  EXPECT_EQ(code.Cursor().column, 2);
  // Page Up comes back by as much, give or take the line the scroll position cuts in half.
  Keys(platform::key::kPageUp, 1);
  EXPECT_NEAR(code.Cursor().line, 300, 1);
  EXPECT_EQ(code.Cursor().column, 2);
  ClickAt(300, 2);

  // A selection grown past the window's edge holds every line it covers.
  Keys(platform::key::kDown, 150, platform::kModifierShift);
  EXPECT_EQ(code.SelectionStart(), (CodePosition{300, 2}));
  EXPECT_EQ(code.SelectionEnd(), (CodePosition{450, 2}));
  EXPECT_EQ(code.TextBetween(code.SelectionStart(), code.SelectionEnd()),
            text.substr(text.find(LineText(300)) + 2, text.find(LineText(450)) - text.find(LineText(300))));
  driver.TypeEach("+");
  EXPECT_EQ(code.LineCount(), 450);
  EXPECT_EQ(code.Line(300), "v0+" + LineText(450).substr(2));

  // Ctrl+A selects the whole text, not only the lines the input holds.
  Keys(gui_test::kKeyA, 1, platform::kModifierControl);
  driver.TypeEach("z");
  EXPECT_EQ(code.Text(), "z");
  ASSERT_TRUE(code.Undo());
  ASSERT_TRUE(code.Undo());
  EXPECT_EQ(code.Text(), text);
}

TEST_F(CodeWindow, AKeyTypedInTheFrameAfterAnOwnEditLands) {
  struct Case {
    const char* name;
    bool enter;  ///< the edit follows an Enter typed in the same frame
    std::function<void(gui::CodeEditor&)> edit;
    int line;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Enter, then the new line indented", true, [](gui::CodeEditor& c) { c.Replace(c.Cursor(), c.Cursor(), "  "); },
       3, "  x002=2;"},
      {"an undo", false, [](gui::CodeEditor& c) { ASSERT_TRUE(c.Undo()); }, 2, "v00ax002=2;"},
      {"an undo and a redo", false,
       [](gui::CodeEditor& c) {
         ASSERT_TRUE(c.Undo());
         ASSERT_TRUE(c.Redo());
       },
       2, "v00abx002=2;"},
      {"the cursor moved", false,
       [](gui::CodeEditor& c) {
         c.SetCursor({4, 1});
       },
       4, "vx00004=4;"},
      {"a range removed", false,
       [](gui::CodeEditor& c) {
         c.Replace({2, 0}, {2, 2}, "");
       },
       2, "x0ab002=2;"},
      {"a range replaced by a character of two bytes", false,
       [](gui::CodeEditor& c) {
         c.Replace({2, 0}, {2, 2}, "\u00e9");
       },
       2, "\u00e9x0ab002=2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    code.SetText(Numbered(5));
    (void)driver.Frames(3);
    ClickAt(2, 3);
    driver.TypeEach("ab");
    ASSERT_EQ(code.Line(2), "v00ab002=2;");
    platform::WindowEvent key;
    key.type = platform::EventType::KeyDown;
    key.key_code = platform::key::kEnter;
    if (c.enter) (void)driver.harness.Event(key);
    afterRender = c.edit;
    (void)driver.Frames(1);
    const std::string edited = code.Text();
    // The character first: a key released before it would hold it back a frame.
    platform::WindowEvent typed;
    typed.type = platform::EventType::Char;
    typed.char_code = 'x';
    (void)driver.harness.Event(typed);
    key.type = platform::EventType::KeyUp;
    if (c.enter) (void)driver.harness.Event(key);
    (void)driver.Frames(1);
    EXPECT_EQ(code.Line(c.line), c.expected);
    EXPECT_EQ(code.LineCount(), c.enter ? 6 : 5);
    // The key is an edit of its own.
    ASSERT_TRUE(code.Undo());
    EXPECT_EQ(code.Text(), edited);
    (void)driver.Mouse({700, 700}, platform::MouseButton::Left);
    (void)driver.Frames(2);
  }
}

TEST_F(CodeWindow, TokensKeepTheirPaletteColoursWithAndWithoutTheKeyboard) {
  const std::string line = "const s = \"a\"; // c";
  struct Case {
    const char* name;
    int lines;  ///< lines before the coloured one
    bool dark;
  };
  const Case cases[] = {
      {"first line, dark", 0, true}, {"line 5000, dark", 5'000, true}, {"line 5000, light", 5'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    code.SetPalette(c.dark ? gui::DarkCodePalette() : gui::LightCodePalette());
    code.SetText(c.lines > 0 ? Numbered(c.lines) + "\n" + line : line);
    code.ScrollToLine(c.lines);
    (void)driver.Frames(3);
    const auto colour = [&](gui::CodeColor kind) { return code.Palette()[static_cast<std::size_t>(kind)]; };
    for (const bool active : {false, true}) {
      SCOPED_TRACE(active ? "with the keyboard" : "without it");
      if (active) {
        const std::vector<DrawnGlyph> keyword = Run("const");
        ASSERT_FALSE(keyword.empty());
        (void)driver.Mouse({keyword[1].min.x + 0.5f, keyword[1].min.y + 2}, platform::MouseButton::Left);
        (void)driver.Frames(2);
        ASSERT_TRUE(code.IsActive());
      }
      const std::vector<DrawnGlyph> run = Run("consts=\"a\";//c");
      ASSERT_EQ(run.size(), 14u);
      for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(run[i].color, colour(gui::CodeColor::Keyword)) << i;
      for (std::size_t i = 7; i < 10; ++i) EXPECT_EQ(run[i].color, colour(gui::CodeColor::String)) << i;
      for (std::size_t i = 11; i < 14; ++i) EXPECT_EQ(run[i].color, colour(gui::CodeColor::Comment)) << i;
      EXPECT_NE(colour(gui::CodeColor::Keyword), colour(gui::CodeColor::String));
    }
    (void)driver.Mouse({700, 700}, platform::MouseButton::Left);
    (void)driver.Frames(2);
  }
}

TEST(CodeEditorText, EditsKeepLinesAndLexerStatesAsAFreshTextWould) {
  struct Case {
    const char* name;
    const char* text;
    CodePosition from;
    CodePosition to;
    const char* inserted;
  };
  const Case cases[] = {
      {"a newline into a line", "ab\ncd\nef", {1, 1}, {1, 1}, "\n"},
      {"lines joined", "ab\ncd\nef\ngh", {0, 1}, {2, 1}, ""},
      {"lines replaced by more lines", "ab\ncd\nef", {1, 0}, {1, 2}, "x\ny\nz"},
      {"the final line end taken", "ab\ncd\n", {1, 2}, {2, 0}, ""},
      {"a line end added at the end", "ab", {0, 2}, {0, 2}, "\n"},
      {"everything", "a\nb\nc", {0, 0}, {2, 1}, ""},
      {"a comment opened above later lines", "a\nb\nc\nd", {0, 1}, {0, 1}, " /*"},
      {"a string closed", "x = `a\nb\nc` + 1\nd", {0, 4}, {0, 5}, "`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::CodeEditor edited;
    edited.SetText(c.text);
    // States cached down to the end first, so the edit must invalidate them.
    (void)edited.StateAt(edited.LineCount() - 1);
    edited.Replace(c.from, c.to, c.inserted);
    gui::CodeEditor fresh;
    fresh.SetText(edited.Text());
    ASSERT_EQ(edited.LineCount(), fresh.LineCount());
    for (std::int32_t i = 0; i < fresh.LineCount(); ++i) {
      EXPECT_EQ(edited.Line(i), fresh.Line(i)) << i;
      EXPECT_EQ(edited.StateAt(i), fresh.StateAt(i)) << i;
    }
    // Undo puts the lines back as they were.
    ASSERT_TRUE(edited.Undo());
    EXPECT_EQ(edited.Text(), c.text);
    fresh.SetText(c.text);
    ASSERT_EQ(edited.LineCount(), fresh.LineCount());
    for (std::int32_t i = 0; i < fresh.LineCount(); ++i) EXPECT_EQ(edited.Line(i), fresh.Line(i)) << i;
  }
}

}  // namespace
