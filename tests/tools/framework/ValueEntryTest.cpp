// The typed value buffer: which characters it takes, the parsers of points, lengths, pairs
// and segment counts, and the preview under the value box's text.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "tools/ValueEntry.h"

namespace tools {
namespace {

// Sets the text directly instead of through Append, so the parsers can be given text that typing
// would refuse, such as a tab. With the default units a bare number is read as metres.
ValueEntry Entry(std::string text, model::UnitSettings units = {}) {
  ValueEntry entry;
  entry.text = std::move(text);
  entry.units = units;
  return entry;
}

// With these settings a bare 2 is read as 0.002 m, and 0.0125 m is written as "12.5 mm", with one
// decimal.
constexpr model::UnitSettings kMillimetres{2, 1, true};

TEST(ValueEntry, FirstCharactersDecideBetweenLengthsAndPoints) {
  struct Case {
    const char* text;  // before the character
    char32_t c;
    bool length;  // AcceptsCharacter
    bool point;   // AcceptsCharacterAlt
  };
  // On empty text no character is taken by both functions: digits, signs and the dot start a
  // length, < and [ start a point, and letters, quotes and space start neither. Once there is
  // text, the two functions agree.
  const Case cases[] = {
      {"", U'0', true, false},
      {"", U'9', true, false},
      {"", U'-', true, false},
      {"", U'+', true, false},
      {"", U'.', true, false},
      {"", U'<', false, true},
      {"", U'[', false, true},
      {"", U'a', false, false},
      {"", U' ', false, false},
      {"", U'"', false, false},
      {"", U's', false, false},
      // After the first character any printable character goes in, whatever the form.
      {"2", U'm', true, true},
      {"2", U' ', true, true},
      {"5", U'\'', true, true},
      {"5", U'"', true, true},
      {"[", U'1', true, true},
      {"[1", U',', true, true},
      {"<", U'>', true, true},
      {"8", U'~', true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + std::to_string(static_cast<std::uint32_t>(c.c)));
    const ValueEntry entry = Entry(c.text);
    EXPECT_EQ(entry.AcceptsCharacter(c.c), c.length);
    EXPECT_EQ(entry.AcceptsCharacterAlt(c.c), c.point);
  }
}

TEST(ValueEntry, ControlAndNonAsciiCharactersAreNeverStored) {
  const char32_t refused[] = {U'\t', U'\n', U'\r', 0, 31, 127, 0x80, 0xE9, 0x2192, 0x1F600, 0xFFFFFFFF};
  // The three prefixes cover empty text, a started length and a started point, because the rule
  // for a first character differs from the rule for later ones.
  for (const char* before : {"", "2", "[1,"}) {
    for (const char32_t c : refused) {
      SCOPED_TRACE(std::string(before) + " + " + std::to_string(static_cast<std::uint32_t>(c)));
      ValueEntry entry = Entry(before);
      EXPECT_FALSE(entry.AcceptsCharacter(c));
      EXPECT_FALSE(entry.AcceptsCharacterAlt(c));
      // Append makes its own check. The text stays the same even when the caller ignores the
      // answer of the two accept functions.
      entry.Append(c);
      EXPECT_EQ(entry.text, before);
    }
  }
  ValueEntry entry;
  // Append checks characters, not grammar: "[ ~1" is no valid point, yet it is stored as typed and
  // left for the parsers to refuse.
  for (const char32_t c : {U'[', U' ', U'~', U'1'}) entry.Append(c);
  EXPECT_EQ(entry.text, "[ ~1");
}

TEST(ValueEntry, BackspaceEmptiesTheEntryAgain) {
  ValueEntry entry;
  // Backspace on empty text does nothing.
  entry.Backspace();
  EXPECT_EQ(entry.text, "");
  entry.Append(U'2');
  EXPECT_TRUE(entry.AcceptsCharacter(U'm'));
  // Removing the last character brings back the rule for a first character: m was accepted after
  // "2" and is refused again below.
  entry.Backspace();
  EXPECT_EQ(entry.text, "");
  EXPECT_TRUE(entry.AcceptsCharacterAlt(U'<'));
  EXPECT_FALSE(entry.AcceptsCharacter(U'm'));
  // This is true after an opening <, but false for empty text and for text that starts a length,
  // such as "2".
  EXPECT_FALSE(entry.StartsWithValueCharacter());
  entry.Append(U'<');
  EXPECT_TRUE(entry.StartsWithValueCharacter());
  EXPECT_FALSE(Entry("2").StartsWithValueCharacter());
}

TEST(ValueEntry, PointGrammar) {
  struct Case {
    std::string text;
    model::UnitSettings units;
    std::optional<TypedPoint> point;  // none: the text is refused
  };
  // Wraps the expected point. A component that was left out is nullopt, which is different from a
  // typed 0.
  const auto At = [](bool relative, std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    return std::optional<TypedPoint>(TypedPoint{relative, x, y, z});
  };
  const std::optional<TypedPoint> none;
  // Brackets give an absolute point and angle brackets a relative one, and the closing mark must
  // match. Comma and semicolon both separate. Components may be left out, but at least one must be
  // present and a third separator is refused. A component's own unit wins over the entry's: in
  // millimetres "[1m,2,3cm]" gives 1, 0.002 and 0.03. Feet and inches are converted to metres: 5'
  // is 5 × 0.3048 = 1.524 and 3" is 3 × 0.0254 = 0.0762.
  const Case cases[] = {
      {"[1,2,0]", {}, At(false, 1, 2, 0)},
      {"<1,0,0>", {}, At(true, 1, 0, 0)},
      {"[1;2;3]", {}, At(false, 1, 2, 3)},
      {"[1, 2; 3]", {}, At(false, 1, 2, 3)},
      {" \t[1,2,0]\t ", {}, At(false, 1, 2, 0)},
      {"[ 1 ,\t2 , 0 ]", {}, At(false, 1, 2, 0)},
      {"[-1,+2,-0.5]", {}, At(false, -1, 2, -0.5)},
      {"<-1,0,+2>", {}, At(true, -1, 0, 2)},
      {"[5', 3\"]", {}, At(false, 1.524, 0.0762, std::nullopt)},
      {"[1,2,0]", kMillimetres, At(false, 0.001, 0.002, 0)},
      {"[1m,2,3cm]", kMillimetres, At(false, 1, 0.002, 0.03)},
      {"[1,2]", {}, At(false, 1, 2, std::nullopt)},
      {"[,,3]", {}, At(false, std::nullopt, std::nullopt, 3)},
      {"[,2]", {}, At(false, std::nullopt, 2, std::nullopt)},
      {"[4]", {}, At(false, 4, std::nullopt, std::nullopt)},
      {"", {}, none},
      {"[", {}, none},
      {"[]", {}, none},
      {"<>", {}, none},
      {"[ , ; ]", {}, none},
      {"[1,2,3,]", {}, none},
      {"[1,2,3,4]", {}, none},
      {"[,,,]", {}, none},
      {"[1,2,0", {}, none},
      {"1,2,0]", {}, none},
      {"[1,2,0>", {}, none},
      {"<1,2,0]", {}, none},
      {"(1,2,0)", {}, none},
      {"[1,x,0]", {}, none},
      {"[1,2,0] 3", {}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TypedPoint> parsed = Entry(c.text, c.units).ParsePoint();
    // Both must be present or both absent. After this check the early continue is enough to
    // protect the dereferences of either point.
    ASSERT_EQ(parsed.has_value(), c.point.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->relative, c.point->relative);
    const std::optional<double> got[] = {parsed->x, parsed->y, parsed->z};
    const std::optional<double> want[] = {c.point->x, c.point->y, c.point->z};
    for (int i = 0; i < 3; ++i) {
      // Presence is compared before the value, so a left-out component that came back as 0 would
      // fail here.
      ASSERT_EQ(got[i].has_value(), want[i].has_value()) << "component " << i;
      if (got[i]) {
        EXPECT_NEAR(*got[i], *want[i], 1e-12) << "component " << i;
      }
    }
  }
}

TEST(ValueEntry, SegmentCounts) {
  struct Case {
    const char* text;
    int min;
    int max;
    std::optional<int> count;
  };
  // The form is an optional minus, digits, then s or S, with no spaces, plus sign or decimals;
  // leading zeros are fine. Both bounds are inclusive: 3 and 360 pass, 2 and 361 do not. With the
  // bounds at INT_MIN and INT_MAX a wrapped number would still be in range, so 2147483648, one
  // above INT_MAX, must be caught while reading. -2147483648 is INT_MIN itself and must pass.
  const Case cases[] = {
      {"8s", 3, 360, 8},
      {"8S", 3, 360, 8},
      {"3s", 3, 360, 3},
      {"360s", 3, 360, 360},
      {"2s", 3, 360, std::nullopt},
      {"361s", 3, 360, std::nullopt},
      {"2147483648s", 3, 360, std::nullopt},
      // Overflow is detected by itself, not only by the bounds.
      {"2147483647s", INT_MIN, INT_MAX, INT_MAX},
      {"2147483648s", INT_MIN, INT_MAX, std::nullopt},
      {"99999999999999999999s", INT_MIN, INT_MAX, std::nullopt},
      {"-2147483648s", INT_MIN, INT_MAX, INT_MIN},
      {"-2147483649s", INT_MIN, INT_MAX, std::nullopt},
      {"-5s", -10, 10, -5},
      {"008s", 3, 360, 8},
      {"+8s", 3, 360, std::nullopt},
      {"s", 3, 360, std::nullopt},
      {"-s", -10, 10, std::nullopt},
      {"--5s", -10, 10, std::nullopt},
      {"8", 3, 360, std::nullopt},
      {"8 s", 3, 360, std::nullopt},
      {" 8s", 3, 360, std::nullopt},
      {"1 2s", 3, 360, std::nullopt},
      {"8.0s", 3, 360, std::nullopt},
      {"8ss", 3, 360, std::nullopt},
      {"", 3, 360, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Entry(c.text).ParseSegmentCount(c.min, c.max), c.count);
  }
  // The suffix test must cope with empty text, where there is no last character to look at.
  EXPECT_FALSE(Entry("").EndsWithSegmentSuffix());
  EXPECT_FALSE(Entry("8").EndsWithSegmentSuffix());
  EXPECT_TRUE(Entry("8S").EndsWithSegmentSuffix());
}

TEST(ValueEntry, LengthsAndPairsReadTheEntrysUnit) {
  struct Case {
    const char* text;
    model::UnitSettings units;
    std::optional<double> length;
    // Stricter than the plain length: 0 and -2m parse as lengths but give no value here.
    std::optional<double> positive;
    // Two positive lengths separated by a comma or semicolon. Each side uses the entry's unit when
    // it has none, so "4;3" in millimetres is 0.004 and 0.003. An empty part, as in "4m,,3m", or a
    // negative side refuses the whole pair.
    std::optional<std::pair<double, double>> pair;
  };
  const Case cases[] = {
      {"2m", {}, 2.0, 2.0, std::nullopt},
      {"2", kMillimetres, 0.002, 0.002, std::nullopt},
      {"-2m", {}, -2.0, std::nullopt, std::nullopt},
      {"0", {}, 0.0, std::nullopt, std::nullopt},
      {"5'", {}, 1.524, 1.524, std::nullopt},
      {"4m, 3m", {}, std::nullopt, std::nullopt, std::pair{4.0, 3.0}},
      {"4;3", kMillimetres, std::nullopt, std::nullopt, std::pair{0.004, 0.003}},
      {"4m,,3m", {}, std::nullopt, std::nullopt, std::nullopt},
      {"4m,-3m", {}, std::nullopt, std::nullopt, std::nullopt},
      {"abc", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ValueEntry entry = Entry(c.text, c.units);
    // A failed ASSERT inside the lambda leaves only the lambda, so the remaining parsers of the
    // same case are still checked.
    const auto near = [](std::optional<double> got, std::optional<double> want) {
      ASSERT_EQ(got.has_value(), want.has_value());
      if (got) {
        EXPECT_NEAR(*got, *want, 1e-12);
      }
    };
    near(entry.ParseLength(), c.length);
    near(entry.ParsePositiveLength(), c.positive);
    const auto pair = entry.ParseLengthPair();
    ASSERT_EQ(pair.has_value(), c.pair.has_value());
    if (pair) {
      EXPECT_NEAR(pair->first, c.pair->first, 1e-12);
      EXPECT_NEAR(pair->second, c.pair->second, 1e-12);
    }
  }
}

TEST(ValueEntry, PreviewShowsTheErrorTheValueOrTheCallersMessage) {
  struct Case {
    const char* text;
    model::UnitSettings units;
    bool usable;
    std::uint8_t state;
    std::string message;
  };
  // An unreadable or non-positive length is reported before the caller's verdict: "2m," shows "Not
  // a positive length" although usable is false, while "2m" with usable false shows the caller's
  // message. An accepted value is shown in the entry's unit, so 2m under millimetres reads 2000.0
  // mm.
  const Case cases[] = {
      {"0", {}, true, ValueBoxState::kRefused, "Not a positive length"},
      {"-2m", {}, true, ValueBoxState::kRefused, "Not a positive length"},
      {"2m,", {}, false, ValueBoxState::kRefused, "Not a positive length"},
      {"2m", {}, true, ValueBoxState::kTyping, "\u2192 2.000 m"},
      {"2", kMillimetres, true, ValueBoxState::kTyping, "\u2192 2.0 mm"},
      {"2m", kMillimetres, true, ValueBoxState::kTyping, "\u2192 2000.0 mm"},
      {"2m", {}, false, ValueBoxState::kRefused, "Length out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ValueBoxState box;
    // The box starts with known content, so the checks below can tell that Preview replaces the
    // message and state but leaves the label and text alone.
    box.label = "Length";
    box.text = "typed";
    box.message = "old";
    Entry(c.text, c.units).Preview(box, c.usable, "Length out of range");
    EXPECT_EQ(box.state, c.state);
    EXPECT_EQ(box.message, c.message);
    EXPECT_EQ(box.label, "Length");
    EXPECT_EQ(box.text, "typed");
  }
  // Formatting depends on the units and not on the typed text, which is empty here.
  EXPECT_EQ(Entry("", kMillimetres).FormatLength(0.0125), "12.5 mm");
}

}  // namespace
}  // namespace tools
