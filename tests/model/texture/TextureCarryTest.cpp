// Sampling a face's texture, carrying it onto other faces and re-expressing placements of
// moved, reversed and rebuilt faces.
#include "model/TextureCarry.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "model/TextureFrame.h"
#include "model/support/TextureSupport.h"

namespace {

using cgmath::Affine3;
using cgmath::Point2;
using cgmath::Point3;
using cgmath::Vector3;
using model::UvTransform;
using texture_test::Near2;
using texture_test::Near3;
using texture_test::NearMatrix;

using Transform = Affine3<double>;

constexpr double kPi = 3.14159265358979323846;

// Raw texture coordinates shown at world point `world` of a face in a context placed by
// `toWorld`.
Point2<double> RawAtWorld(const Point3<double>& world, const Vector3<double>& normal,
                          const std::optional<UvTransform>& placement, const Transform& toWorld) {
  return model::TextureCoordinatesRaw(toWorld.Inverse().ApplyPoint(world), normal, placement);
}

Transform Turned(const Vector3<double>& axis, double angle, const Vector3<double>& move) {
  Transform t = Transform::Rotation(axis / cgmath::Length(axis), angle);
  t.translation = move;
  return t;
}

// Rotated, sheared and non-uniformly scaled.
Transform Skewed() {
  Transform t = Turned({1, -2, 0.5}, 0.7, {0.3, -1.2, 2.0}) * Transform::Scaling(1.5, 0.8, 2.2);
  t.y_axis += Vector3<double>{0.2, 0.0, -0.1};
  return t;
}

const std::optional<UvTransform> kPlacements[] = {std::nullopt, texture_test::AffinePlacement(),
                                                  texture_test::PerspectivePlacement()};

TEST(SampleFaceTexture, RecordsTheWorldFrameOfTheFace) {
  const Transform toWorld = Turned({0, 0, 1}, kPi / 2, {1, 2, 3}) * Transform::Scaling(2, 2, 2);
  const model::TextureSample s = model::SampleFaceTexture(
      texture_test::PerspectivePlacement(), {5, 6, 0.5}, {0, 0, 1}, toWorld);
  // Frame origin (0, 0, 0.5) scaled and moved; axes turned a quarter about z and doubled.
  EXPECT_TRUE(Near3(s.origin, {1, 2, 4}, 1e-15));
  EXPECT_TRUE(Near3(s.x_axis, {0, 2, 0}, 1e-15));
  EXPECT_TRUE(Near3(s.y_axis, {-2, 0, 0}, 1e-15));
  EXPECT_TRUE(Near3(s.normal, {0, 0, 1}, 1e-15));
  EXPECT_EQ(s.placement, texture_test::PerspectivePlacement());

  // A transformation that flattens the face leaves no normal to take; +z stands in.
  const model::TextureSample flat = model::SampleFaceTexture(
      std::nullopt, {0, 0, 0}, {0, 0, 1}, Transform::Scaling(1, 0, 1));
  EXPECT_TRUE(Near3(flat.normal, {0, 0, 1}, 0));
  EXPECT_FALSE(flat.placement.has_value());
}

TEST(CarryTextureOntoFace, SamePlaneKeepsTheSampledPlacement) {
  const Transform kTransforms[] = {Transform::Identity(), Turned({1, 1, 0}, 1.1, {4, -2, 7}),
                                   Transform::Scaling(-1, 1, 1), Skewed()};
  const Vector3<double> normal{0.3, -0.5, 1.0};
  const Point3<double> planePoint{0.4, 0.2, 0.9};
  for (const Transform& t : kTransforms) {
    for (const auto& placement : kPlacements) {
      const model::TextureSample s = model::SampleFaceTexture(placement, planePoint, normal, t);
      // Another point of the same plane stands for the target face.
      const Point3<double> other = planePoint + model::TextureFrameAt(normal).x_axis * 3.0;
      const auto carried = model::CarryTextureOntoFace(s, other, normal, t);
      ASSERT_TRUE(carried.has_value()) << carried.error().message;
      EXPECT_TRUE(NearMatrix(*carried, placement.value_or(UvTransform{}), 1e-9));
    }
  }
}

struct HingeCase {
  const char* name;
  Transform sampleToWorld;
  Transform targetToWorld;
  Vector3<double> targetTilt;  // with the shared line, spans the target's local plane
};

TEST(CarryTextureOntoFace, TextureContinuesAcrossTheSharedLine) {
  const HingeCase kCases[] = {
      {"floor and wall", Transform::Identity(), Transform::Identity(), {0, 0, 1}},
      {"floor and a wall facing the other way", Transform::Identity(), Transform::Identity(),
       {0, 0, -1}},
      {"oblique roof", Transform::Identity(), Transform::Identity(), {1, 0.2, 0.6}},
      {"sample in a turned group", Turned({0, 1, 1}, 0.4, {2, 0, 1}), Transform::Identity(),
       {0.5, 1, 2}},
      {"both in skewed groups", Skewed(), Turned({3, 1, -1}, -2.0, {0, 5, -1}), {1, -1, 0.3}},
  };
  // The sampled face lies in its local plane z = 0.2 and holds the local line x = 0.5.
  const Vector3<double> sampleNormal{0, 0, 1};
  const Point3<double> lineStart{0.5, -1.0, 0.2};
  const Vector3<double> lineDirection{0, 1, 0};
  for (const HingeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Point3<double> worldStart = c.sampleToWorld.ApplyPoint(lineStart);
    const Vector3<double> worldDirection = c.sampleToWorld.ApplyVector(lineDirection);
    const Transform targetToLocal = c.targetToWorld.Inverse();
    const Point3<double> targetPoint = targetToLocal.ApplyPoint(worldStart);
    const Vector3<double> targetNormal =
        cgmath::Cross(targetToLocal.ApplyVector(worldDirection), c.targetTilt);
    for (const auto& placement : kPlacements) {
      const model::TextureSample s =
          model::SampleFaceTexture(placement, lineStart, sampleNormal, c.sampleToWorld);
      const auto carried =
          model::CarryTextureOntoFace(s, targetPoint, targetNormal, c.targetToWorld);
      ASSERT_TRUE(carried.has_value()) << carried.error().message;
      for (double k : {0.0, 0.35, 1.0, 2.5}) {
        const Point3<double> world = worldStart + worldDirection * k;
        EXPECT_TRUE(Near2(RawAtWorld(world, targetNormal, *carried, c.targetToWorld),
                          RawAtWorld(world, sampleNormal, placement, c.sampleToWorld), 1e-11));
      }
    }
  }
}

struct BendCase {
  const char* name;
  Vector3<double> targetNormal;  // the target plane holds the y axis
  // Where the sampled plane's point (d, y, 0) lands on the target when the sheet is bent.
  Point3<double> (*bent)(double d, double y);
};

TEST(CarryTextureOntoFace, BendsTheSampledSheetAboutTheSharedLine) {
  // The sampled face lies in z = 0 facing +z; the line x = z = 0 is shared. Turning +z into
  // the target's normal about that line carries the sheet beyond the line onto the target.
  const double r = std::sqrt(0.5);
  const BendCase kCases[] = {
      {"down a step's front", {1, 0, 0}, [](double d, double y) { return Point3<double>{0, y, -d}; }},
      {"up a wall facing back", {-1, 0, 0},
       [](double d, double y) { return Point3<double>{0, y, d}; }},
      {"down a 45 degree slope", {r, 0, r},
       [](double d, double y) { return Point3<double>{d * std::sqrt(0.5), y, -d * std::sqrt(0.5)}; }},
  };
  // The same holds inside a group that moves both faces.
  const Transform kGroups[] = {Transform::Identity(), Turned({1, -1, 2}, 0.9, {3, -2, 1})};
  for (const BendCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const Transform& group : kGroups) {
      for (const auto& placement : kPlacements) {
        const model::TextureSample s =
            model::SampleFaceTexture(placement, {0, 0, 0}, {0, 0, 1}, group);
        const auto carried = model::CarryTextureOntoFace(s, {0, 0, 0}, c.targetNormal, group);
        ASSERT_TRUE(carried.has_value()) << carried.error().message;
        for (const Point2<double> dy : {Point2<double>{0.4, 0}, {1.3, -0.7}, {-0.6, 0.2}}) {
          EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(c.bent(dy.x, dy.y), c.targetNormal, *carried),
                            model::TextureCoordinatesRaw({dy.x, dy.y, 0}, {0, 0, 1}, placement),
                            1e-12));
        }
      }
    }
  }
}

