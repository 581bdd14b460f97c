// "preferences.json": reading each member, rewriting the managed ones, keeping the rest, and
// saves that never leave a partial file.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Preferences.h"
#include "base/JsonText.h"
#include "support/ScratchFolder.h"

// With C linkage the parameter types normally take no part in the symbol name, so a definition
// whose signature drifts from this declaration could still link. Change the two together.
extern "C" int PreferencesFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Returns the exact bytes, with no line-end translation. A file that can't be opened yields an
// empty string, because its stream iterator starts at the end, so an empty result alone does not
// prove that the file exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PreferencesFileTest : public ::testing::Test {
 protected:
  // Must stay the first member: `folder_` refers to what `scratch_.path()` returns and `path_` is
  // built from `folder_`, and members are initialised in declaration order.
  testing_support::ScratchFolder scratch_{"plenora-prefs"};
  const fs::path& folder_ = scratch_.path();
  const fs::path path_ = folder_ / "preferences.json";
};

TEST(PreferencesTest, EveryMemberUnsetWithoutAnObject) {
  // The last three texts hold a readable beginning, two of them a valid theme, yet nothing is
  // taken from them: a missing closing brace or a comment spoils the whole text, not just one
  // member.
  for (const char* text :
       {"", "{}", "[1, 2]", "42", "{\"theme\": \"dark\"", "{} // note", "{/* c */ \"theme\": \"dark\"}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParsePreferences(text), Preferences{});
  }
}

// The length decides whether there are any units at all. Decimals and suffix fall back one by one
// to 3 and true.
TEST(PreferencesTest, UnitsAreTakenMemberByMember) {
  struct Case {
    const char* json;
    std::optional<model::UnitSettings> expected;
  };
  // Names match by exact case, so "Meters" gives no units. Decimals of 9 and -1 become 3, not the
  // nearest allowed number, while 6 and 0 are taken as they are; 2.0 is refused because it is not
  // written as an integer. A bad suffix such as "no" costs only the suffix.
  const Case cases[] = {
      {R"({"length": "meters"})", model::UnitSettings{4, 3, true}},
      {R"({"length": "Meters"})", std::nullopt},
      {R"({"decimals": 2})", std::nullopt},
      {R"("feet")", std::nullopt},
      {R"({"length": "feet", "decimals": 9})", model::UnitSettings{1, 3, true}},
      {R"({"length": "feet", "decimals": -1})", model::UnitSettings{1, 3, true}},
      {R"({"length": "feet", "decimals": 2.0})", model::UnitSettings{1, 3, true}},
      {R"({"length": "feet", "decimals": 6})", model::UnitSettings{1, 6, true}},
      {R"({"length": "yards", "decimals": 0, "suffix": false})", model::UnitSettings{5, 0, false}},
      {R"({"length": "inches", "suffix": "no"})", model::UnitSettings{0, 3, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // In a fmt pattern doubled braces stand for literal ones, so the first case becomes
    // {"newModelUnits": {"length": "meters"}}.
    const Preferences read = ParsePreferences(fmt::format(R"({{"newModelUnits": {}}})", c.json));
    EXPECT_EQ(read.new_model_units, c.expected);
  }
}

TEST(PreferencesTest, EnvironmentAndItsStudioColour) {
  // The colour expected whenever the backdrop is valid but its colour is absent or malformed.
  const drawing::StudioColor standard{0xC9, 0xCC, 0xCF};
  struct Case {
    const char* json;
    std::optional<drawing::Environment> expected;
  };
  // Without a valid backdrop the colour is ignored, even a correct one. "A0B1C2D" has the seven
  // characters of a proper colour but no leading #, so a length check alone would let it through;
  // "#A0B1CG" goes wrong only in its last digit, which catches a reader that stops at the first
  // bad one. Lower-case digits are accepted.
  const Case cases[] = {
      {R"({"backdrop": "sky"})", drawing::Environment{drawing::Backdrop::Sky, standard}},
      {R"({"backdrop": "Sky"})", std::nullopt},
      {R"({"studioColor": "#000000"})", std::nullopt},
      {R"({"backdrop": "plain", "studioColor": "#a0b1c2"})",
       drawing::Environment{drawing::Backdrop::Plain, {0xA0, 0xB1, 0xC2}}},
      {R"({"backdrop": "studio", "studioColor": "#FFF"})", drawing::Environment{drawing::Backdrop::Studio, standard}},
      {R"({"backdrop": "studio", "studioColor": "A0B1C2D"})",
       drawing::Environment{drawing::Backdrop::Studio, standard}},
      {R"({"backdrop": "studio", "studioColor": "#A0B1CG"})",
       drawing::Environment{drawing::Backdrop::Studio, standard}},
      {R"({"backdrop": "studio", "studioColor": 12})", drawing::Environment{drawing::Backdrop::Studio, standard}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ParsePreferences(fmt::format(R"({{"environment": {}}})", c.json)).environment, c.expected);
  }
}

TEST(PreferencesTest, ScalarsThemeAndShortcuts) {
  // Each shortcut is judged alone: the empty name, the empty key text and the number are dropped,
  // and the two sound entries around them stay.
  const Preferences read = ParsePreferences(R"({
    "feedbackEmail": "",
    "recoveryFiles": false,
    "theme": "system",
    "shortcuts": {"edit.copy": "Ctrl+C", "": "X", "view.top": "", "tool.move": 3, "tool.line": "L"}
  })");
  // An empty address is a set value, distinct from an unset member, which would not compare equal
  // to "". The same holds for false in the next check.
  EXPECT_EQ(read.feedback_email, "");
  EXPECT_EQ(read.recovery_files, false);
  EXPECT_EQ(read.theme, InterfaceTheme::System);
  const std::map<std::string, std::string> shortcuts{{"edit.copy", "Ctrl+C"}, {"tool.line", "L"}};
  EXPECT_EQ(read.shortcuts, shortcuts);

  // A wrong type leaves its member unset without raising an error, and "Dark" fails because theme
  // names are lower-case.
  const Preferences wrongTypes =
      ParsePreferences(R"({"feedbackEmail": 1, "recoveryFiles": "yes", "theme": "Dark", "shortcuts": []})");
  EXPECT_EQ(wrongTypes, Preferences{});
}

TEST(PreferencesTest, FormatKeepsUnknownMembersAndWritesTheManagedOnes) {
  // The managed members here are stale or of the wrong type, to show that formatting replaces or
  // removes them whatever they held. "zeta" and "alpha" are unknown and must come through.
  const std::string current = R"({"zeta": [1, {"b": 2, "a": 1}], "theme": "Bogus",
    "alpha": "keep", "shortcuts": {"old": "O"}, "environment": 5})";
  Preferences preferences;
  preferences.new_model_units = model::UnitSettings{2, 1, false};
  preferences.environment = drawing::Environment{drawing::Backdrop::Studio, {0xA0, 0xB1, 0xC2}};
  preferences.feedback_email.emplace("j\xC3\xBCrgen@example.org");
  preferences.recovery_files = true;
  preferences.theme = InterfaceTheme::Light;
  // Members come out sorted by name at each level, so "alpha" leads and the inner "b", "a" becomes
  // "a", "b". The text is spliced from three literals because a raw string would keep \xC3\xBC as
  // eight plain characters instead of two bytes. No "shortcuts" member appears, since the record
  // has none.
  const std::string expected = R"({
  "alpha": "keep",
  "environment": {
    "backdrop": "studio",
    "studioColor": "#A0B1C2"
  },
  "feedbackEmail": "j)"
                               "\xC3\xBC"
                               R"(rgen@example.org",
  "newModelUnits": {
    "decimals": 1,
    "length": "millimeters",
    "suffix": false
  },
  "recoveryFiles": true,
  "theme": "light",
  "zeta": [
    1,
    {
      "a": 1,
      "b": 2
    }
  ]
}
)";
  EXPECT_EQ(FormatPreferences(preferences, current), expected);
  // Reading the text back gives the same record: "alpha" and "zeta" live only in the file, never
  // in `Preferences`.
  EXPECT_EQ(ParsePreferences(expected), preferences);
  // An unset record drops every managed member and keeps the others.
  EXPECT_EQ(FormatPreferences(Preferences{}, current),
            "{\n  \"alpha\": \"keep\",\n  \"zeta\": [\n    1,\n    {\n      \"a\": 1,\n"
            "      \"b\": 2\n    }\n  ]\n}\n");
}

