// The system's random source gives numbers whose every bit varies.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/RandomSource.h"

namespace {

// Among 64 draws every one of the 32 bits is set at least once and clear at least once; a
// source that gives fewer bits, or one number again and again, fails (by chance only with
// odds near 2^-58).
TEST(SystemRandom32, EveryBitVariesAcrossDraws) {
  std::uint32_t anySet = 0;
  std::uint32_t allSet = 0xffffffffu;
  for (int draw = 0; draw < 64; ++draw) {
    const std::optional<std::uint32_t> value = platform::SystemRandom32();
    ASSERT_TRUE(value.has_value());
    anySet |= *value;
    allSet &= *value;
  }
  EXPECT_EQ(anySet, 0xffffffffu);
  EXPECT_EQ(allSet, 0u);
}

}  // namespace
