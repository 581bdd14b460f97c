// The user's number format: grouping notations, the format rules, and real locales built by
// localedef into the test's own folder.
#include "app/NumberFormat.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/ScratchFolder.h"
#include "support/ScopedVariable.h"

namespace {

namespace fs = std::filesystem;

TEST(NumberFormatTest, ParseGrouping) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> groups;
    bool repeat;
  };
  // Sizes are read up to the first part that is not a plain number, and those before it are kept:
  // "3;x;0" gives {3}, and since the 0 is not reached there is no repeat. A 0 ends the list and
  // means that the last size repeats, so the 4 in "3;2;0;4" is ignored. 4294967296 is one more
  // than 32 bits can hold.
  const Case cases[] = {
      {"", {}, false},          {"3;0", {3}, true},       {"3;2;0", {3, 2}, true},
      {"3", {3}, false},        {"0", {}, true},          {"3;x;0", {3}, false},
      {"3;-2;0", {3}, false},   {"3; 2;0", {3}, false},   {"3;;0", {3}, false},
      {"3;2", {3, 2}, false},   {"4294967296;0", {}, false}, {"3;2;0;4", {3, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Grouping grouping = ParseGrouping(c.text);
    EXPECT_EQ(grouping.groups, c.groups);
    EXPECT_EQ(grouping.repeat, c.repeat);
  }
}

TEST(NumberFormatTest, PosixGroupingBytes) {
  // In the C library's notation the end of the string means that the last size repeats, written
  // here as a final 0, while CHAR_MAX means that no further grouping follows. The byte 4 after
  // CHAR_MAX is therefore dropped.
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"\3", "3;0"},
      {"\3\2", "3;2;0"},
      {std::string("\3") + static_cast<char>(CHAR_MAX), "3"},
      {std::string("\3\2") + static_cast<char>(CHAR_MAX) + "\4", "3;2"},
      {std::string(1, static_cast<char>(CHAR_MAX)), ""},
      {"\3\3", "3;3;0"},
  };
  for (const auto& [bytes, text] : cases) {
    // The debug format prints control bytes as escapes, so a failure stays readable.
    EXPECT_EQ(GroupingText(bytes), text) << fmt::format("{:?}", bytes);
  }
}

TEST(NumberFormatTest, MakeNumberFormat) {
  const NumberFormat indian = MakeNumberFormat(".", ",", ParseGrouping("3;2;0"));
  EXPECT_EQ(indian.grouping, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_TRUE(indian.repeat_last_group);
  EXPECT_EQ(indian.list_separator, ",");

  // Equal sizes at the end say no more than one repeated size, so 3;3;3;0 shrinks to {3}. The
  // comma is the decimal mark here, so lists are separated by a semicolon.
  const NumberFormat collapsed = MakeNumberFormat(",", ".", ParseGrouping("3;3;3;0"));
  EXPECT_EQ(collapsed.grouping, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(collapsed.list_separator, ";");
  // Only the repeated end is shortened; the leading 3 differs and stays.
  EXPECT_EQ(MakeNumberFormat(".", ",", ParseGrouping("3;2;2;0")).grouping,
            (std::vector<std::uint32_t>{3, 2}));

  // Without a final 0 there is one group only: 1234567 would read 1234,567.
  const NumberFormat once = MakeNumberFormat(".", ",", ParseGrouping("3"));
  EXPECT_EQ(once.grouping, (std::vector<std::uint32_t>{3}));
  EXPECT_FALSE(once.repeat_last_group);
  const NumberFormat none = MakeNumberFormat(".", "", ParseGrouping(""));
  EXPECT_TRUE(none.grouping.empty());
  // An empty text parses with repeat false, yet the finished format has it true.
  EXPECT_TRUE(none.repeat_last_group);
  EXPECT_EQ(none.group_separator, "");
}

// Plugins read the same separators and groups, sizes signed and the repeat under its own name;
// an empty grouping stays empty rather than falling back to the plugin default of {3}.
TEST(NumberFormatTest, PluginsReadTheSameFormat) {
  const scripting::NumberFormat german = PluginNumberFormat(MakeNumberFormat(",", ".", ParseGrouping("3;2")));
  EXPECT_EQ(german, (scripting::NumberFormat{",", ".", {3, 2}, ";", false}));
  const scripting::NumberFormat none = PluginNumberFormat(MakeNumberFormat(".", "", ParseGrouping("")));
  EXPECT_EQ(none, (scripting::NumberFormat{".", "", {}, ",", true}));
  NumberFormat huge;
  // 4294967295 does not fit a signed 32-bit size, so it is held at 2147483647 instead of turning
  // into -1.
  huge.grouping = {4294967295u, 3};
  EXPECT_EQ(PluginNumberFormat(huge).groupSizes, (std::vector<std::int32_t>{2147483647, 3}));
}

// de_DE and en_IN are compiled with localedef into the test's folder (LOCPATH), so the
// test does not depend on which locales the machine has generated.
TEST(NumberFormatTest, ReadsTheUserLocaleWithoutChangingTheProcessLocale) {
  const testing_support::ScratchFolder scratch("plenora-locales");
  const fs::path& folder = scratch.path();
  for (const char* name : {"de_DE", "en_IN"}) {
    const std::string command = fmt::format(
        "localedef -i {0} -f UTF-8 '{1}/{0}.UTF-8' > /dev/null 2>&1", name, folder.string());
    // localedef exits 1 for warnings but still writes the locale.
    (void)std::system(command.c_str());
    // The exit code is no use as a test of success, so the compiled locale itself is looked for.
    ASSERT_TRUE(fs::exists(folder / (std::string(name) + ".UTF-8"))) << command;
  }

  struct Case {
    const char* locale;
    NumberFormat expected;
  };
  // The C locale has no group separator and no groups, and a locale that does not exist gives the
  // default format instead of an error.
  const Case cases[] = {
      {"C", {".", "", {}, ",", true}},
      {"de_DE.UTF-8", {",", ".", {3}, ";", true}},
      {"en_IN.UTF-8", {".", ",", {3, 2}, ",", true}},
      {"xx_NOWHERE.UTF-8", NumberFormat{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing_support::ScopedVariable locpath("LOCPATH", folder.string());
    // LC_ALL takes precedence over LC_NUMERIC and LANG, so it alone picks the locale of each case.
    const testing_support::ScopedVariable all("LC_ALL", c.locale);
    const testing_support::ScopedVariable numeric("LC_NUMERIC", std::nullopt);
    const testing_support::ScopedVariable lang("LANG", std::nullopt);
    EXPECT_EQ(ReadNumberFormat(), c.expected);
    char printed[16];
    // snprintf follows the process locale and would print "1,5" if reading de_DE had switched it.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    EXPECT_STREQ(printed, "1.5");
  }
}

}  // namespace
