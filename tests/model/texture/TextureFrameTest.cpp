// Texture frames, coordinates in both directions, projective weights and placement tests.
#include "model/TextureFrame.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "model/support/TextureSupport.h"

namespace {

using cgmath::Point2;
using cgmath::Point3;
using cgmath::Vector3;
using model::UvTransform;
using texture_test::Near2;
using texture_test::Near3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pairs a normal with the frame expected for it. The expected axes are unit vectors whatever the
// length of the normal.
struct FrameCase {
  const char* name;
  Vector3<double> normal;
  Vector3<double> x_axis;
  Vector3<double> y_axis;
};

// The expected axes follow one rule: x is +z cross normal and y is normal cross x. For +x that
// gives x = (0, 1, 0) and y = (0, 0, 1). For a normal along z the first product vanishes, so x is
// pinned to (1, 0, 0) and only y changes sign between +z and -z. The tiny and huge rows need a
// normalization that doesn't square the raw components: 1e-200 squared underflows to 0 and 1e200
// squared overflows to infinity.
TEST(TextureFrame, AxisNormalsGiveTheirFixedFrames) {
  const FrameCase kCases[] = {
      {"+z", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"-z", {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {"+x", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"-x", {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {"+y", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"-y", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"+z, not unit", {0, 0, 7.5}, {1, 0, 0}, {0, 1, 0}},
      {"zero behaves as +z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"NaN behaves as +z", {kNaN, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"infinite behaves as +z", {kInf, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      // Within 1e-9 of the z axis the horizontal direction is unreliable; (1, 0, 0) is used.
      {"almost +z", {1e-10, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      // Tiny and huge normals keep their direction instead of collapsing to +z.
      {"tiny +x", {1e-200, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"huge +x", {1e200, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const model::TextureFrame f = model::TextureFrameAt(c.normal);
    EXPECT_TRUE(Near3(f.x_axis, c.x_axis, 1e-15));
    EXPECT_TRUE(Near3(f.y_axis, c.y_axis, 1e-15));
  }
}

// Checks properties rather than listed axes. For (1, 1, 1), x is (-1, 1, 0) / sqrt(2) and y is
// (-1, -1, 2) / sqrt(6). The normals include upward, downward, exactly vertical and nearly
// vertical faces.
TEST(TextureFrame, ObliqueNormalsGiveARightHandedHorizontalFrame) {
  const Vector3<double> kNormals[] = {
      {1, 1, 1}, {-2, 0.5, 3}, {0.3, -4, -1}, {1, 2, 0}, {-1, -1, -0.01}, {5, -3, 1e-3}};
  for (const Vector3<double>& normal : kNormals) {
    SCOPED_TRACE(::testing::Message() << normal.x << ", " << normal.y << ", " << normal.z);
    // The frame is requested with the raw normal, but the checks need a unit one: a dot product
    // against a longer vector would stretch the error beyond 1e-15, and the cross product of the
    // axes has length 1.
    const Vector3<double> n = normal / cgmath::Length(normal);
    const model::TextureFrame f = model::TextureFrameAt(normal);
    EXPECT_NEAR(cgmath::Length(f.x_axis), 1.0, 1e-15);
    EXPECT_NEAR(cgmath::Length(f.y_axis), 1.0, 1e-15);
    EXPECT_NEAR(cgmath::Dot(f.x_axis, n), 0.0, 1e-15);
    EXPECT_NEAR(cgmath::Dot(f.y_axis, n), 0.0, 1e-15);
    EXPECT_NEAR(cgmath::Dot(f.x_axis, f.y_axis), 0.0, 1e-15);
    // x is horizontal and x, y, n are right-handed, so y climbs toward +z on upward faces.
    EXPECT_EQ(f.x_axis.z, 0.0);
    // The length and perpendicularity checks would also pass with y negated; this comparison is
    // the one that settles handedness.
    EXPECT_TRUE(Near3(cgmath::Cross(f.x_axis, f.y_axis), n, 1e-15));
    // The frame depends on the direction only.
    const model::TextureFrame scaled = model::TextureFrameAt(normal * 1e6);
    EXPECT_TRUE(Near3(scaled.x_axis, f.x_axis, 1e-15));
    EXPECT_TRUE(Near3(scaled.y_axis, f.y_axis, 1e-15));
  }
}

// Raw coordinates are distances in metres along the frame axes, so the 5 along the normal has no
// effect. TextureCoordinatesAt additionally divides by the texture size: (1, 2) over (0.5, 2)
// gives (2, 1).
TEST(TextureCoordinates, DefaultProjectionMeasuresAlongTheFrameAxes) {
  EXPECT_TRUE(Near2(model::TextureCoordinatesRaw({1, 2, 5}, {0, 0, 1}, std::nullopt), {1, 2}, 0));
  EXPECT_TRUE(
      Near2(model::TextureCoordinatesAt({1, 2, 5}, {0, 0, 1}, {0.5, 2}, std::nullopt), {2, 1}, 0));
  // A face facing -y reads x along +x and y along +z.
  EXPECT_TRUE(Near2(model::TextureCoordinatesRaw({3, 9, 4}, {0, -1, 0}, std::nullopt), {3, 4}, 0));
  // The identity placement shows the same as none.
  EXPECT_TRUE(Near2(model::TextureCoordinatesRaw({3, 9, 4}, {0, -1, 0}, UvTransform{}), {3, 4},
                    1e-15));
}

// A placement maps texture coordinates to positions on the face, in inches and as a row vector
// times the matrix, with the translation in m[6] and m[7]. Reading coordinates at a point
// therefore applies the inverse: subtract the translation, then divide by the scale.
TEST(TextureCoordinates, PlacementMovesAndScalesTheTexture) {
  // The texture is shown twice as large and moved by (10, 20) inches.
  const UvTransform placement{{2, 0, 0, 0, 2, 0, 10, 20, 1}};
  const Point2<double> raw = model::TextureCoordinatesRaw({1, 1, 0}, {0, 0, 1}, placement);
  const double inch = model::kMetresPerInch;
  // One metre is about 39.37 inches, so u is (39.37 - 10) / 2 = 14.69 inches, or about 0.373 m,
  // and v is (39.37 - 20) / 2 = 9.69 inches, or about 0.246 m.
  EXPECT_TRUE(Near2(raw, {(1 / inch - 10) / 2 * inch, (1 / inch - 20) / 2 * inch}, 1e-14));
}

TEST(TextureCoordinates, SingularPlacementFallsBackToTheDefaultProjection) {
  const UvTransform kSingular[] = {
      {{1, 0, 0, 2, 0, 0, 0, 0, 1}},               // determinant 0
      {{1e-8, 0, 0, 0, 1e-8, 0, 0, 0, 1}},         // determinant 1e-16
      {{kNaN, 0, 0, 0, 1, 0, 0, 0, 1}},            // not finite
  };
  for (const UvTransform& placement : kSingular) {
    // A tolerance of 0 demands the default projection itself, not a value that went through a
    // nearly singular inverse.
    EXPECT_TRUE(
        Near2(model::TextureCoordinatesRaw({1, 2, 0}, {0, 0, 1}, placement), {1, 2}, 0));
    // The weight has to fall back together with the coordinates, so that both describe the same
    // default projection.
    EXPECT_EQ(model::TextureProjectiveWeight({1, 2, 0}, {0, 0, 1}, placement), 1.0);
  }
  // On the vanishing line of a perspective placement (w = 0) the default is shown too:
  // w of the inverse is 1 - x / inch here, zero at x = 1 inch.
  const UvTransform perspective{{1, 0, 1, 0, 1, 0, 0, 0, 1}};
  // This matrix has determinant 1, so a check of the matrix alone would accept it. The fallback
  // here depends on the point, through the w that its coordinates are divided by.
  EXPECT_TRUE(Near2(model::TextureCoordinatesRaw({model::kMetresPerInch, 2, 0}, {0, 0, 1},
                                                 perspective),
                    {model::kMetresPerInch, 2}, 0));
  // There the weight falls back to 1 as well; half an inch before it, it is 1/2.
  EXPECT_EQ(model::TextureProjectiveWeight({model::kMetresPerInch, 2, 0}, {0, 0, 1}, perspective),
            1.0);
  // The point at x = 1/2 inch shows u = 1 inch, because u / (u + 1) = 1/2. The forward weight
  // there is 2, and the inverse weight is its reciprocal.
  EXPECT_NEAR(model::TextureProjectiveWeight({model::kMetresPerInch / 2, 2, 0}, {0, 0, 1},
                                             perspective),
              0.5, 1e-15);
}

// One normal combined with one placement; an empty placement means the default projection.
struct RoundTripCase {
  const char* name;
  Vector3<double> normal;
  std::optional<UvTransform> placement;
};

// Builds the full product of 6 normals and 4 placements, 24 cases. Two of the normals are not unit
// length, so the round trip also covers normalization.
std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  const Vector3<double> kNormals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0},
                                      {1, 2, 3}, {-0.4, 0.1, -2}};
  const std::optional<UvTransform> kPlacements[] = {
      std::nullopt, texture_test::AffinePlacement(), texture_test::PerspectivePlacement(),
      UvTransform{{3, 0, 0, 0, 3, 0, 0, 0, 3}}};
  const char* kNames[] = {"default", "affine", "perspective", "scaled identity"};
  for (const auto& normal : kNormals) {
    // Names and placements are matched by index, so a new placement needs a name at the same
    // position and a higher loop bound.
    for (int i = 0; i < 4; ++i) cases.push_back({kNames[i], normal, kPlacements[i]});
  }
  return cases;
}

TEST(TextureCoordinates, PointAtCoordinatesInvertsCoordinatesOfAPoint) {
  const Point2<double> kRaw[] = {{0, 0}, {0.3, -0.2}, {1.25, 0.75}, {-0.5, 0.05}};
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(::testing::Message() << c.name << " on " << c.normal.x << ", " << c.normal.y
                                      << ", " << c.normal.z);
    const Vector3<double> n = c.normal / cgmath::Length(c.normal);
    // Puts the plane 0.7 m from the origin along the normal, then steps one metre sideways within
    // it. A result that ignored planePoint and used the parallel plane through the origin would
    // miss by 0.7 in the plane check below.
    const Point3<double> planePoint = cgmath::AsPoint(n * 0.7) + model::TextureFrameAt(n).x_axis;
    for (const Point2<double>& raw : kRaw) {
      const auto point = model::PointAtTextureCoordinates(raw, planePoint, c.normal, c.placement);
      // Stops the test on an empty result, since the checks below dereference it.
      ASSERT_TRUE(point.has_value());
      // The point lies in the plane and shows the coordinates it was asked for.
      EXPECT_NEAR(cgmath::Dot(n, *point - planePoint), 0.0, 1e-14);
      EXPECT_TRUE(
          Near2(model::TextureCoordinatesRaw(*point, c.normal, c.placement), raw, 1e-12));
    }
  }
}

TEST(TextureCoordinates, PointAtVanishingCoordinatesIsEmpty) {
  // w = u / inch + 1 vanishes at u = -1 inch.
  const UvTransform perspective{{1, 0, 1, 0, 1, 0, 0, 0, 1}};
  // At u = -1 inch the weight is -1 + 1 = 0 and no finite point shows these coordinates, so the
  // result is empty instead of a division by zero.
  EXPECT_FALSE(model::PointAtTextureCoordinates({-model::kMetresPerInch, 0.3}, {0, 0, 0},
                                                {0, 0, 1}, perspective));
  // Halfway there the weight is 1/2, and the point lies at x = -0.5 / 0.5 = -1 inch, which is
  // finite.
  EXPECT_TRUE(model::PointAtTextureCoordinates({-model::kMetresPerInch / 2, 0.3}, {0, 0, 0},
                                               {0, 0, 1}, perspective));
}

// The last placement is the identity times 2. Its plain inverse has 1/2 in the corner, so the
// expected 1 requires the common scale to be cancelled. The points lie in different planes of the
// one normal, which must not matter either.
TEST(TextureProjectiveWeight, AffinePlacementsWeighOneEverywhere) {
  const std::optional<UvTransform> kPlacements[] = {std::nullopt, texture_test::AffinePlacement(),
                                                    UvTransform{{2, 0, 0, 0, 2, 0, 0, 0, 2}}};
  const Point3<double> kPoints[] = {{0, 0, 0}, {3, -1, 2}, {-40, 25, 0.5}};
  for (const auto& placement : kPlacements) {
    for (const auto& point : kPoints) {
      EXPECT_EQ(model::TextureProjectiveWeight(point, {1, 2, 3}, placement), 1.0);
    }
  }
}

TEST(TextureProjectiveWeight, IsTheReciprocalOfTheForwardWeight) {
  // A point showing raw coordinates r lies at (x / w, y / w) for (x, y, w) = (r, 1) M, so its
  // inverse weight must be 1 / w.
  const UvTransform m = texture_test::PerspectivePlacement();
  const Vector3<double> normal{0.2, -1, 0.5};
  const Point2<double> kRaw[] = {{0.4, 0.1}, {-0.3, 0.6}, {1.5, -0.8}};
  for (const Point2<double>& raw : kRaw) {
    const auto point = model::PointAtTextureCoordinates(raw, {0, 0, 0}, normal, m);
    ASSERT_TRUE(point.has_value());
    // Raw coordinates are in metres while the matrix works in inches, so they are converted before
    // the third column is applied.
    const double u = raw.x / model::kMetresPerInch;
    const double v = raw.y / model::kMetresPerInch;
    const double forwardW = u * m.m[2] + v * m.m[5] + m.m[8];
    // Without this guard, a weight function returning a constant 1 could pass wherever the forward
    // weight happened to be 1.
    ASSERT_GT(std::abs(forwardW - 1.0), 1e-3);  // the weight really varies here
    EXPECT_NEAR(model::TextureProjectiveWeight(*point, normal, m) * forwardW, 1.0, 1e-12);
  }
}

// Shared by the two predicate tests below. An empty initializer for m yields the default
// transform, which is the identity.
struct TestCase {
  const char* name;
  UvTransform m;
  bool expected;
};

// Entries are judged after division by m[8], which is why factors of 3 and -2 pass and a
// translation of 9e-5 with m[8] = 3 counts as 3e-5. The rows bracket the limits: a translation may
// be 3e-5 but not 5e-5 inch, a scale may be off by 5e-10 but not 2e-9. An m[8] below 1e-12 is
// refused outright, even though 1e-13 times the identity would divide out perfectly.
TEST(IsIdentityProjection, ToleratesTinyDeviationsAndAnyCommonScale) {
  const TestCase kCases[] = {
      {"identity", {}, true},
      {"translation 3e-5 inch", {{1, 0, 0, 0, 1, 0, 3e-5, 0, 1}}, true},
      {"translation 5e-5 inch", {{1, 0, 0, 0, 1, 0, 5e-5, 0, 1}}, false},
      {"v translation 5e-5 inch", {{1, 0, 0, 0, 1, 0, 0, -5e-5, 1}}, false},
      {"scale 1 + 2e-9", {{1 + 2e-9, 0, 0, 0, 1, 0, 0, 0, 1}}, false},
      {"scale 1 + 5e-10", {{1 + 5e-10, 0, 0, 0, 1, 0, 0, 0, 1}}, true},
      {"shear 2e-9", {{1, 0, 0, 2e-9, 1, 0, 0, 0, 1}}, false},
      {"perspective 2e-9", {{1, 0, 0, 0, 1, 2e-9, 0, 0, 1}}, false},
      {"identity times 3", {{3, 0, 0, 0, 3, 0, 0, 0, 3}}, true},
      {"identity times -2", {{-2, 0, 0, 0, -2, 0, 0, 0, -2}}, true},
      {"translation scaled with the matrix", {{3, 0, 0, 0, 3, 0, 9e-5, 0, 3}}, true},
      {"m8 zero", {{1, 0, 0, 0, 1, 0, 0, 0, 0}}, false},
      {"m8 below 1e-12", {{1e-13, 0, 0, 0, 1e-13, 0, 0, 0, 1e-13}}, false},
      {"NaN entry", {{1, kNaN, 0, 0, 1, 0, 0, 0, 1}}, false},
      {"infinite m8", {{1, 0, 0, 0, 1, 0, 0, 0, kInf}}, false},
      {"mirror", {{1, 0, 0, 0, -1, 0, 0, 0, 1}}, false},
  };
  for (const TestCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::IsIdentityProjection(c.m), c.expected);
  }
}

// Only the third column matters: m[2] and m[5] must vanish to within 1e-12 and m[8] must not be
// zero. An m[8] of 4 divides each position by the same constant, so the mapping stays affine.
TEST(IsAffineUvTransform, RequiresNoProjectivePartAndAWeight) {
  const TestCase kCases[] = {
      {"identity", {}, true},
      {"affine", texture_test::AffinePlacement(), true},
      {"m2 below 1e-12", {{1, 0, 1e-13, 0, 1, 0, 0, 0, 1}}, true},
      {"m2 1e-11", {{1, 0, 1e-11, 0, 1, 0, 0, 0, 1}}, false},
      {"m5 -1e-11", {{1, 0, 0, 0, 1, -1e-11, 0, 0, 1}}, false},
      {"m8 zero", {{1, 0, 0, 0, 1, 0, 0, 0, 0}}, false},
      {"m8 scaled", {{1, 0, 0, 0, 1, 0, 0, 0, 4}}, true},
      {"perspective", texture_test::PerspectivePlacement(), false},
  };
  for (const TestCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::IsAffineUvTransform(c.m), c.expected);
  }
}

}  // namespace