TEST(PreferencesTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  Preferences preferences;
  // The literal is split because a hex escape takes every hex digit that follows, so "\xFFb" would
  // be read as one oversized escape.
  preferences.feedback_email =
      "a\xFF"
      "b";
  // The name ends in a lead byte with nothing after it, and the value is a three-byte sequence cut
  // after two bytes.
  preferences.shortcuts = {{"tool.\xC3", "\xE2\x82"}};
  std::string text;
  ASSERT_NO_THROW(text = FormatPreferences(preferences, ""));
  const Preferences read = ParsePreferences(text);
  // The single bad byte turns into U+FFFD, which is EF BF BD in UTF-8, and its neighbours stay.
  // Shortcut names get the same treatment as values.
  EXPECT_EQ(read.feedback_email,
            "a\xEF\xBF\xBD"
            "b");
  ASSERT_EQ(read.shortcuts.size(), 1u);
  EXPECT_EQ(read.shortcuts.begin()->first, "tool.\xEF\xBF\xBD");
}

// Damaged and odd preference files replayed through the fuzz entry point: each record
// survives a write and a read, and the written text is stable.
TEST(PreferencesTest, FuzzEntryReplaysDamagedFiles) {
  using namespace std::string_literals;
  // The last text needs the s suffix: built from a plain character pointer, the string would end
  // at its leading zero byte and be empty.
  const std::vector<std::string> texts = {
      "",
      "{}",
      "[]",
      "{\"theme\": ",
      R"({"theme": "dark", "theme": "light"})",
      R"({"theme": 7, "recoveryFiles": "yes", "feedbackEmail": ["a"], "shortcuts": []})",
      R"({"shortcuts": {"File > Open": "Ctrl+O", "x": 1, "": ""}})",
      R"({"newModelUnits": {"unit": 99, "precision": -1, "format": "x"}})",
      R"({"environment": {"studio": [1e400, -0, "a"], "sky": null}})",
      R"({"unknown": {"kept": [1, 2, {"deep": true}]}, "theme": "system"})",
      R"({"feedbackEmail": "\u0000\ud83d\ude00"})",
      "{\"feedbackEmail\": \"\xFF\"}",
      "\xEF\xBB\xBF{}",
      "{} trailing",
      "{\"x\": " + std::string(base::kJsonDepthLimit - 1, '[') + std::string(base::kJsonDepthLimit - 1, ']') + "}",
      std::string(100000, '[') + std::string(100000, ']'),
      "\0{}"s,
  };
  for (const std::string& text : texts) {
    // Cut to 40 characters so that a failure doesn't print the text of 200000 brackets.
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(PreferencesFuzzOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
  }
}

TEST_F(PreferencesFileTest, SaveReadsModifiesAndWritesTheWholeFile) {
  EXPECT_EQ(LoadPreferences(path_), Preferences{});  // no file
  // The temporary stream closes at the end of this statement, which flushes the text before the
  // save reads the file. A named stream would have to be closed first.
  std::ofstream(path_) << "[\"an array\"]";
  Preferences theme;
  theme.theme = InterfaceTheme::Dark;
  // An array has no members to carry over, so the new file holds the theme alone.
  ASSERT_TRUE(SavePreferences(path_, theme).has_value());
  EXPECT_EQ(ReadAll(path_), "{\n  \"theme\": \"dark\"\n}\n");

  std::ofstream(path_) << R"({"theme": "light", "plugin.window": {"x": 4}})";
  // `plugin.window` is not part of this record. It survives the saves below only because each save
  // reads the file again and merges into what it finds.
  Preferences changed = LoadPreferences(path_);
  changed.new_model_units = model::UnitSettings{4, 2, true};
  ASSERT_TRUE(SavePreferences(path_, changed).has_value());
  // One save writes the shortcuts and the next, with the map cleared, must take the member out
  // again. The final text therefore has no "shortcuts" at all, not even an empty object.
  changed.shortcuts = {{"edit.undo", "Ctrl+Z"}};
  ASSERT_TRUE(SavePreferences(path_, changed).has_value());
  changed.shortcuts.clear();
  ASSERT_TRUE(SavePreferences(path_, changed).has_value());
  EXPECT_EQ(ReadAll(path_),
            "{\n  \"newModelUnits\": {\n    \"decimals\": 2,\n    \"length\": \"meters\",\n"
            "    \"suffix\": true\n  },\n  \"plugin.window\": {\n    \"x\": 4\n  },\n"
            "  \"theme\": \"light\"\n}\n");
  // Python's json reads what we wrote.
  const std::string command = fmt::format(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "sys.exit(0 if d[\"plugin.window\"][\"x\"] == 4 else 1)' '{}'",
      path_.string());
  // Needs python3 on the search path. The shell command puts the path in single quotes, so a
  // scratch path containing one would break it.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(PreferencesFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  std::ofstream(path_) << R"({"theme": "dark"})";
  // The parent folder is never created, so this save has nowhere to write and must report that
  // instead of making the folder.
  const fs::path blocked = folder_ / "missing" / "preferences.json";
  Preferences preferences;
  preferences.theme = InterfaceTheme::Light;
  EXPECT_FALSE(SavePreferences(blocked, preferences).has_value());
  // A folder in place of the file cannot be replaced.
  fs::create_directory(folder_ / "taken.json");
  EXPECT_FALSE(SavePreferences(folder_ / "taken.json", preferences).has_value());
  EXPECT_TRUE(fs::is_directory(folder_ / "taken.json"));
  EXPECT_EQ(ReadAll(path_), R"({"theme": "dark"})");
}

// Text that is not one object is kept aside before the rewrite; nothing else is.
TEST_F(PreferencesFileTest, DamagedTextIsKeptAsideBeforeTheRewrite) {
  const fs::path aside = DamagedPreferencesPath(path_);
  EXPECT_EQ(aside, folder_ / "preferences.json.damaged");
  Preferences theme;
  theme.theme = InterfaceTheme::Light;
  struct Case {
    const char* text;
    bool kept;
  };
  // Empty text and bare white space hold nothing worth keeping, and a proper object is merged.
  // Valid JSON of another kind, such as an array or a string, counts as damaged just like a
  // cut-off object.
  const Case cases[] = {
      {"", false},        {" \n\t", false},       {R"({"theme": "dark"})", false}, {"[1, 2]", true},
      {"\"text\"", true}, {"{\"theme\": ", true}, {"{} // comment", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Otherwise a copy left by an earlier case would make `exists` true for a case that keeps
    // nothing.
    fs::remove(aside);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.text;
    ASSERT_TRUE(SavePreferences(path_, theme).has_value());
    EXPECT_EQ(fs::exists(aside), c.kept);
    if (c.kept) EXPECT_EQ(ReadAll(aside), c.text);
    // Whatever the file held before, it now reads back as exactly the saved record.
    EXPECT_EQ(LoadPreferences(path_), theme);
  }
  // A newer damaged text replaces an older copy.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "[\"newer\"]";
  // The loop's last case left its own text at `aside`, so this save meets an existing copy.
  ASSERT_TRUE(SavePreferences(path_, theme).has_value());
  EXPECT_EQ(ReadAll(aside), "[\"newer\"]");
}

TEST_F(PreferencesFileTest, DamagedTextThatCannotBeKeptAsideStaysInPlace) {
  fs::create_directory(DamagedPreferencesPath(path_));  // a folder cannot be replaced
  std::ofstream(path_) << "{\"theme\": ";
  Preferences theme;
  theme.theme = InterfaceTheme::Light;
  // The copy comes before the rewrite. When the copy fails the save must give up, as going on
  // would destroy the only remaining text.
  EXPECT_FALSE(SavePreferences(path_, theme).has_value());
  EXPECT_EQ(ReadAll(path_), "{\"theme\": ");
}

// Nesting past the limit of every JSON reader makes the whole file damaged, whatever the
// members around it hold.
TEST_F(PreferencesFileTest, NestingPastTheLimitIsDamagedText) {
  // Builds an object whose "x" holds `depth` arrays inside one another, after a theme that is
  // valid by itself.
  const auto nested = [](std::size_t depth) {
    return R"({"theme": "light", "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  Preferences light;
  light.theme = InterfaceTheme::Light;
  // The object itself counts as one level. With kJsonDepthLimit - 1 arrays the text is exactly at
  // the limit and is read; one more array puts it past the limit, and the theme is lost too.
  EXPECT_EQ(ParsePreferences(nested(base::kJsonDepthLimit - 1)), light);
  EXPECT_EQ(ParsePreferences(nested(base::kJsonDepthLimit)), Preferences{});
  EXPECT_EQ(ParsePreferences(nested(100000)), Preferences{});
  std::ofstream(path_) << nested(100000);
  Preferences dark;
  dark.theme = InterfaceTheme::Dark;
  ASSERT_TRUE(SavePreferences(path_, dark).has_value());
  // The copy must match byte for byte, although the text is too deep to be parsed.
  EXPECT_EQ(ReadAll(DamagedPreferencesPath(path_)), nested(100000));
  EXPECT_EQ(LoadPreferences(path_), dark);
}

// At start-up damaged text is moved aside, so the next start reads sound text or none.
TEST_F(PreferencesFileTest, StartUpMovesDamagedTextAside) {
  const fs::path aside = DamagedPreferencesPath(path_);
  struct Case {
    std::optional<std::string> text;  ///< none: no file
    bool moved;
  };
  const Case cases[] = {
      {std::nullopt, false},           {"", false},
      {R"({"theme": "dark"})", false}, {"[1, 2]", true},
      {"{\"theme\": ", true},          {std::string(100000, '[') + std::string(100000, ']'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("no file").substr(0, 40));
    // Each case starts with neither file. Removing a path that does not exist is not an error, so
    // the first round and the "no file" case pass through here as well.
    fs::remove(path_);
    fs::remove(aside);
    if (c.text) std::ofstream(path_, std::ios::binary) << *c.text;
    EXPECT_EQ(MoveDamagedPreferencesAside(path_), c.moved);
    EXPECT_EQ(fs::exists(aside), c.moved);
    // Unlike a save, this step writes nothing in place of the moved text: the file is gone exactly
    // when it was moved.
    EXPECT_EQ(fs::exists(path_), c.text.has_value() && !c.moved);
    if (c.moved) EXPECT_EQ(ReadAll(aside), *c.text);
  }
  // A folder in the way of the copy: the file stays as it is for the next save to deal with.
  fs::remove(aside);
  fs::create_directory(aside);
  std::ofstream(path_, std::ios::binary) << "[3]";
  // False also covers a move that failed, so the result alone does not tell sound text from
  // damaged text still in place.
  EXPECT_FALSE(MoveDamagedPreferencesAside(path_));
  EXPECT_EQ(ReadAll(path_), "[3]");
  // A folder in the file's place is no damaged text.
  fs::remove(path_);
  // With the folder still blocking `aside`, the false result below could come from that instead of
  // from the folder at `path_`.
  fs::remove(aside);
  fs::create_directory(path_);
  EXPECT_FALSE(MoveDamagedPreferencesAside(path_));
  EXPECT_TRUE(fs::is_directory(path_));
}

// A process killed at any moment of a save leaves the old file or the new one.
TEST_F(PreferencesFileTest, SaveKilledMidWriteLeavesAWholeFile) {
  // The records differ in both letter and length, so a mixed or shortened file equals neither
  // expected text. The large sizes give the kill a better chance of landing inside a write.
  Preferences first;
  first.feedback_email = std::string(200000, 'a');
  Preferences second;
  second.feedback_email = std::string(300000, 'b');
  ASSERT_TRUE(SavePreferences(path_, first).has_value());
  const std::string firstText = ReadAll(path_);
  // Neither record brings unknown members into the file, so the text of each is the same whichever
  // one was saved before it. That is why two expected texts are enough for all rounds.
  const std::string secondText = FormatPreferences(second, firstText);

  // The fixed seed repeats the sequence of delays from run to run, though where a kill lands in
  // the save still depends on scheduling.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay(0, 3000);
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must never leave this loop: it would return into the test runner and carry on as
      // a second copy of the parent. Only the kill ends it.
      for (int i = 0;; ++i) (void)SavePreferences(path_, i % 2 == 0 ? second : first);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that nobody is still writing when the file is read,
    // and no dead process is left behind in each round.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string text = ReadAll(path_);
    // Reports the size instead of the content, which would be hundreds of thousands of characters.
    ASSERT_TRUE(text == firstText || text == secondText) << "round " << round << ": " << text.size() << " bytes";
  }
}

}  // namespace
