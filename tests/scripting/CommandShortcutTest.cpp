// Plugin command shortcuts: their normal forms, and the one message for every refusal.
#include <gtest/gtest.h>

#include <string>

#include "scripting/CommandShortcut.h"

namespace {

// The message repeats the text exactly as given, with its spaces and letter case, so a parser that
// trims or changes the input before quoting it fails.
std::string Refusal(const std::string& text) {
  return "'" + text +
         "' is not a shortcut: use Ctrl, Alt or Shift with a letter, digit or F1 to F12, such as \"Ctrl+Shift+K\"; "
         "letters and digits need Ctrl or Alt";
}

TEST(CommandShortcutTest, WritesShortcutsInNormalForm) {
  struct Row {
    const char* text;
    const char* normal;
  };
  // The normal form orders modifiers as Ctrl, Alt, Shift and capitalises the key:
  // "alt+shift+ctrl+a" becomes "Ctrl+Alt+Shift+A". Function keys may stand alone or with Shift
  // only.
  const Row rows[] = {
      {"Ctrl+Shift+K", "Ctrl+Shift+K"},
      {"shift+ctrl+k", "Ctrl+Shift+K"},
      {"alt+1", "Alt+1"},
      {"CTRL+0", "Ctrl+0"},
      {"Shift+Alt+z", "Alt+Shift+Z"},
      {"alt+shift+ctrl+a", "Ctrl+Alt+Shift+A"},
      {"F5", "F5"},
      {"f9", "F9"},
      {"f10", "F10"},
      {"shift+f12", "Shift+F12"},
      {"Ctrl+Alt+Shift+F1", "Ctrl+Alt+Shift+F1"},
      {"sHiFt+F11", "Shift+F11"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = scripting::ParseShortcut(row.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, row.normal);
    EXPECT_EQ(scripting::ParseShortcut(*parsed), *parsed);  // a normal form is its own normal form
  }
}

TEST(CommandShortcutTest, RefusesWhatIsNoShortcutQuotingItAsWritten) {
  // Letters and digits fail without Ctrl or Alt. Function numbers must be 1 to 12 without a
  // leading zero, and F1O ends in the letter O. A modifier may not repeat, even in another case,
  // and exactly one key must come last. Empty parts, spaces, other names such as Control or Cmd,
  // and non-ASCII letters are refused as well.
  for (const char* text : {"K",
                           "Shift+K",
                           "Shift+7",
                           "shift+k",
                           "F13",
                           "F0",
                           "F01",
                           "F1O",
                           "Ctrl+KL",
                           "Ctrl+Space",
                           "Ctrl+Ctrl+K",
                           "ctrl+CTRL+k",
                           "Shift+Shift+F1",
                           "K+Ctrl",
                           "F1+Shift",
                           "Ctrl+K+L",
                           "Ctrl+F1+F2",
                           "Ctrl+",
                           "+K",
                           "Ctrl++K",
                           "+",
                           "Ctrl",
                           "Ctrl+Alt+Shift",
                           "Control+K",
                           "Ctrl+\xC3\xA9",
                           "Ctrl+K ",
                           " Ctrl+K",
                           "Ctrl+-",
                           "Cmd+K"}) {
    SCOPED_TRACE(text);
    const auto parsed = scripting::ParseShortcut(text);
    // Must stop here on success, because error() may only be read when there is no value.
    ASSERT_FALSE(parsed.has_value()) << *parsed;
    EXPECT_EQ(parsed.error(), Refusal(text));
  }
}

}  // namespace
