/*
 * Parses short JSON texts and checks how their numbers are narrowed: values outside the range of a
 * 32-bit integer or a float stop at the nearest limit, fractions are cut toward zero, and JSON
 * that is not a number gives 0. The helpers behind the conversions are also called directly with
 * NaN, which JSON text cannot express.
 */
#include "plugincontract/JsonNumbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using plugincontract::NarrowToFloat;
using plugincontract::NarrowToInt32;

TEST(JsonNumbers, IntegersSaturateAtThe32BitLimitsAndNeverWrap) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"7", 7},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"4294967297", 2147483647},  // a plain cast wraps this to 1
      {"18446744073709551615", 2147483647},
      {"-9223372036854775808", INT32_MIN},
      {"1e300", 2147483647},
      {"-1e300", INT32_MIN},
      {"2.9", 2},
      {"-2.9", -2},
      {"\"3\"", 0},
      {"null", 0},
  };
  for (const Case& c : cases) {
    const auto json = nlohmann::json::parse(c.text);
    EXPECT_EQ(NarrowToInt32(json), c.expected) << c.text;
  }
}

TEST(JsonNumbers, DoublesBeyondTheFloatRangeBecomeTheLargestFloat) {
  // The largest float is about 3.4e38, so 1e39 is a valid double but too large for a float.
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("1e39")), FLT_MAX);
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("-1e39")), -FLT_MAX);
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("1e300")), FLT_MAX);
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("0.5")), 0.5f);
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("-3")), -3.0f);
  // A float cannot hold 2^64 - 1 exactly; the value read and the literal both round to 2^64.
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("18446744073709551615")), 18446744073709551615.0f);
  EXPECT_EQ(NarrowToFloat(nlohmann::json::parse("[]")), 0.0f);
  EXPECT_TRUE(std::isnan(plugincontract::ClampToFloat(std::nan(""))));
  EXPECT_EQ(plugincontract::SaturateToInt32(std::nan("")), 0);
}

}  // namespace
