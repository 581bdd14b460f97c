// Transform algebra: composition order, inverse, determinant and equality.
#include "cgmath/Affine3.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace {

using A = cgmath::Affine3<double>;
using P = cgmath::Point3<double>;
using V = cgmath::Vector3<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute and applies to each coordinate separately; a NaN on either side fails.
void ExpectNear(const P& a, const P& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const A& a, const A& b, double tolerance = 1e-12) {
  const auto x = a.ToArray();
  const auto y = b.ToArray();
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "entry " << i;
}

// The first three triples are the images of the x, y and z axes and the fourth is the translation.
// The axes are neither unit length nor perpendicular, so an inverse that merely transposed them
// would be caught.
A Sheared() {
  return {{2.0, 0.5, 0.0}, {0.25, 3.0, -1.0}, {1.0, 0.0, 0.5}, {4.0, -5.0, 6.0}};
}

TEST(Affine3Algebra, Cases) {
  const A quarterTurnZ = A::Rotation({0, 0, 1}, std::numbers::pi / 2);
  const A shiftX = A::Translation({1, 0, 0});
  const A mirrorX = A::Scaling(-1, 1, 1);

  struct Case {
    const char* name;
    A a;
    A b;
    P point;
    P expected;  // (a * b) applied to point
  };
  // In the shear row, (1,1,1) goes to x = 2 + 0.25 + 1 + 4 = 7.25, y = 0.5 + 3 + 0 - 5 = -1.5 and
  // z = 0 - 1 + 0.5 + 6 = 5.5, and the mirror then negates x.
  const Case kCases[] = {
      // b applies first: rotate (1,0,0) to (0,1,0), then shift to (1,1,0).
      {"translate after rotate", shiftX, quarterTurnZ, {1, 0, 0}, {1, 1, 0}},
      // The other order shifts first to (2,0,0), then rotates to (0,2,0).
      {"rotate after translate", quarterTurnZ, shiftX, {1, 0, 0}, {0, 2, 0}},
      {"scale after translate", A::Scaling(2, 3, 4), A::Translation({1, 1, 1}), {0, 0, 0}, {2, 3, 4}},
      {"mirror after shear", mirrorX, Sheared(), {1, 1, 1}, {-7.25, -1.5, 5.5}},
      {"identity", A::Identity(), A::Identity(), {3, -2, 7}, {3, -2, 7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const A ab = c.a * c.b;
    ExpectNear(ab * c.point, c.expected);
    ExpectNear(ab * c.point, c.a * (c.b * c.point));
    // Directions ignore the translation.
    const V d{0.5, -1.5, 2.0};
    const V composed = ab * d;
    const V stepwise = c.a * (c.b * d);
    EXPECT_NEAR(composed.x, stepwise.x, 1e-12);
    EXPECT_NEAR(composed.y, stepwise.y, 1e-12);
    EXPECT_NEAR(composed.z, stepwise.z, 1e-12);
    // det(ab) = det(a)·det(b), and the inverse undoes the product.
    EXPECT_NEAR(ab.Determinant(), c.a.Determinant() * c.b.Determinant(), 1e-12);
    // The inverse is checked from both sides, and then against the hand-worked point, so an error
    // shared by product and inverse still shows.
    ExpectNear(ab * ab.Inverse(), A::Identity());
    ExpectNear(ab.Inverse() * ab, A::Identity());
    ExpectNear(ab.Inverse() * c.expected, c.point);
  }
}

TEST(Affine3Algebra, DeterminantAndInverseTable) {
  struct Case {
    const char* name;
    A transform;
    double determinant;
    bool mirroring;
  };
  const Case kCases[] = {
      {"identity", A::Identity(), 1.0, false},
      {"scale", A::Scaling(2, 3, 4), 24.0, false},
      {"mirror", A::Scaling(1, -1, 1), -1.0, true},
      {"rotation", A::RotationAbout({1, 2, 3}, {0, 0, 1}, 0.7), 1.0, false},
      // X·(Y×Z) of the sheared columns, worked by hand: 2·1.5 − 0.5·1.125 + 0·(−3) = 2.4375.
      {"shear", Sheared(), 2.4375, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.transform.Determinant(), c.determinant, 1e-12);
    // Mirroring goes with a negative determinant: one negated axis gives -1, while shear and
    // rotation keep the sign positive.
    EXPECT_EQ(c.transform.IsMirroring(), c.mirroring);
    EXPECT_NEAR(c.transform.Inverse().Determinant(), 1.0 / c.determinant, 1e-12);
    // Rounding from two inversions adds up, hence the wider tolerance.
    ExpectNear(c.transform.Inverse().Inverse(), c.transform, 1e-9);
  }
}

TEST(Affine3Algebra, RotationAboutKeepsItsCenter) {
  const P center{1, 2, 3};
  const A r = A::RotationAbout(center, {0, 0, 1}, std::numbers::pi / 2);
  ExpectNear(r * center, center);
  // The point lies at (1,0,0) from the center; the quarter turn makes that (0,1,0), which added
  // back gives (1,3,3).
  ExpectNear(r * P{2, 2, 3}, P{1, 3, 3});
}

TEST(Affine3Algebra, EqualityComparesAllTwelveNumbers) {
  const A base = Sheared();
  EXPECT_EQ(base, Sheared());
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    auto values = base.ToArray();
    // The nudge grows with the entry so that it exceeds the spacing of doubles there: 3.0 moves by
    // about 4e-15, where neighbours are about 4.4e-16 apart. Equality therefore has no tolerance.
    values[i] += 1e-15 * (1 + std::abs(values[i])) + 1e-300;
    EXPECT_NE(A::FromArray(values), base);
    // Starting again from the base leaves the NaN as the only changed entry.
    values = base.ToArray();
    values[i] = kNaN;
    const A withNaN = A::FromArray(values);
    EXPECT_FALSE(withNaN == withNaN);  // NaN is unequal even to itself
  }
}

TEST(Affine3Algebra, SingularInverseIsNotFinite) {
  // Flattening z makes the determinant exactly zero. Inverse still returns a transform, so a
  // caller has to test the determinant or the result with IsFinite.
  const A flat = A::Scaling(1, 1, 0);
  EXPECT_EQ(flat.Determinant(), 0.0);
  EXPECT_FALSE(cgmath::IsFinite(flat.Inverse()));
}

TEST(Affine3Algebra, TransformBoxUsesAllEightCorners) {
  const cgmath::BBox3<double> unit{{-1, -1, -1}, {1, 1, 1}};
  // After the 45 degree turn the largest x comes from corner (1,-1), at √2. Turning just the min
  // and max corners would put both at x = 0 and lose the width.
  const auto turned = cgmath::TransformBox(A::Rotation({0, 0, 1}, std::numbers::pi / 4), unit);
  EXPECT_NEAR(turned.max.x, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(turned.min.y, -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(turned.max.z, 1.0, 1e-12);
  // A default box holds nothing, and must not become a real box by being transformed.
  EXPECT_TRUE(cgmath::TransformBox(A::Identity(), cgmath::BBox3<double>{}).IsEmpty());
}

}  // namespace
