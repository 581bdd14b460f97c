// The sRGB transfer curve in both directions, for colour channels between 0 and 1.
#pragma once

#include <cmath>

namespace cgmath {

/// An sRGB-encoded channel as linear light, in 32-bit float arithmetic.
inline float SrgbToLinear(float channel) {
  if (channel <= 0.04045f) return channel / 12.92f;
  return std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

/// A linear channel as sRGB-encoded, in 32-bit float arithmetic.
inline float LinearToSrgb(float channel) {
  if (channel <= 0.0031308f) return channel * 12.92f;
  return 1.055f * std::pow(channel, 1.0f / 2.4f) - 0.055f;
}

}  // namespace cgmath
