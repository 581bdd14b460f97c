// Shared helpers of the texture tests: tolerant comparisons and a few sample placements.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/UvTransform.h"

namespace texture_test {

inline ::testing::AssertionResult Near2(const cgmath::Point2<double>& a,
                                        const cgmath::Point2<double>& b, double tolerance) {
  if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", "
                                       << b.y << "), tolerance " << tolerance;
}

inline ::testing::AssertionResult Near3(const cgmath::Vector3<double>& a,
                                        const cgmath::Vector3<double>& b, double tolerance) {
  if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
      std::abs(a.z - b.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << "), tolerance "
                                       << tolerance;
}

inline ::testing::AssertionResult Near3(const cgmath::Point3<double>& a,
                                        const cgmath::Point3<double>& b, double tolerance) {
  return Near3(a.AsVector(), b.AsVector(), tolerance);
}

/// Entry by entry, each within `tolerance` times max(1, |b_i|).
inline ::testing::AssertionResult NearMatrix(const model::UvTransform& a,
                                             const model::UvTransform& b, double tolerance) {
  for (int i = 0; i < 9; ++i) {
    if (!(std::abs(a.m[i] - b.m[i]) <= tolerance * std::max(1.0, std::abs(b.m[i])))) {
      return ::testing::AssertionFailure()
             << "entry " << i << ": " << a.m[i] << " vs " << b.m[i] << ", tolerance " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

/// A placement that turns, scales, shears and moves the texture (inches).
inline model::UvTransform AffinePlacement() {
  return {{0.8, 0.6, 0.0, -1.2, 1.6, 0.0, 7.0, -3.0, 1.0}};
}

/// A placement with a perspective part that stays positive near the origin (inches).
inline model::UvTransform PerspectivePlacement() {
  return {{1.5, 0.2, 0.004, -0.3, 1.1, -0.002, 12.0, 5.0, 1.0}};
}

}  // namespace texture_test
