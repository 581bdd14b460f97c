// Unit table, unit settings validity and the length, area and volume formatters, checked
// against hand-made rows and against an independent reference run in python3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "model/Units.h"

namespace model {
namespace {

// Feeds metre-based values through the three formatters and compares the text exactly, first with
// literals written by hand, then with lines computed by a Python script. Every test builds its
// settings through Settings, which takes bare numbers and checks nothing, so units and decimals
// outside the valid range can be passed too. For the reference run, MakeSamples builds one list
// that is written to a text file, formatted by Python and read back. The two sides are paired by
// position alone, so the list must keep its order from writing to comparing.
UnitSettings Settings(std::uint32_t unit, std::uint32_t decimals, bool suffix = true) {
  UnitSettings settings;
  settings.length_unit = unit;
  settings.decimals = decimals;
  settings.show_suffix = suffix;
  return settings;
}

TEST(Units, TableAndUnknownUnits) {
  struct Row {
    LengthUnit unit;
    const char* symbol;
    double metres;
  };
  const Row rows[] = {{LengthUnit::Inches, "in", 0.0254},      {LengthUnit::Feet, "ft", 0.3048},
                      {LengthUnit::Millimetres, "mm", 0.001}, {LengthUnit::Centimetres, "cm", 0.01},
                      {LengthUnit::Metres, "m", 1.0},         {LengthUnit::Yards, "yd", 0.9144}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    const LengthUnitInfo info = GetLengthUnitInfo(row.unit);
    EXPECT_EQ(info.symbol, row.symbol);
    // Exact equality, with no tolerance: the table must hold the very double that the literal
    // gives.
    EXPECT_EQ(info.metres_per_unit, row.metres);
  }
  // Six is the first value past the known units 0 to 5. A factor of 1.0 makes the division
  // harmless, so the number comes out unscaled.
  const LengthUnitInfo unknown = GetLengthUnitInfo(static_cast<LengthUnit>(6));
  EXPECT_TRUE(unknown.symbol.empty());
  EXPECT_EQ(unknown.metres_per_unit, 1.0);
  // The formatters still answer for settings that IsValid refuses. With an empty symbol the
  // separating space remains, and so does the power mark for areas and volumes.
  EXPECT_EQ(FormatLength(2.5, Settings(9, 1)), "2.5 ");
  EXPECT_EQ(FormatArea(2.5, Settings(9, 1)), "2.5 \u00b2");
  EXPECT_EQ(FormatVolume(2.5, Settings(9, 1)), "2.5 \u00b3");
}

TEST(Units, SettingsValidity) {
  // Both ends of the ranges are probed: units 0 to 5 and decimals 0 to 6 pass, while 6 and 7 are
  // the first values refused.
  EXPECT_TRUE(Settings(0, 0).IsValid());
  EXPECT_TRUE(Settings(5, 6, false).IsValid());
  EXPECT_TRUE(UnitSettings{}.IsValid());
  EXPECT_FALSE(Settings(6, 3).IsValid());
  EXPECT_FALSE(Settings(4, 7).IsValid());
  // This is -1 stored in 32 unsigned bits, which a comparison made on a signed value would let
  // through.
  EXPECT_FALSE(Settings(0xffffffffu, 0).IsValid());
}

TEST(Units, FormatsKnownValues) {
  struct Case {
    const char* expected;
    std::string actual;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Values go in as metres, square metres or cubic metres and are divided by the unit's factor to
  // the matching power: 1 / 0.0254 gives 39.37 in, and 1 / 0.3048² gives 10.764 ft².
  const Case cases[] = {
      {"1.200 m", FormatLength(1.2, Settings(4, 3))},
      {"6.000 m\u00b2", FormatArea(6, Settings(4, 3))},
      {"2.000 m\u00b3", FormatVolume(2, Settings(4, 3))},
      {"1.200", FormatLength(1.2, Settings(4, 3, false))},
      {"6.000", FormatArea(6, Settings(4, 3, false))},
      {"0.000 m", FormatLength(0.0004, Settings(4, 3))},
      {"0.000 m", FormatLength(-0.0004, Settings(4, 3))},
      {"0.000 m", FormatLength(-0.0, Settings(4, 3))},
      {"0.001 m", FormatLength(0.0005, Settings(4, 3))},
      {"-0.001 m", FormatLength(-0.0005, Settings(4, 3))},
      {"2 m", FormatLength(2.4, Settings(4, 0))},
      {"39.37 in", FormatLength(1, Settings(0, 2))},
      {"10.764 ft\u00b2", FormatArea(1, Settings(1, 3))},
      {"1.308 yd\u00b3", FormatVolume(1, Settings(5, 3))},
      {"1000.0 mm", FormatLength(1, Settings(2, 1))},
      {"1000000.0 cm\u00b3", FormatVolume(1, Settings(3, 1))},
      {"123456789.000 m", FormatLength(123456789, Settings(4, 3))},
      {"nan m", FormatLength(nan, Settings(4, 3))},
      {"inf m", FormatLength(inf, Settings(4, 3))},
      {"-inf m\u00b2", FormatArea(-inf, Settings(4, 2))},
      // A negative value that rounds to zero never shows a sign, also exactly at the edge
      // where the rounded threshold or round-half-even would leave one.
      {"0", FormatLength(-0.5, Settings(4, 0, false))},
      {"-0.00001", FormatLength(-5e-6, Settings(4, 5, false))},
      {"0.000000", FormatLength(-5e-7, Settings(4, 6, false))},
      {"-1", FormatLength(-0.5000000000000001, Settings(4, 0, false))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The reference: the same rule in Python, whose float formatting is independent of fmt.
constexpr const char* kReferenceScript = R"PY(
import sys
metres = [0.0254, 0.3048, 0.001, 0.01, 1.0, 0.9144, 1.0]
square = [0.00064516, 0.09290304, 0.000001, 0.0001, 1.0, 0.83612736, 1.0]
symbols = ["in", "ft", "mm", "cm", "m", "yd", ""]
def scaled(v, d, suffix, symbol):
    if abs(v) < 0.5 * 10.0 ** -d:
        v = 0.0
    s = format(v, ".%df" % d)
    if s.startswith("-") and set(s[1:]) <= set("0."):
        s = s[1:]
    return s + (" " + symbol if suffix else "")
out = open(sys.argv[2], "w", encoding="utf-8")
for line in open(sys.argv[1]):
    kind, unit, d, suffix, value = line.split()
    unit, d, suffix, v = int(unit), int(d), suffix == "1", float.fromhex(value)
    row = min(unit, 6)
    f = metres[row]
    if kind == "L":
        text = scaled(v / f, d, suffix, symbols[row])
    elif kind == "A":
        text = scaled(v / square[row], d, suffix, symbols[row] + "\u00b2")
    else:
        text = scaled(v / ((f * f) * f), d, suffix, symbols[row] + "\u00b3")
    out.write(text + "\n")
)PY";

// One line of the script's input. The kind is L, A or V, and unit 6 stands for an unknown unit.
struct Sample {
  char kind;
  std::uint32_t unit;
  std::uint32_t decimals;
  bool suffix;
  double value;
};

// The fixed seed makes a failing sample come back on the next run of the same build. The 120
// random, 56 edge and 9 chosen values give 185 × 147 = 27195 samples.
std::vector<Sample> MakeSamples() {
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> exponent(-9.0, 9.0);
  std::uniform_int_distribution<int> coin(0, 1);
  std::vector<Sample> samples;
  // Crosses one value with 3 kinds, 7 units and 7 decimals, 147 samples in all, tossing the coin
  // for the suffix anew each time.
  auto add = [&](double value) {
    for (char kind : {'L', 'A', 'V'}) {
      for (std::uint32_t unit = 0; unit < 7; ++unit) {
        for (std::uint32_t d = 0; d < 7; ++d) samples.push_back({kind, unit, d, coin(rng) == 1, value});
      }
    }
  };
  // Drawing the exponent evenly, not the value, spreads the magnitudes from 1e-9 to 1e9 instead of
  // crowding them near the top.
  for (int i = 0; i < 120; ++i) add((coin(rng) ? -1.0 : 1.0) * std::pow(10.0, exponent(rng)));
  // Values on and beside rounding and snapping edges.
  for (int d = 0; d < 7; ++d) {
    // The snapping threshold for d decimals, 0.0005 for d = 3. Its neighbouring doubles fall on
    // either side; since half is at most 0.5, stepping towards 1.0 always goes up. At d = 0, 2.5
    // and -1.5 are exact ties.
    const double half = 0.5 * std::pow(10.0, -d);
    for (double v : {half, -half, std::nextafter(half, 0.0), -std::nextafter(half, 0.0),
                     std::nextafter(half, 1.0), -std::nextafter(half, 1.0), 2.5 * std::pow(10.0, -d),
                     -1.5 * std::pow(10.0, -d)}) {
      add(v);
    }
  }
  for (double v : {0.0, -0.0, 1.0, -1.0, 0.0254, 0.3048, 1e15, -1e-300, 123.456789}) add(v);
  return samples;
}

std::string ToText(const Sample& s) {
  const UnitSettings settings = Settings(s.unit, s.decimals, s.suffix);
  switch (s.kind) {
    case 'L':
      return FormatLength(s.value, settings);
    case 'A':
      return FormatArea(s.value, settings);
    default:
      // Takes V, just as the script's last branch does.
      return FormatVolume(s.value, settings);
  }
}

TEST(Units, MatchesPythonReferenceForEveryUnitAndDecimals) {
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    fmt::format("plenora_units_{}", static_cast<long>(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "reference.py";
  const std::filesystem::path input = dir / "input.txt";
  const std::filesystem::path output = dir / "output.txt";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script) << kReferenceScript;

  const std::vector<Sample> samples = MakeSamples();
  {
    // The enclosing block closes this stream, and so flushes it, before the command reads the
    // file.
    std::ofstream in(input);
    // Hexadecimal floats carry each double bit for bit, including the sign of -0.0; a rounded
    // decimal could move a value across the edge it is meant to test.
    for (const Sample& s : samples) {
      in << fmt::format("{} {} {} {} {:a}\n", s.kind, s.unit, s.decimals, s.suffix ? 1 : 0, s.value);
    }
  }
  const std::string command = fmt::format("python3 '{}' '{}' '{}'", script.string(), input.string(), output.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 is needed for the reference";

  std::ifstream out(output);
  std::string expected;
  std::size_t checked = 0;
  for (const Sample& s : samples) {
    // Stops at the first missing line, since a stale expected text would make the later
    // comparisons meaningless.
    ASSERT_TRUE(std::getline(out, expected));
    EXPECT_EQ(ToText(s), expected) << s.kind << " unit " << s.unit << " decimals " << s.decimals
                                   << " value " << fmt::format("{:a}", s.value);
    ++checked;
  }
  EXPECT_EQ(checked, samples.size());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace model
