/*
 * Checks the sRGB transfer functions in both directions: a mid-grey pair, the knee, the two ends
 * and a round trip of all 256 eight-bit levels.
 */
#include "cgmath/Srgb.h"

#include <gtest/gtest.h>

namespace {

TEST(Srgb, TheTwoDirectionsMeetAtTheKneeAndUndoEachOther) {
  EXPECT_NEAR(cgmath::SrgbToLinear(0.5f), 0.214041f, 1e-6f);
  EXPECT_NEAR(cgmath::LinearToSrgb(0.214041f), 0.5f, 1e-6f);
  // At the knee the linear segment gives 0.0031308 × 12.92 = 0.04045.
  EXPECT_NEAR(cgmath::LinearToSrgb(0.0031308f), 0.04045f, 1e-6f);
  for (const float ends : {0.0f, 1.0f}) {
    EXPECT_EQ(cgmath::SrgbToLinear(ends), ends);
    EXPECT_NEAR(cgmath::LinearToSrgb(ends), ends, 1e-7f);
  }
  for (int i = 0; i <= 255; ++i) {
    const float encoded = static_cast<float>(i) / 255.0f;
    EXPECT_NEAR(cgmath::LinearToSrgb(cgmath::SrgbToLinear(encoded)), encoded, 2e-6f) << i;
  }
}

}  // namespace