TEST(CarryTextureOntoFace, ParallelPlanesShowTheTextureStraightAcross) {
  // The target lies one metre above the sampled face, facing up or down.
  for (double facing : {1.0, -1.0}) {
    SCOPED_TRACE(facing);
    for (const auto& placement : kPlacements) {
      const model::TextureSample s =
          model::SampleFaceTexture(placement, {0, 0, 0}, {0, 0, 1}, Transform::Identity());
      const auto carried =
          model::CarryTextureOntoFace(s, {3, 1, 1}, {0, 0, facing}, Transform::Identity());
      ASSERT_TRUE(carried.has_value()) << carried.error().message;
      for (const Point2<double> xy : {Point2<double>{0, 0}, {0.7, -0.2}, {-1.5, 2}}) {
        EXPECT_TRUE(Near2(model::TextureCoordinatesRaw({xy.x, xy.y, 1}, {0, 0, facing}, *carried),
                          model::TextureCoordinatesRaw({xy.x, xy.y, 0}, {0, 0, 1}, placement),
                          1e-12));
      }
    }
  }
}

TEST(CarryTextureOntoFace, RefusesDegenerateFacesAndUncarriableTextures) {
  const model::TextureSample good =
      model::SampleFaceTexture(std::nullopt, {0, 0, 0}, {0, 0, 1}, Transform::Identity());
  model::TextureSample noNormal = good;
  noNormal.normal = {0, 0, 0};
  model::TextureSample broken = good;
  broken.placement = UvTransform{{1, 0, 0, 0, 1, 0, std::numeric_limits<double>::quiet_NaN(), 0, 1}};

  struct Case {
    const char* name;
    model::TextureSample sample;
    Vector3<double> normal;
    Transform toWorld;
    const char* message;
  };
  const Case kCases[] = {
      // The target's plane is spanned by x and z; dropping x flattens it to a line.
      {"target plane flattened", good, {0, 1, 0}, Transform::Scaling(0, 1, 1),
       "the face is degenerate"},
      {"sample without a normal", noNormal, {0, 1, 0}, Transform::Identity(),
       "the face is degenerate"},
      // The plane survives but the transformation cannot be inverted.
      {"singular target transformation", good, {0, 0, 1}, Transform::Scaling(1, 1, 0),
       "the texture can't be carried onto the face"},
      {"sampled placement not finite", broken, {0, 1, 0}, Transform::Identity(),
       "the texture can't be carried onto the face"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto carried = model::CarryTextureOntoFace(c.sample, {0, 0, 0}, c.normal, c.toWorld);
    ASSERT_FALSE(carried.has_value());
    EXPECT_EQ(carried.error(), model::ModelError(model::ModelError::kTransform, c.message));
  }
}

TEST(ProjectTextureMapping, UnchangedGeometryKeepsThePlacement) {
  for (const auto& placement : kPlacements) {
    const auto r = model::ProjectTextureMapping(placement, {1, 2, 0.3}, {0.2, 0.4, 1},
                                                Transform::Identity(), {0.2, 0.4, 1});
    EXPECT_EQ(r, placement);  // the very same values, or still none
  }
}

TEST(ProjectTextureMapping, KeepsThePlacementItselfWhenTheResultEqualsItUpToScale) {
  // Large entries are compared relative to their size: a scale of 1 + 5e-10 keeps the stored
  // placement, 1 + 3e-9 replaces it.
  const UvTransform e{{1000, 0, 0, 0, 1000, 0, 500, -300, 1}};
  const auto kept = model::ProjectTextureMapping(
      e, {0, 0, 0}, {0, 0, 1}, Transform::Scaling(1 + 5e-10, 1 + 5e-10, 1), {0, 0, 1});
  EXPECT_EQ(kept, std::optional<UvTransform>(e));
  const auto replaced = model::ProjectTextureMapping(
      e, {0, 0, 0}, {0, 0, 1}, Transform::Scaling(1 + 3e-9, 1 + 3e-9, 1), {0, 0, 1});
  ASSERT_TRUE(replaced.has_value());
  EXPECT_NE(*replaced, e);
  EXPECT_TRUE(NearMatrix(*replaced, e, 4e-9));
  // Translations are compared within 4e-5 inch: a move of 1e-8 m keeps the placement, one of
  // 2e-6 m replaces it.
  const UvTransform big{{1000, 0, 0, 0, 1000, 0, 0, 0, 1}};
  EXPECT_EQ(model::ProjectTextureMapping(big, {0, 0, 0}, {0, 0, 1},
                                         Transform::Translation({1e-8, 0, 0}), {0, 0, 1}),
            std::optional<UvTransform>(big));
  const auto moved = model::ProjectTextureMapping(big, {0, 0, 0}, {0, 0, 1},
                                                  Transform::Translation({2e-6, 0, 0}), {0, 0, 1});
  ASSERT_TRUE(moved.has_value());
  EXPECT_NEAR(moved->m[6], 2e-6 / model::kMetresPerInch, 1e-12);
  // The same holds for the whole matrix scaled: 3 e compares equal to e.
  UvTransform scaled = e;
  for (double& v : scaled.m) v *= 3;
  EXPECT_EQ(model::ProjectTextureMapping(scaled, {0, 0, 0}, {0, 0, 1}, Transform::Identity(),
                                         {0, 0, 1}),
            std::optional<UvTransform>(scaled));
}

TEST(ProjectTextureMapping, ReversedFaceKeepsItsImage) {
  const auto flipped = model::ProjectTextureMapping(std::nullopt, {0, 0, 5}, {0, 0, 1},
                                                    Transform::Identity(), {0, 0, -1});
  ASSERT_TRUE(flipped.has_value());
  EXPECT_TRUE(NearMatrix(*flipped, UvTransform{{1, 0, 0, 0, -1, 0, 0, 0, 1}}, 1e-15));
  // Reversing back returns to the default projection.
  EXPECT_FALSE(model::ProjectTextureMapping(flipped, {0, 0, 5}, {0, 0, -1},
                                            Transform::Identity(), {0, 0, 1}));

  const Vector3<double> normal{1, -2, 0.5};
  const UvTransform e = texture_test::PerspectivePlacement();
  const auto reversed =
      model::ProjectTextureMapping(e, {0.1, 0.2, 0.3}, normal, Transform::Identity(), -normal);
  ASSERT_TRUE(reversed.has_value());
  const model::TextureFrame f = model::TextureFrameAt(normal);
  for (double a : {-0.4, 0.0, 0.9}) {
    const Point3<double> p = Point3<double>{0.1, 0.2, 0.3} + f.x_axis * a + f.y_axis * (1 - a);
    EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(p, -normal, reversed),
                      model::TextureCoordinatesRaw(p, normal, e), 1e-12));
  }
  const auto back =
      model::ProjectTextureMapping(reversed, {0.1, 0.2, 0.3}, -normal, Transform::Identity(), normal);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(NearMatrix(*back, e, 1e-12));
}

