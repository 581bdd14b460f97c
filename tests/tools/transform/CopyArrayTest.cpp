// Typed copy arrays: which texts address the array, what the parser makes of them and the
// long messages of its refusals, the value box's previews and short messages, the placement
// arithmetic of copy i, scaling about a point, and the size guard's two bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/CopyArray.h"

namespace tools {
namespace {

// Checks the typed copy array as plain values and functions, with no tool or model involved. One
// function decides whether a text is meant for the array, the parser merges the text into the
// current array or answers one of the long messages below, and the describer turns the same texts
// into a preview or a short message. The resulting count, divide flag and scale then give the
// placement of copy i, counted from 1, while two guards limit how many copies are previewed and
// committed.
constexpr std::string_view kCount = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kScale = "Enter a positive scale for each copy, such as 80% or 0.8.";
constexpr std::string_view kRange =
    "The last copy would be scaled outside 1e-9 to 1e9; use fewer copies or a milder scale.";

// The first word decides: it must hold a lower case x, * or /, so "x 5" counts and "5 x" does not.
// A percentage counts only when nothing follows it, and a leading space rules the text out.
TEST(CopyArrayText, CountCharactersAndALonePercentAddressTheArray) {
  const struct {
    std::string_view text;
    bool isArray;
  } cases[] = {
      {"x5", true},     {"5x", true},     {"*5", true},  {"/5", true},   {"5/", true}, {"x", true},
      {"x3 80%", true}, {"80%", true},    {"X5", false}, {"0.8", false}, {"", false},  {" x5", false},
      {"45", false},    {"80% 3", false}, {"x 5", true}, {"5 x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCopyArrayText(c.text), c.isArray) << '"' << c.text << '"';
  }
}

// Parts missing from the text come from the current array: "x5" keeps the scale 0.5, and "80%"
// keeps the count 4 and the division. Text not addressed to the array, such as "" or " x5", gives
// the current array back unchanged.
TEST(ParseCopyArray, GivesThePartsArraysAndMessagesWordForWord) {
  // Differs from a default array in its parts, so a value that is kept can be told from one that
  // was reset.
  const CopyArray current{4, true, 0.5};
  const struct {
    std::string_view text;
    std::uint64_t count;
    bool divide;
    double scale;
    std::string_view message;  // empty: accepted
  } cases[] = {
      {"x5", 5, false, 0.5, ""},       {"*5", 5, false, 0.5, ""},
      {"5x", 5, false, 0.5, ""},       {"5*", 5, false, 0.5, ""},
      {"/5", 5, true, 0.5, ""},        {"5/", 5, true, 0.5, ""},
      {"x1000", 1000, false, 1.0, ""},  // with a milder scale below
      {"x1001", 0, false, 0, kCount},  {"x0", 0, false, 0, kCount},
      {"x", 0, false, 0, kCount},      {"x5x", 0, false, 0, kCount},
      {"/5/", 0, false, 0, kCount},    {"x18446744073709551617", 0, false, 0, kCount},
      {"x+5", 0, false, 0, kCount},    {"80%", 4, true, 0.8, ""},
      {"x3 0.8", 3, false, 0.8, ""},   {"x3   80%  ", 3, false, 0.8, ""},
      {"x3 0%", 0, false, 0, kScale},  {"x3 -2", 0, false, 0, kScale},
      {"x3 +2", 0, false, 0, kScale},  {"x3 0x1p-1", 0, false, 0, kScale},
      {"x3 inf", 0, false, 0, kScale}, {"x3 80%%", 0, false, 0, kScale},
      {"x2 1e-1", 2, false, 0.1, ""},  {"x40 200%", 0, false, 0, kRange},
      {"/40 200%", 40, true, 2.0, ""}, {"", 4, true, 0.5, ""},
      {" x5", 4, true, 0.5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // Keeping the scale 0.5 would put copy 1000 at 0.5^1000, far below the size range, so this
    // case starts from a default array to test the count limit alone.
    const CopyArray from = c.text == "x1000" ? CopyArray{} : current;
    const auto parsed = ParseCopyArray(from, c.text);
    // The count 18446744073709551617 is 2^64 + 1. It must be refused as too large and not wrap
    // round to 1.
    if (!c.message.empty()) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), c.message);
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->count, c.count);
    EXPECT_EQ(parsed->divide, c.divide);
    EXPECT_DOUBLE_EQ(parsed->scale, c.scale);
  }
}

// The range is judged on the last copy of a repeat, whose scale is the typed scale to the power of
// the count. A division reaches the typed scale at its last copy, which is why "/40 200%" is
// accepted elsewhere.
TEST(ParseCopyArray, RefusesARepeatWhoseLastCopyLeavesTheSizeRange) {
  // 0.5^30 is about 9.3e-10, below 1e-9; 0.5^29 is not.
  EXPECT_EQ(ParseCopyArray(CopyArray{}, "x30 50%").error(), kRange);
  EXPECT_TRUE(ParseCopyArray(CopyArray{}, "x29 50%").has_value());
  // A scale alone keeps the current count, which then decides the range.
  EXPECT_EQ(ParseCopyArray(CopyArray{40, false, 1.0}, "200%").error(), kRange);
}

// A lone count character is treated as unfinished typing and gets a hint, although the parser
// refuses the same text. The preview says "each" for a repeat and "last at" for a division, since
// the scale means something different in the two.
TEST(DescribeCopyArray, PreviewsTheArrayOrNamesWhatIsWrong) {
  const struct {
    std::string_view text;
    std::string_view preview;  // empty: refused
    std::string_view shortMessage;
  } cases[] = {
      {"x5", "→ 5 copies", ""},
      {"/4", "→ 4 copies, evenly spaced", ""},
      {"x3 80%", "→ 3 copies, 80% each", ""},
      {"/2 50%", "→ 2 copies, last at 50%", ""},
      {"x1", "→ 1 copy", ""},
      {"x", "Repeat: type a count", ""},
      {"*", "Repeat: type a count", ""},
      {"/", "Divide: type a count", ""},
      {"x 5", "", "Count must be 1 to 1000"},
      {"x1001", "", "Count must be 1 to 1000"},
      {"x40 200%", "", "Last copy out of size range"},
      {"x3 0%", "", "Invalid scale"},
      {"0.8%%", "", "Invalid scale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto described = DescribeCopyArray(CopyArray{}, c.text);
    // An empty preview in the table marks a refusal, and only then is the short message compared.
    if (c.preview.empty()) {
      ASSERT_FALSE(described.has_value()) << *described;
      EXPECT_EQ(described.error(), c.shortMessage);
    } else {
      ASSERT_TRUE(described.has_value()) << described.error();
      EXPECT_EQ(*described, c.preview);
    }
  }
}

// The fraction is i for a repeat and i / count for a division, and the scale is raised to it:
// 0.25^0.5 is 0.5. Spacing sums the shrinking steps: three copies at 0.8 give 1 + 0.8 + 0.64 =
// 2.44, which is (0.512 - 1) / (0.8 - 1).
TEST(CopyArrayPlacement, FractionScaleAndSpacingOfCopyI) {
  const struct {
    CopyArray array;
    std::uint64_t i;
    double fraction, scale, spacing;
  } cases[] = {
      {{5, false, 1.0}, 3, 3.0, 1.0, 3.0},
      {{4, true, 1.0}, 1, 0.25, 1.0, 0.25},
      {{3, false, 0.8}, 3, 3.0, 0.512, (0.512 - 1.0) / (0.8 - 1.0)},
      {{2, true, 0.25}, 1, 0.5, 0.5, 2.0 / 3.0},
      {{2, true, 0.25}, 2, 1.0, 0.25, 1.0},
      {{3, false, 1.0 + 1e-13}, 2, 2.0, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_DOUBLE_EQ(c.array.Fraction(c.i), c.fraction);
    EXPECT_NEAR(c.array.ScaleAt(c.i), c.scale, 1e-12);
    // With a scale of 1 + 1e-13 that quotient would divide two tiny, badly rounded differences, so
    // the spacing has to equal the fraction, here 2.
    EXPECT_NEAR(c.array.SpacingAt(c.i), c.spacing, 1e-12);
  }
}

TEST(CopyArrayPlacement, ScaleAboutKeepsTheCenterFixed) {
  const cgmath::Point3<double> center{1, 2, 3};
  const cgmath::Affine3<double> s = ScaleAbout(center, 0.5);
  EXPECT_EQ(s.ApplyPoint(center), center);
  // The point lies 2 from the centre along x; halved, that is 1, so x becomes 1 + 1 = 2 while y
  // and z stay.
  const cgmath::Point3<double> moved = s.ApplyPoint({3, 2, 3});
  EXPECT_DOUBLE_EQ(moved.x, 2.0);
  EXPECT_DOUBLE_EQ(moved.y, 2.0);
  EXPECT_DOUBLE_EQ(moved.z, 3.0);
}

TEST(CopyArrayGuard, ThePreviewStopsAtItsBudgetAndTheCommitAtItsBound) {
  EXPECT_EQ(CopiesWithinPreviewBudget(1000, 10), 1000u);
  // At a tenth of the budget per copy, ten copies fit out of the 1000 asked for.
  EXPECT_EQ(CopiesWithinPreviewBudget(1000, kCopyPreviewPointBudget / 10), 10u);
  EXPECT_EQ(CopiesWithinPreviewBudget(1000, kCopyPreviewPointBudget + 1), 0u);
  // The third argument is what has already been spent. With the budget used up, not even a copy of
  // one point fits.
  EXPECT_EQ(CopiesWithinPreviewBudget(5, 1, kCopyPreviewPointBudget), 0u);
  // Copies without points cost nothing, so the full count comes back and no division by zero may
  // occur.
  EXPECT_EQ(CopiesWithinPreviewBudget(5, 0), 5u);
  EXPECT_TRUE(CopiesWithinEntityBound(1000, 1000));
  EXPECT_TRUE(CopiesWithinEntityBound(1000, kCopyEntityBound / 1000));
  EXPECT_FALSE(CopiesWithinEntityBound(1000, kCopyEntityBound / 1000 + 1));
  EXPECT_FALSE(CopiesWithinEntityBound(1000, 1'000'000));
  // Twice this value does not fit in 64 bits, and the answer must still be a refusal.
  EXPECT_FALSE(CopiesWithinEntityBound(2, UINT64_MAX));
}

}  // namespace
}  // namespace tools
