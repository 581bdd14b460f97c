// Commands and messages through the real natives: registration with shortcuts and icons read
// inside the plugin folder, replacement in place and the limit, command states, and messages
// cut at a character.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PluginRun.h"
#include "scripting/CommandShortcut.h"
#include "svg/Svg.h"

namespace {

using scripting_testing::NativeCallTest;
using scripting_testing::PluginRunTest;

// Tests compare stored icons with this exact text, so a record has to hold the file's contents
// unchanged.
const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"8\" height=\"8\"/></svg>";

/// kSvg padded by a comment to exactly `size` bytes.
std::string SvgOfSize(std::size_t size) {
  // The comment markers take 4 + 3 bytes and the x's fill the rest. The size must be at least
  // kSvg.size() + 7, or the unsigned subtraction wraps round. XML allows a comment after the root
  // element, so the padded text still parses.
  const std::string open = "<!--", close = "-->";
  return kSvg + open + std::string(size - kSvg.size() - open.size() - close.size(), 'x') + close;
}

// Every test starts with the same icon files in the plugin folder, some usable and some not, plus
// usable ones outside it. Refusals can then be put down to the path or the contents and not to a
// file that happens to be absent.
class CommandNativesTest : public PluginRunTest {
 protected:
  void SetUp() override {
    PluginRunTest::SetUp();
    PluginFile("icons/a.svg", kSvg);
    // This file exists with good contents, so its refusal can only come from the upper-case
    // extension.
    PluginFile("icons/A.SVG", kSvg);
    // These two sit on either side of the size limit: 262144 bytes is accepted and one byte more
    // is refused.
    PluginFile("icons/exact.svg", SvgOfSize(262144));
    PluginFile("icons/over.svg", SvgOfSize(262145));
    PluginFile("icons/bad.svg", "not an image");
    PluginFile("icons/a", kSvg);
    Write("outside.svg", kSvg);
    Write("x.svg", kSvg);
    std::filesystem::create_symlink(scratch_ / "outside.svg", folder_ / "icons/out.svg");
    // A link's relative target starts from the link's own folder, so this one leaves icons and
    // comes back to icons/a.svg. It must work while out.svg fails: what counts is where a link
    // ends, not that it is a link.
    std::filesystem::create_symlink("../icons/a.svg", folder_ / "icons/in.svg");
    // Opening a FIFO to read normally blocks until a writer appears, and none does here. An icon
    // reader that opened it like a plain file would hang the test instead of reporting an error.
    ASSERT_EQ(::mkfifo((folder_ / "icons/fifo.svg").c_str(), 0600), 0);
  }

