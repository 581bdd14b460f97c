// The value parsers: numbers, whole numbers, lengths and angles, their bounds messages, and
// the fuzz entry replayed over hostile texts and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gui/ValueEntry.h"

// Declared outside the unnamed namespace, since inside it the name would have internal linkage and
// not reach the real fuzz entry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

/// One parse: the value expected, or the exact message.
struct Expect {
  // Empty means that the text must be refused, and only then is the message compared.
  std::optional<double> value;
  std::string message;
};

Expect Value(double v) { return {v, {}}; }
Expect Refused(std::string message) { return {std::nullopt, std::move(message)}; }

// The assertions guard the reads of value and error after them. They leave this helper only, so
// the table's remaining rows still run. Values are compared within a few units in the last place,
// which allows for rounding in unit conversions.
void ExpectResult(const gui::ParsedValue& got, const Expect& expected) {
  if (expected.value) {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_DOUBLE_EQ(*got, *expected.value);
  } else {
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error(), expected.message);
  }
}

TEST(GuiValueEntry, NumberTexts) {
  struct Row {
    const char* text;
    // Lowest value, highest value and decimals, where either bound may be absent. The decimals
    // shape only the bounds in the message: 0.123456 passes unrounded with 2 decimals, and a
    // negative count prints like 0, giving "at most 5".
    gui::NumberFieldOptions options;
    Expect expected;
  };
  // Spaces and tabs around the number are ignored, but a newline is not. One leading plus is
  // dropped and the rest read as a number, so "+-2" is -2 while "++2" fails. Overflow such as
  // 1e999 counts as unreadable, and both bounds are allowed values.
  const Row kRows[] = {
      {"  +2.5\t", {}, Value(2.5)},
      {"-0.125", {}, Value(-0.125)},
      {"1e3", {}, Value(1000)},
      {"2.5x", {}, Refused("Enter a number.")},
      {"1,5", {}, Refused("Enter a number.")},
      {"", {}, Refused("Enter a number.")},
      {"   ", {}, Refused("Enter a number.")},
      {"++2", {}, Refused("Enter a number.")},
      {"+-2", {}, Value(-2)},
      {"0x10", {}, Refused("Enter a number.")},
      {"inf", {}, Refused("Enter a number.")},
      {"nan", {}, Refused("Enter a number.")},
      {"1e999", {}, Refused("Enter a number.")},
      {"\n2", {}, Refused("Enter a number.")},
      {"1.5", {0.0, 1.0, 2}, Refused("Enter a value from 0.00 to 1.00.")},
      {"-1", {0.0, 1.0, 2}, Refused("Enter a value from 0.00 to 1.00.")},
      {"0", {0.01, std::nullopt, 2}, Refused("Enter a value of at least 0.01.")},
      {"7", {std::nullopt, 5.0, -3}, Refused("Enter a value of at most 5.")},
      {"1", {0.0, 1.0, 2}, Value(1)},
      {"0", {0.0, 1.0, 2}, Value(0)},
      {"0.01", {0.01, std::nullopt, 2}, Value(0.01)},
      {"0.123456", {0.0, 1.0, 2}, Value(0.123456)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    ExpectResult(gui::ParseNumberText(row.text, row.options), row.expected);
  }
}

TEST(GuiValueEntry, DecimalReaderIsShared) {
  EXPECT_EQ(gui::ParseDecimal(" \t+2.5 "), 2.5);
  // A point with no digits after it is fine, but a lone sign or a blank between sign and digits is
  // not.
  EXPECT_EQ(gui::ParseDecimal("2."), 2.0);
  EXPECT_FALSE(gui::ParseDecimal("+"));
  EXPECT_FALSE(gui::ParseDecimal("- 2"));
}

TEST(GuiValueEntry, WholeNumberTexts) {
  struct Row {
    const char* text;
    gui::IntegerFieldOptions options;
    Expect expected;
  };
  // The range is that of a 32-bit signed integer, tested at both ends and one beyond. A double
  // holds all of these exactly, so Value can carry them. "7.0" and "1e3" are refused for their
  // form, although their values are whole.
  const Row kRows[] = {
      {"2147483647", {}, Value(2147483647.0)},
      {"2147483648", {}, Refused("Enter a whole number.")},
      {"-2147483648", {}, Value(-2147483648.0)},
      {"-2147483649", {}, Refused("Enter a whole number.")},
      {"99999999999999999999", {}, Refused("Enter a whole number.")},
      {" +42\t", {}, Value(42)},
      {"-0", {}, Value(0)},
      {"7.0", {}, Refused("Enter a whole number.")},
      {"1e3", {}, Refused("Enter a whole number.")},
      {"-", {}, Refused("Enter a whole number.")},
      {"+-3", {}, Value(-3)},
      {"++3", {}, Refused("Enter a whole number.")},
      {"", {}, Refused("Enter a whole number.")},
      {"0", {1, 60}, Refused("Enter a value from 1 to 60.")},
      {"61", {1, 60}, Refused("Enter a value from 1 to 60.")},
      {"60", {1, 60}, Value(60)},
      {"-5", {-4, std::nullopt}, Refused("Enter a value of at least -4.")},
      {"11", {std::nullopt, 10}, Refused("Enter a value of at most 10.")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    ExpectResult(gui::ParseWholeNumberText(row.text, row.options), row.expected);
  }
}

TEST(GuiValueEntry, AngleTexts) {
  // Texts are in degrees, but results and bounds are in radians.
  const double kQuarter = std::numbers::pi / 2;
  struct Row {
    const char* text;
    gui::NumberFieldOptions options;
    Expect expected;
  };
  const std::string kAngleMessage = "Enter an angle in degrees, such as 45 or 22.5°.";
  // At most one unit mark may follow the number, with or without a space, and "deg" must be lower
  // case. A bound of pi/4 is shown in degrees with the field's decimals, so 1 gives "45.0°".
  // Typing exactly 45 must still pass after the conversion.
  const Row kRows[] = {
      {"90°", {}, Value(kQuarter)},
      {"90 deg", {}, Value(kQuarter)},
      {" 90 ", {}, Value(kQuarter)},
      {"90 °", {}, Value(kQuarter)},
      {"22.5°", {}, Value(22.5 / gui::kDegreesPerRadian)},
      {"90DEG", {}, Refused(kAngleMessage)},
      {"°", {}, Refused(kAngleMessage)},
      {"deg", {}, Refused(kAngleMessage)},
      {"90°°", {}, Refused(kAngleMessage)},
      {"", {}, Refused(kAngleMessage)},
      {"50", {std::nullopt, std::numbers::pi / 4, 1}, Refused("Enter a value of at most 45.0°.")},
      {"45", {std::nullopt, std::numbers::pi / 4, 1}, Value(std::numbers::pi / 4)},
      {"-1", {0.0, kQuarter, 0}, Refused("Enter a value from 0° to 90°.")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    ExpectResult(gui::ParseAngleText(row.text, row.options), row.expected);
  }
}

TEST(GuiValueEntry, LengthTexts) {
  model::UnitSettings metres;  // metres, 3 decimals, suffix shown
  model::UnitSettings inches;
  // With this setting a bare number is read as inches, so "2" becomes 0.0508 metres.
  inches.length_unit = 0;
  inches.decimals = 1;
  // A 1 with 400 zeros is beyond the range of a double, about 1.8e308. The string must outlive the
  // table, which keeps only a pointer to its characters.
  const std::string kHuge = "1" + std::string(400, '0') + "m";
  const std::string kUnreadable = "Enter a length, such as 1.2m, 18cm, 7\" or 5' 3\".";
  struct Row {
    const char* text;
    model::UnitSettings units;
    gui::LengthFieldOptions options;
    Expect expected;
  };
  // A unit in the text wins over the setting: 5' 3" is 63 inches, 1.6002 metres, even in a metric
  // field. Bounds are held in metres and shown in the field's unit, so 0.0508 reads "2.0 in".
  const Row kRows[] = {
      {"1.2m", metres, {}, Value(1.2)},
      {"18cm", metres, {}, Value(0.18)},
      {"2", metres, {}, Value(2)},
      {"2", inches, {}, Value(2 * 0.0254)},
      {"5' 3\"", metres, {}, Value(63 * 0.0254)},
      {"3 parsecs", metres, {}, Refused(kUnreadable)},
      {"", metres, {}, Refused(kUnreadable)},
      {kHuge.c_str(), metres, {}, Refused("That length is too large or too small.")},
      {"3m", metres, {0.0, 2.0, false}, Refused("Enter a value from 0.000 m to 2.000 m.")},
      {"1", inches, {0.0508, std::nullopt, false}, Refused("Enter a value of at least 2.0 in.")},
      {"2m", metres, {0.0, 2.0, false}, Value(2)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    ExpectResult(gui::ParseLengthText(row.text, row.units, row.options), row.expected);
  }
}

void Replay(const std::vector<std::uint8_t>& bytes) {
  // The return value says little by itself; the replay is there so that a crash or failed check
  // inside the entry stops the test run.
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

// Writes each bound as a flag byte and the 8 raw bytes of a double, then the text. An absent bound
// still takes its 9 bytes, with a zero value, so the text starts at byte 18. The fuzz entry has to
// read this same layout.
std::vector<std::uint8_t> FuzzInput(std::optional<double> lo, std::optional<double> hi, std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const auto bound : {lo, hi}) {
    bytes.push_back(bound ? 1 : 0);
    const double value = bound.value_or(0);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

TEST(GuiValueEntry, FuzzEntryReplaysSeedsAndRandomTexts) {
  // "\xC2" is the first half of the degree sign in UTF-8, so the text ends in the middle of a
  // character.
  const char* kTexts[] = {"",
                          "0",
                          "-2147483648",
                          "1e308",
                          "1e-320",
                          "5' 3\"",
                          "90°",
                          "\xC2",
                          "+",
                          "1/0",
                          "-0",
                          "0.5m",
                          "999999999999999999999in",
                          "45deg",
                          "\t \t"};
  for (const char* text : kTexts) {
    Replay(FuzzInput(0.0, 1.0, text));
    Replay(FuzzInput(std::nullopt, -1.0, text));
    Replay(FuzzInput(5.0, std::nullopt, text));
    // Low above high: no value can satisfy both bounds, and the entry still has to return
    // normally.
    Replay(FuzzInput(3.0, -3.0, text));
  }
  // A fixed seed gives the same generator output on each run, so a failing text can be found
  // again.
  std::mt19937 random(77);
  // The last two characters are the separate bytes of the degree sign, so random texts contain
  // both whole and broken ones.
  const std::string kAlphabet = "0123456789+-.eE '\"/mcinftyd \t\xC2\xB0";
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    // Lengths run from 0 to 11, so empty texts occur too.
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) {
      text.push_back(kAlphabet[random() % kAlphabet.size()]);
    }
    std::uniform_real_distribution<double> bound(-100, 100);
    // The two bounds are drawn independently, so reversed pairs come up as well as ordered ones.
    Replay(FuzzInput(bound(random), bound(random), text));
  }
}

}  // namespace
