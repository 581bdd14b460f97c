// Shared pieces of the navigation tool tests: a view with a camera and size, a context
// without an edit binding, exact-to-1e-12 comparisons and degree arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace tools::navigation_testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Pixel = cgmath::Point2<float>;

inline constexpr double kTolerance = 1e-12;
inline constexpr double kDegree = 3.141592653589793 / 180.0;

inline double SinD(double degrees) { return std::sin(degrees * kDegree); }
inline double CosD(double degrees) { return std::cos(degrees * kDegree); }

/// A square view of `pixels` with `camera`, and a context without an edit binding.
struct NavigationView {
  viewport::View view;

  explicit NavigationView(const model::Camera& camera, std::int32_t pixels = 200) {
    view.Camera() = camera;
    view.SetSize({pixels, pixels}, {pixels, pixels}, 1.0f);
  }

  ToolContext Context() { return ToolContext{view, std::nullopt}; }
  const model::Camera& Camera() const { return view.Camera(); }
};

inline ::testing::AssertionResult Near(const V3& actual, const V3& expected, double tolerance = kTolerance) {
  if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
      std::abs(actual.z - expected.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << std::setprecision(17) << "(" << actual.x << ", " << actual.y << ", "
                                       << actual.z << ") vs (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

inline ::testing::AssertionResult Near(const P3& actual, const P3& expected, double tolerance = kTolerance) {
  return Near(actual - P3{}, expected - P3{}, tolerance);
}

/// Eye, target and up all within 1e-12 of the expected camera's.
inline void ExpectCamera(const model::Camera& actual, const P3& eye, const P3& target, const V3& up) {
  EXPECT_TRUE(Near(actual.GetEye(), eye)) << "eye";
  EXPECT_TRUE(Near(actual.GetTarget(), target)) << "target";
  EXPECT_TRUE(Near(actual.GetUp(), up)) << "up";
}

/// Exactly the same camera.
inline bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

inline bool Handled(const ToolAnswer& answer) { return answer.has_value() && answer->handled; }

}  // namespace tools::navigation_testing