  /// Registers 'first', then the command 'c' with `fields` added to its definition.
  std::optional<std::string> Register(const std::string& fields) {
    // Tests call this once per row, and records left from the row before would upset the counts.
    commands_.clear();
    // 'first' is registered before the command under test, so a refusal of 'c' can be seen to
    // leave earlier commands alone. The extra fields come last in the object, where a repeated
    // property overrides the one before it.
    return Start(
        "context.registerCommand({ id: 'first', title: 'First', run() {} });\n"
        "context.registerCommand({ id: 'c', title: 'C', run() {}, " +
        fields + " });");
  }
};

TEST_F(CommandNativesTest, RegistrationReadsShortcutsAndIconsInsideThePluginFolder) {
  struct Row {
    std::string fields;
    std::optional<std::string> error;
    std::string shortcut;
    std::string icon;
  };
  const std::string readError = "TypeError: Could not read the command icon '";
  // A path that leaves the folder and a name without a proper .svg ending share one message, which
  // quotes the path as the plugin wrote it.
  const auto outside = [](const std::string& path) {
    return "TypeError: Command icons must be .svg files inside the plugin folder, not '" + path + "'";
  };
  // Expected parser errors are taken from the parsers themselves, so rewording them does not break
  // the rows. Dots and backslashes are resolved first: 'icons/./a.svg' and 'icons\a.svg' both
  // reach icons/a.svg. A bare '.svg' has no name before its extension and is refused. The NUL row
  // passes the length 13 (7 characters, the NUL, 4 for .svg and the quote) because a C string
  // would stop at the NUL.
  const std::vector<Row> rows = {
      {"shortcut: 'shift+ctrl+k'", std::nullopt, "Ctrl+Shift+K", ""},
      {"shortcut: 'alt+1', icon: 'icons/a.svg'", std::nullopt, "Alt+1", kSvg},
      // The shortcut is checked before anything about the icon.
      {"shortcut: 'K', icon: 'icons/../../x.svg'", "TypeError: " + scripting::ParseShortcut("K").error(), "", ""},
      {"shortcut: 'Control+K'", "TypeError: " + scripting::ParseShortcut("Control+K").error(), "", ""},
      {"icon: 'icons/../../x.svg'", outside("icons/../../x.svg"), "", ""},
      {"icon: '../x.svg'", outside("../x.svg"), "", ""},
      {"icon: '/x.svg'", outside("/x.svg"), "", ""},
      {"icon: 'C:x.svg'", outside("C:x.svg"), "", ""},
      {"icon: 'icons/./a.svg'", std::nullopt, "", kSvg},
      {"icon: 'icons\\\\a.svg'", std::nullopt, "", kSvg},
      {"icon: 'icons/A.SVG'", outside("icons/A.SVG"), "", ""},
      {"icon: 'icons/.svg'", outside("icons/.svg"), "", ""},
      {"icon: 'icons/exact.svg'", std::nullopt, "", SvgOfSize(262144)},
      {"icon: 'icons/over.svg'", "RangeError: The command icon 'icons/over.svg' is larger than 262144 bytes", "", ""},
      {"icon: 'icons/bad.svg'",
       "TypeError: The command icon 'icons/bad.svg' is not a usable SVG: " + svg::Parse("not an image").error(), "",
       ""},
      {"icon: 'icons/out.svg'", readError + "icons/out.svg'", "", ""},
      {"icon: 'icons/in.svg'", std::nullopt, "", kSvg},
      {"icon: 'icons/fifo.svg'", readError + "icons/fifo.svg'", "", ""},
      {"icon: 'icons/none.svg'", readError + "icons/none.svg'", "", ""},
      {"icon: 'icons'", outside("icons"), "", ""},
      // The name would end at the NUL byte, at the file icons/a that is no .svg file.
      {"icon: 'icons/a\\u0000.svg'", readError + std::string("icons/a\0.svg'", 13), "", ""},
      {"toolbar: true", "TypeError: Commands shown in the toolbar need an icon", "", ""},
      // With an icon that fails, the read error comes first.
      {"toolbar: true, icon: 'icons/none.svg'", readError + "icons/none.svg'", "", ""},
      {"toolbar: true, icon: 'icons/a.svg'", std::nullopt, "", kSvg},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields);
    const auto started = Register(row.fields);
    // On success both sides are empty, so this one comparison covers accepted and refused rows
    // alike.
    EXPECT_EQ(started, row.error);
    if (row.error) {
      // Nothing of a failing registration is kept.
      ASSERT_EQ(commands_.size(), 1u);
      EXPECT_EQ(commands_[0].id, "first");
      continue;
    }
    ASSERT_EQ(commands_.size(), 2u);
    EXPECT_EQ(commands_[1].id, "c");
    EXPECT_EQ(commands_[1].shortcut, row.shortcut);
    EXPECT_EQ(commands_[1].icon, row.icon);
  }
}