TEST(ProjectTextureMapping, TransformedFacesKeepTheTextureOnTheirPoints) {
  const Transform kTransforms[] = {Transform::Translation({0.3, -2, 1}),
                                   Turned({0, 0, 1}, 0.6, {1, 1, 0}),
                                   Turned({1, 2, 3}, -2.1, {0, 0, 4}),
                                   Transform::Scaling(-1, 1, 1), Skewed()};
  const Vector3<double> kNormals[] = {{0, 0, 1}, {0, -1, 0}, {0.3, 0.8, -0.5}};
  const Point3<double> planeSeed{0.25, -0.5, 0.75};
  for (const Transform& t : kTransforms) {
    for (const Vector3<double>& normal : kNormals) {
      const model::TextureFrame f = model::TextureFrameAt(normal);
      // The face's new normal, and its reverse, both keep the image.
      const Vector3<double> moved = cgmath::Cross(t.ApplyVector(f.x_axis), t.ApplyVector(f.y_axis));
      for (const Vector3<double>& target : {moved, -moved}) {
        for (const auto& placement : kPlacements) {
          const auto r = model::ProjectTextureMapping(placement, planeSeed, normal, t, target);
          // An absent result passed the identity test, whose translation tolerance is 4e-5 inch.
          const double tolerance = r ? 1e-11 : 4e-5 * model::kMetresPerInch;
          for (const Point2<double> ab : {Point2<double>{0, 0}, {0.5, -0.3}, {-1, 1.2}}) {
            const Point3<double> p = planeSeed + f.x_axis * ab.x + f.y_axis * ab.y;
            EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(t.ApplyPoint(p), target, r),
                              model::TextureCoordinatesRaw(p, normal, placement), tolerance));
          }
        }
      }
    }
  }
}

TEST(ProjectTextureMapping, PerpendicularTargetKeepsTheSourcePlacement) {
  for (const auto& placement : kPlacements) {
    EXPECT_EQ(model::ProjectTextureMapping(placement, {0, 0, 1}, {0, 0, 1}, Transform::Identity(),
                                           {1, 0, 0}),
              placement);
  }
}

}  // namespace
