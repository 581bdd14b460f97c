// Typed lengths: every grammar case in one table, checked against exact rational metres that an
// independent python3 script computes, and the error kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "model/TypedLength.h"
#include "support/ScratchFolder.h"

namespace units {
namespace {

using model::LengthUnit;

/// An exact value as a Fraction expression over IN, FT, MM, CM, M and YD (metres per unit).
struct Exact {
  const char* expression;
};

struct Row {
  const char* text;
  LengthUnit unit;
  std::variant<Exact, LengthParseError> expected;
};

const std::string kHugeNumber = "1" + std::string(400, '0');
const std::string kHugeMillimetres = kHugeNumber + " mm";
const std::string kVanishingMillimetres = "0." + std::string(320, '0') + "1 mm";
const std::string kTinyFraction = "1/" + std::string(400, '9');

std::vector<Row> Rows() {
  using enum LengthParseError;
  constexpr LengthUnit m = LengthUnit::Metres;
  return {
      // Plain numbers and the default unit.
      {"2.5", m, Exact{"F('2.5')"}},
      {"2.5", LengthUnit::Millimetres, Exact{"F('2.5')*MM"}},
      {"2.5", LengthUnit::Feet, Exact{"F('2.5')*FT"}},
      {"2.5", static_cast<LengthUnit>(17), Exact{"F('2.5')"}},
      {" 2.5 ", m, Exact{"F('2.5')"}},
      {"12", LengthUnit::Inches, Exact{"12*IN"}},
      {".5", m, Exact{"F('0.5')"}},
      {"5.", m, Exact{"5"}},
      {"0", m, Exact{"0"}},
      // Fractions and mixed numbers.
      {"1 1/2 in", m, Exact{"F(3, 2)*IN"}},
      {"3/4\"", m, Exact{"F(3, 4)*IN"}},
      {"1 /2", m, Exact{"F(1, 2)"}},
      {"1/ 2", m, Exact{"F(1, 2)"}},
      {"1 1 / 2", m, Exact{"F(3, 2)"}},
      {"3/8", LengthUnit::Centimetres, Exact{"F(3, 8)*CM"}},
      {"0/7", m, Exact{"0"}},
      {"7 0/3 yd", m, Exact{"7*YD"}},
      // Unit suffixes.
      {"+5cm", m, Exact{"5*CM"}},
      {"5 mm", m, Exact{"5*MM"}},
      {"5m", LengthUnit::Inches, Exact{"5"}},
      {"2yd", m, Exact{"2*YD"}},
      {"2 in", m, Exact{"2*IN"}},
      {"2\"", m, Exact{"2*IN"}},
      {"2 ft", m, Exact{"2*FT"}},
      // Feet and inches.
      {"5' 3\"", m, Exact{"5*FT+3*IN"}},
      {"5'3\"", m, Exact{"5*FT+3*IN"}},
      {"5 ft 3 in", m, Exact{"5*FT+3*IN"}},
      {"5ft3in", m, Exact{"5*FT+3*IN"}},
      {"5'", m, Exact{"5*FT"}},
      {"5ft", m, Exact{"5*FT"}},
      {"5' 3 1/2\"", m, Exact{"5*FT+F(7, 2)*IN"}},
      {"5' 3/4 in", m, Exact{"5*FT+F(3, 4)*IN"}},
      {"-5'6\"", m, Exact{"-(5*FT+6*IN)"}},
      {"3' 4 1/2\"", m, Exact{"3*FT+F(9, 2)*IN"}},
      {"0' 6\"", m, Exact{"6*IN"}},
      // What the grammar refuses.
      {"5' 3", m, Invalid},
      {"5' 3 cm", m, Invalid},
      {"5''", m, Invalid},
      {"2 \"\"", m, Invalid},
      {"- 5", m, Invalid},
      {"+-5", m, Invalid},
      {"1.5/2", m, Invalid},
      {"1.5 1/2", m, Invalid},
      {"1 1.5/2", m, Invalid},
      {"1/0", m, Invalid},
      {"1/", m, Invalid},
      {"1/  ", m, Invalid},
      {"1/x", m, Invalid},
      {"1 1", m, Invalid},
      {"1 1 x", m, Invalid},
      {"1/2/3", m, Invalid},
      {"5 M", m, Invalid},
      {"5 FT", m, Invalid},
      {"5 meters", m, Invalid},
      {"1,5", m, Invalid},
      {"1e3", m, Invalid},
      {"1..5", m, Invalid},
      {".", m, Invalid},
      {"", m, Invalid},
      {"   ", m, Invalid},
      {"m", m, Invalid},
      {"\t5", m, Invalid},
      {"5\t", m, Invalid},
      {"5\xc2\xa0m", m, Invalid},
      // Range.
      {kHugeNumber.c_str(), m, OutOfRange},
      {kHugeMillimetres.c_str(), m, OutOfRange},
      {kTinyFraction.c_str(), m, OutOfRange},
      {kVanishingMillimetres.c_str(), m, OutOfRange},
      {"1/1" "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000",
       m, OutOfRange},
  };
}

std::string Describe(const Row& row) {
  return fmt::format("'{}' in unit {}", row.text, static_cast<std::uint32_t>(row.unit));
}

TEST(TypedLength, EveryGrammarCaseGivesExactMetresOrItsError) {
  const std::vector<Row> rows = Rows();
  testing_support::ScratchFolder folder("typed-lengths");
  const std::filesystem::path expressions = folder.path() / "exact.txt";
  const std::filesystem::path values = folder.path() / "values.txt";
  {
    std::ofstream out(expressions);
    for (const Row& row : rows) {
      if (const auto* exact = std::get_if<Exact>(&row.expected)) out << exact->expression << "\n";
    }
  }
  const char* sourceDir = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr) << "PLENORA_SOURCE_DIR names the source tree";
  const std::filesystem::path script =
      std::filesystem::path(sourceDir) / "tests/model/support/exact_lengths.py";
  const std::string command =
      fmt::format("/usr/bin/python3 '{}' '{}' '{}'", script.string(), expressions.string(), values.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 computes the exact metres";

  std::ifstream in(values);
  for (const Row& row : rows) {
    const std::expected<double, LengthParseError> parsed = ParseLength(row.text, row.unit);
    if (const auto* error = std::get_if<LengthParseError>(&row.expected)) {
      ASSERT_FALSE(parsed.has_value()) << Describe(row) << " gave " << parsed.value();
      EXPECT_EQ(parsed.error(), *error) << Describe(row);
      continue;
    }
    std::string hex;
    ASSERT_TRUE(std::getline(in, hex));
    const double exact = std::strtod(hex.c_str(), nullptr);
    ASSERT_TRUE(parsed.has_value()) << Describe(row) << " failed with "
                                    << static_cast<int>(parsed.error());
    // The parser multiplies and adds in doubles: within two units in the last place.
    EXPECT_NEAR(*parsed, exact, 2.0 * std::abs(exact) * 2.220446049250313e-16) << Describe(row);
    EXPECT_EQ(std::signbit(*parsed), std::signbit(exact)) << Describe(row);
  }
}

TEST(TypedLength, MixedNumberAdvancesPastTheNumberAndItsBlanks) {
  struct Case {
    std::string_view text;
    double value;
    std::string_view rest;
  };
  for (const Case& c : {Case{"12 ft", 12.0, "ft"}, Case{"1 1/2  in ", 1.5, "in"}, Case{"3/4\"", 0.75, "\""},
                        Case{"7", 7.0, ""}, Case{"2.25'", 2.25, "'"}}) {
    std::string_view text = c.text;
    const auto value = ParseMixedNumber(text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(TypedLength, PositiveLengthsAndPairs) {
  constexpr LengthUnit m = LengthUnit::Metres;
  EXPECT_EQ(TryParseLength("0", m).error(), LengthParseError::NotPositive);
  EXPECT_EQ(TryParseLength("-2cm", m).error(), LengthParseError::NotPositive);
  EXPECT_EQ(TryParseLength("2 x", m).error(), LengthParseError::Invalid);
  EXPECT_DOUBLE_EQ(TryParseLength("2cm", m).value(), 0.02);

  struct Case {
    std::string_view text;
    std::expected<std::pair<double, double>, LengthParseError> expected;
  };
  using P = std::pair<double, double>;
  const Case cases[] = {
      {"2,3", P{2.0, 3.0}},
      {"2;3", P{2.0, 3.0}},
      {"2, 3", P{2.0, 3.0}},
      {" 2 ;3mm ", P{2.0, 0.003}},
      {"2,3,4", std::unexpected(LengthParseError::NotAPair)},
      {"2;3,4", std::unexpected(LengthParseError::NotAPair)},
      {"2", std::unexpected(LengthParseError::NotAPair)},
      {"", std::unexpected(LengthParseError::NotAPair)},
      {"2,-3", std::unexpected(LengthParseError::NotPositive)},
      {"0,3", std::unexpected(LengthParseError::NotPositive)},
      {"2,x", std::unexpected(LengthParseError::Invalid)},
      {",3", std::unexpected(LengthParseError::Invalid)},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseLengthPair(c.text, m);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
      EXPECT_DOUBLE_EQ(parsed->first, c.expected->first) << c.text;
      EXPECT_DOUBLE_EQ(parsed->second, c.expected->second) << c.text;
    } else {
      EXPECT_EQ(parsed.error(), c.expected.error()) << c.text;
    }
  }
}

TEST(TypedLength, SuffixTableFollowsTheModelUnits) {
  const auto& table = UnitSuffixTable();
  for (std::uint32_t unit = 0; unit < table.size(); ++unit) {
    const model::LengthUnitInfo info = model::GetLengthUnitInfo(static_cast<LengthUnit>(unit));
    EXPECT_EQ(table[unit].suffix, info.symbol);
    EXPECT_EQ(table[unit].metres_per_unit, info.metres_per_unit);
    EXPECT_EQ(FindUnitBySuffix(info.symbol)->metres_per_unit, info.metres_per_unit);
  }
  EXPECT_FALSE(FindUnitBySuffix("MM").has_value());
  EXPECT_FALSE(FindUnitBySuffix("").has_value());
}

}  // namespace
}  // namespace units