// A shortcut is kept in its normal form; one that does not parse is refused with the
// parser's message, which quotes it as written.
TEST_F(CommandNativesTest, ShortcutsAreKeptInNormalForm) {
  struct Row {
    const char* written;
    const char* normal;  ///< null: refused
  };
  // K, Shift+K and Shift+7 are refused, so Shift alone is not enough for a letter or digit, but
  // function keys may stand alone. F12 passes while F13, F0 and F01 do not. Modifiers may come in
  // any case and order, are stored as Ctrl, Alt, Shift, may not repeat, and must precede the
  // single key.
  const Row rows[] = {
      {"Ctrl+Shift+K", "Ctrl+Shift+K"},
      {"shift+ctrl+k", "Ctrl+Shift+K"},
      {"alt+1", "Alt+1"},
      {"F5", "F5"},
      {"shift+f12", "Shift+F12"},
      {"Ctrl+Alt+Shift+F1", "Ctrl+Alt+Shift+F1"},
      {"K", nullptr},
      {"Shift+K", nullptr},
      {"Shift+7", nullptr},
      {"F13", nullptr},
      {"F0", nullptr},
      {"F01", nullptr},
      {"Ctrl+KL", nullptr},
      {"Ctrl+Space", nullptr},
      {"Ctrl+Ctrl+K", nullptr},
      {"K+Ctrl", nullptr},
      {"Ctrl+K+L", nullptr},
      {"Ctrl+", nullptr},
      {"+K", nullptr},
      {"Ctrl++K", nullptr},
      {"Control+K", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    const auto started = Register(std::string("shortcut: '") + row.written + "'");
    if (row.normal == nullptr) {
      // The parser is also called directly, which checks two things apart: that its message quotes
      // the text as written, and that registration only puts "TypeError: " in front of it.
      const auto parsed = scripting::ParseShortcut(row.written);
      ASSERT_FALSE(parsed);
      EXPECT_NE(parsed.error().find(std::string("'") + row.written + "'"), std::string::npos) << parsed.error();
      EXPECT_EQ(started, "TypeError: " + parsed.error());
      EXPECT_EQ(commands_.size(), 1u);
      continue;
    }
    EXPECT_EQ(started, std::nullopt);
    ASSERT_EQ(commands_.size(), 2u);
    EXPECT_EQ(commands_[1].shortcut, row.normal);
  }
}

// Ids, titles and tips are measured in bytes: a title of 32,768 two-byte characters fits, one
// byte more does not.
TEST_F(CommandNativesTest, UnboundedTextsAreRefused) {
  struct Row {
    std::string fields;
    std::optional<std::string> error;
  };
  // The rows come in pairs, the longest text allowed and one byte more. A row's id or title
  // replaces the default 'c' or 'C', because the last of two equal properties wins in an object
  // literal.
  const std::vector<Row> rows = {
      {"id: 'i'.repeat(256)", std::nullopt},
      {"id: 'i'.repeat(257)", "RangeError: A command's id can't be longer than 256 bytes"},
      {"title: '\\u00e9'.repeat(32768)", std::nullopt},
      {"title: '\\u00e9'.repeat(32768) + 'x'", "RangeError: A command's title can't be longer than 65536 bytes"},
      {"tip: 't'.repeat(65536)", std::nullopt},
      {"tip: 't'.repeat(65537)", "RangeError: A command's tip can't be longer than 65536 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields);
    commands_.clear();
    EXPECT_EQ(Start("context.registerCommand({ id: 'c', title: 'C', run() {}, " + row.fields + " });"), row.error);
    // No other command is registered here, so a refusal must leave the list empty.
    EXPECT_EQ(commands_.size(), row.error ? 0u : 1u);
  }
}

TEST_F(CommandNativesTest, AThousandCommandsAndReplacementInPlace) {
  // The script catches the refusal itself so that it can go on and register 'c5' again at the full
  // count, which must succeed because a replacement adds no record. If 'extra' were accepted,
  // refused would stay 'none' and the last line would throw, making Start return an error.
  ASSERT_FALSE(
      Start("for (let i = 0; i < 1000; ++i) context.registerCommand({ id: 'c' + i, title: 'T' + i, run() {} });\n"
            "let refused = 'none';\n"
            "try { context.registerCommand({ id: 'extra', title: 'X', run() {} }); }\n"
            "catch (error) { refused = error.name + ': ' + error.message; }\n"
            "context.registerCommand({ id: 'c5', title: 'Again', shortcut: 'ctrl+j', run() {},\n"
            "  isChecked() { return false; } });\n"
            "if (refused !== 'RangeError: A plugin may register at most 1000 commands') throw new Error(refused);"));
  ASSERT_EQ(commands_.size(), 1000u);
  // The neighbours c4 and c6 show that the new 'c5' kept its position instead of moving to the
  // end.
  EXPECT_EQ(commands_[4].id, "c4");
  EXPECT_EQ(commands_[5].id, "c5");
  EXPECT_EQ(commands_[5].title, "Again");
  EXPECT_EQ(commands_[5].shortcut, "Ctrl+J");
  EXPECT_TRUE(commands_[5].stateful);
  // The tick holds a value because the new definition has isChecked; without that callback it
  // would be empty, not false.
  EXPECT_EQ(commands_[5].checked, std::optional<bool>(false));
  EXPECT_EQ(commands_[6].id, "c6");
  EXPECT_EQ(commands_[999].id, "c999");
  for (const scripting::PluginCommand& command : commands_) EXPECT_NE(command.id, "extra");
}

// A tool registers as a command that selects it, with its snap flag.
TEST_F(CommandNativesTest, ToolsRegisterAsCommands) {
  ASSERT_FALSE(Start("context.registerTool({ id: 'pen', title: 'Pen', icon: 'icons/a.svg', snap: false });"));
  ASSERT_EQ(commands_.size(), 1u);
  const scripting::PluginCommand& tool = commands_[0];
  EXPECT_EQ(tool.id, "pen");
  EXPECT_TRUE(tool.isTool);
  EXPECT_FALSE(tool.snap);
  // A tool has a tick although it defines no isChecked, and it starts unticked.
  EXPECT_EQ(tool.checked, std::optional<bool>(false));
  EXPECT_EQ(tool.icon, kSvg);
  EXPECT_EQ(tool.when, 0u);
}

// Built-in plugins read icons from their files only, under the path's file key.
TEST_F(CommandNativesTest, BuiltInIconsComeFromTheirFiles) {
  const std::map<std::string, std::string> files = {{"icons/mine.svg", kSvg}, {"icons/big.svg", SvgOfSize(262145)}};
  context_.files = &files;
  // With the folder emptied, icons can come only from the map. The fixture did write icons/a.svg
  // to disk, so the row that fails on it shows that the disk is not consulted.
  context_.folder.clear();
  struct Row {
    const char* icon;
    std::optional<std::string> error;
  };
  // The path is normalised before the lookup, so 'icons/x/../mine.svg' finds the key
  // 'icons/mine.svg' although the map has no icons/x. The size limit is the same as for files on
  // disk.
  const Row rows[] = {
      {"icons/mine.svg", std::nullopt},
      {"icons/x/../mine.svg", std::nullopt},
      {"icons/a.svg", "TypeError: Could not read the command icon 'icons/a.svg'"},
      {"icons/big.svg", "RangeError: The command icon 'icons/big.svg' is larger than 262144 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.icon);
    commands_.clear();
    EXPECT_EQ(
        Start(std::string("context.registerCommand({ id: 'c', title: 'C', run() {}, icon: '") + row.icon + "' });"),
        row.error);
    if (!row.error) {
      ASSERT_EQ(commands_.size(), 1u);
      EXPECT_EQ(commands_[0].icon, kSvg);
    }
  }
}

// The state a command's callbacks report after its run reaches the record.
TEST_F(CommandNativesTest, CallbacksReportCommandStates) {
  ASSERT_FALSE(
      Start("let on = false;\n"
            "context.registerCommand({ id: 'toggle', title: 'Toggle', run() { on = !on; },\n"
            "  isEnabled() { return !on; }, isChecked() { return on; } });\n"
            "context.registerCommand({ id: 'plain', title: 'Plain', run() {} });"));
  ASSERT_EQ(commands_.size(), 2u);
  // The callbacks have already been asked once by the time Start returns: with on false, the
  // command is enabled and unticked.
  EXPECT_TRUE(commands_[0].enabled);
  EXPECT_EQ(commands_[0].checked, std::optional<bool>(false));
  // The run sets on to true, so the callbacks asked afterwards must report the opposite of both
  // earlier values.
  ASSERT_FALSE(Command("toggle"));
  EXPECT_FALSE(commands_[0].enabled);
  EXPECT_EQ(commands_[0].checked, std::optional<bool>(true));
  EXPECT_TRUE(commands_[1].enabled);
  // This checks that the tick has no value at all, not that its value is false, since 'plain' has
  // no callbacks.
  EXPECT_FALSE(commands_[1].checked);
}

TEST_F(CommandNativesTest, MessagesAreCutAtACharacter) {
  struct Row {
    const char* text;  ///< JavaScript
    std::string stored;
  };
  // The ellipsis is three bytes long and is added after the cut, so a shortened message can take
  // up to 4096 + 3 bytes.
  const std::string ellipsis = "\xE2\x80\xA6";
  // Lengths count UTF-8 bytes. In the row with 4093 a's, the euro sign fills bytes 4094 to 4096
  // and the x makes 4097, so the text is cut. The sign would fit whole, yet it is dropped and 4093
  // a's remain. A text of exactly 4096 bytes is left alone and gets no ellipsis.
  const Row rows[] = {
      {"'a'.repeat(5000)", std::string(4096, 'a') + ellipsis},
      {"'a'.repeat(4096)", std::string(4096, 'a')},
      {"'a'.repeat(4097)", std::string(4096, 'a') + ellipsis},
      // The 4096th byte is the first of a two-byte character: the character goes.
      {"'a'.repeat(4095) + '\\u00e9'", std::string(4095, 'a') + ellipsis},
      // The cut falls after two of a three-byte character's bytes.
      {"'a'.repeat(4094) + '\\u20ac'", std::string(4094, 'a') + ellipsis},
      // A whole character just before the cut goes as well.
      {"'a'.repeat(4093) + '\\u20ac' + 'x'", std::string(4093, 'a') + ellipsis},
      {"'a'.repeat(4092) + '\\u{1F600}' + 'xy'", std::string(4092, 'a') + ellipsis},
      {"'\\u00e9'", "\xC3\xA9"},
      {"''", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    notices_.clear();
    ASSERT_FALSE(Start(std::string("context.showMessage(") + row.text + ");"));
    // An empty message still counts as a notice, as the last row shows.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], row.stored);
  }
}

TEST_F(CommandNativesTest, AHundredWaitingNoticesDropMessages) {
  // With 99 waiting there is room for one more: 'one' becomes the hundredth and 'two' is dropped
  // without an error, so the plugin is not told.
  notices_.assign(99, "earlier");
  ASSERT_FALSE(Start("context.showMessage('one'); context.showMessage('two');"));
  ASSERT_EQ(notices_.size(), 100u);
  EXPECT_EQ(notices_[99], "one");
}

// Arguments a prelude never passes: what each native reads, and what it leaves unread.
class CommandNativeCallTest : public NativeCallTest {
 protected:
  // These tests call the natives directly with raw argument lists. The context points at the
  // fixture's own vectors, so a test can prepare records beforehand and inspect them after the
  // call.
  void SetUp() override {
    NativeCallTest::SetUp();
    plugin_.commands = &commands_;
    plugin_.notices = &notices_;
    state_.plugin = &plugin_;
  }
  std::vector<scripting::PluginCommand> commands_;
  std::vector<std::string> notices_;
  scripting::PluginNativeContext plugin_;
};

TEST_F(CommandNativeCallTest, ShowMessageLeavesItsArgumentUnreadWithAHundredWaiting) {
  notices_.assign(99, "earlier");
  // The number 7 is not a string, so the error reveals that the argument was read. The failed call
  // adds no notice, which is why the next line has to bring the count to 100 by hand.
  const Outcome read = CallNative("showMessage", "[7]");
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->message, "Expected a string");
  notices_.push_back("one more");
  // The same bad argument now passes without an error, so the check for a full list must come
  // before the argument is read.
  const Outcome dropped = CallNative("showMessage", "[7]");
  EXPECT_FALSE(dropped.error);
  EXPECT_TRUE(dropped.undefined);
  EXPECT_EQ(notices_.size(), 100u);
  EXPECT_EQ(notices_.back(), "one more");
}

TEST_F(CommandNativeCallTest, SetCommandStateReadsOnlyWhatTheCommandHas) {
  commands_.resize(2);
  commands_[0].id = "plain";
  commands_[1].id = "tick";
  // Giving this record a tick, even an unset one, is what makes the native read the third argument
  // for it.
  commands_[1].checked = false;
  struct Row {
    const char* arguments;
    std::optional<std::string> error;
    bool plainEnabled;
    bool tickEnabled;
    std::optional<bool> tickChecked;
  };
  // State carries over from row to row. The fourth leaves 'tick' disabled and ticked. In the
  // fifth, enabled becomes true before the bad third argument fails, so an error does not undo the
  // first change. In the last, the bad second argument stops the call before the tick is read, so
  // it stays true although false was passed.
  const Row rows[] = {
      // An unknown id: nothing else is read.
      {"['none', 5, 6]", std::nullopt, true, true, false},
      {"['plain', false, true]", std::nullopt, false, true, false},
      // Without a tick the third argument is not read, and no tick appears.
      {"['plain', true, 'x']", std::nullopt, true, true, false},
      {"['tick', false, true]", std::nullopt, true, false, true},
      {"['tick', true, 'x']", "Expected a boolean", true, true, true},
      {"['tick', 'x', false]", "Expected a boolean", true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const Outcome outcome = CallNative("setCommandState", row.arguments);
    EXPECT_EQ(outcome.error ? std::optional<std::string>(outcome.error->message) : std::nullopt, row.error);
    EXPECT_EQ(commands_[0].enabled, row.plainEnabled);
    EXPECT_EQ(commands_[0].checked, std::nullopt);
    EXPECT_EQ(commands_[1].enabled, row.tickEnabled);
    EXPECT_EQ(commands_[1].checked, row.tickChecked);
  }
}

// Registering an id again replaces its record in place, state and all; a "when" other than
// "selection" means always.
TEST_F(CommandNativeCallTest, RegisteringAgainStartsTheStateOver) {
  // The record to replace sits between two others, so an append or a shift would show. Its old
  // state differs from what a new registration gives, so anything carried over shows as well.
  commands_.resize(3);
  commands_[0].id = "a";
  commands_[1].id = "c";
  commands_[1].title = "Old";
  commands_[1].enabled = false;
  commands_[1].checked = true;
  commands_[1].when = 1;
  commands_[2].id = "z";
  const Outcome outcome =
      CallNative("registerCommand", "['c', 'New', 'tip', 'hover', true, '', true, true, '', false, false, true]");
  EXPECT_FALSE(outcome.error);
  ASSERT_EQ(commands_.size(), 3u);
  const scripting::PluginCommand& again = commands_[1];
  EXPECT_EQ(again.id, "c");
  EXPECT_EQ(again.title, "New");
  EXPECT_EQ(again.tip, "tip");
  // The unknown word 'hover' is not refused; it gives 0 and overwrites the old 1.
  EXPECT_EQ(again.when, 0u);
  EXPECT_TRUE(again.contextMenu);
  EXPECT_TRUE(again.enabled);
  // The old tick was true; the new record has a tick again, but it starts at false.
  EXPECT_EQ(again.checked, std::optional<bool>(false));
  EXPECT_EQ(commands_[2].id, "z");
}

}  // namespace
