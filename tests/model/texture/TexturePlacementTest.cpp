// Texture placement by pins, and the drag, turn and quarter-turn/mirror edits.
#include "model/TexturePlacement.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/TextureFrame.h"
#include "model/src/geometry/LinearSystem.h"
#include "model/support/TextureSupport.h"

namespace {

using cgmath::Point2;
using cgmath::Point3;
using cgmath::Vector3;
using model::TexturePin;
using model::UvTransform;
using texture_test::Near2;
using texture_test::Near3;
using texture_test::NearMatrix;

// Points and raw texture coordinates are in metres, while UvTransform entries work on inches.
// Dividing by kInch turns a raw texture position into the position that the matrix multiplies, and
// multiplying turns it back.
constexpr double kInch = model::kMetresPerInch;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Shared by the pin and turn tests, because a turn whose from or to point falls on the pivot is
// refused with the same message as coinciding pins.
constexpr const char* kNotDistinct = "texture pins must be distinct and not collinear";

// Each pin's point must show the pin's texture position under `m`, and each texture
// position must land back on the pin's point.
void ExpectPinsHold(std::span<const TexturePin> pins, const Vector3<double>& normal,
                    const UvTransform& m) {
  // An ASSERT in a void helper leaves only the helper, so after a failed pin the calling loop
  // still goes on to its next case.
  for (std::size_t i = 0; i < pins.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pin " << i);
    EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(pins[i].point, normal, m), pins[i].uv, 1e-12));
    // The pin's own point serves as the plane point because pins in one case need not share a
    // plane. In the two-pin oblique case the dot products with the normal are 0.05 and -0.26, so
    // one common plane point would return at least one pin at the wrong height.
    const auto back = model::PointAtTextureCoordinates(pins[i].uv, pins[i].point, normal, m);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(Near3(*back, pins[i].point, 1e-12));
  }
}

// Pins that the placement `m` makes hold exactly, at the given raw coordinates, on the plane
// of `normal` through `planePoint`.
std::vector<TexturePin> PinsOf(const UvTransform& m, const Vector3<double>& normal,
                               const Point3<double>& planePoint,
                               std::initializer_list<Point2<double>> uvs) {
  std::vector<TexturePin> pins;
  for (const Point2<double>& uv : uvs) {
    // The optional is dereferenced unchecked, so callers must pass coordinates that the placement
    // does not send to infinity.
    pins.push_back({*model::PointAtTextureCoordinates(uv, planePoint, normal, m), uv});
  }
  return pins;
}

// The class of matrix expected for a given number of pins. A pin fixes two numbers, so one to four
// pins fix the 2, 4, 6 and 8 unknowns of a translation, a similarity, an affine map and a
// projective map.
enum class Shape { Translation, Similarity, Affine, Projective };

// One solvable input with the checks it should get. An empty current stands for a face without a
// placement, and shape selects the branch of the switch in PinsLandOnTheirTexturePositions.
struct PinCase {
  const char* name;
  Vector3<double> normal;
  std::vector<TexturePin> pins;
  std::optional<UvTransform> current;
  Shape shape;
};

std::vector<PinCase> SolvableCases() {
  // This normal has length of about 1.28, so the oblique cases also require the placement
  // functions to accept a normal that is not of unit length.
  const Vector3<double> oblique{0.4, -1.0, 0.7};
  const UvTransform perspective = texture_test::PerspectivePlacement();
  // The cases cover one to four pins, with and without a current placement. The last two build
  // their pins with PinsOf from a known placement, so an exact solution surely exists. The affine
  // one still expects Projective, since the number of pins selects the solver's matrix class even
  // when no perspective is needed.
  return {
      {"one pin on a fresh face", {0, 0, 1}, {{{1, 2, 0}, {0, 0}}}, std::nullopt,
       Shape::Translation},
      {"one pin on a turned texture", {0, 0, 1}, {{{0.3, -0.1, 0}, {0.5, 0.2}}},
       texture_test::AffinePlacement(), Shape::Translation},
      {"one pin under perspective", oblique, {{{0.3, 0.2, 0.1}, {0.25, -0.4}}}, perspective,
       Shape::Translation},
      {"two pins: quarter turn, scale 2", {0, 0, 1},
       {{{0, 0, 0}, {0, 0}}, {{0, 0.0508, 0}, {0.0254, 0}}}, std::nullopt, Shape::Similarity},
      {"two pins on an oblique face", oblique,
       {{{0.1, 0.2, 0.3}, {0.5, 0.5}}, {{-0.4, 0.1, 0.0}, {1.2, 0.1}}}, perspective,
       Shape::Similarity},
      {"three pins at a right triangle", {0, -1, 0},
       {{{0, 0, 0}, {0, 0}}, {{0.5, 0, 0.1}, {1, 0}}, {{-0.2, 0, 0.8}, {0, 1}}}, std::nullopt,
       Shape::Affine},
      {"three pins on an oblique face", oblique,
       {{{0.1, 0.2, 0.3}, {0.2, 0.1}}, {{0.7, 0.0, 0.0}, {1.3, 0.0}}, {{0, 0.5, 0.9}, {0.4, 1.1}}},
       std::nullopt, Shape::Affine},
      {"four pins: unit square onto a trapezoid", {0, 0, 1},
       {{{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{1.5, 1, 0}, {1, 1}}, {{0.5, 1, 0}, {0, 1}}},
       std::nullopt, Shape::Projective},
      {"four pins of a perspective placement", oblique,
       PinsOf(perspective, oblique, {0.2, 0.1, -0.3}, {{0, 0}, {1, 0.1}, {0.9, 1.2}, {-0.1, 0.8}}),
       std::nullopt, Shape::Projective},
      {"four pins of an affine placement", {1, 0, 0},
       PinsOf(texture_test::AffinePlacement(), {1, 0, 0}, {2, 0, 0},
              {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}),
       std::nullopt, Shape::Projective},
  };
}

TEST(TexturePlacementFromPins, PinsLandOnTheirTexturePositions) {
  for (const PinCase& c : SolvableCases()) {
    SCOPED_TRACE(c.name);
    const auto m = model::TexturePlacementFromPins(c.pins, c.normal, c.current);
    ASSERT_TRUE(m.has_value()) << m.error().message;
    // Holding the pins is necessary but not enough: with one to three pins many projective maps
    // would do so. The switch below therefore also checks which map was chosen.
    ExpectPinsHold(c.pins, c.normal, *m);
    const auto& v = m->m;
    switch (c.shape) {
      case Shape::Translation: {
        // The texture keeps its turn, scale, shear and perspective: every texture position
        // moves by one and the same displacement in the plane.
        const Point3<double> origin = c.pins[0].point;
        // Where a texture position lies under the new placement minus where it lay under the
        // current one. Both points are taken on the plane through the pin, so the difference has
        // no part along the normal. Points are compared instead of matrix entries because, under
        // perspective, a shift in the plane changes more entries than the two offsets v[6] and
        // v[7].
        const auto shift = [&](const Point2<double>& uv) {
          return *model::PointAtTextureCoordinates(uv, origin, c.normal, *m) -
                 *model::PointAtTextureCoordinates(uv, origin, c.normal, c.current);
        };
        const Vector3<double> d = shift({0, 0});
        // Three positions away from the origin would expose a change of turn, scale or
        // perspective, which a single position could not tell from a shift.
        for (const Point2<double> uv : {Point2<double>{0.7, 0}, {0, -0.9}, {1.1, 0.6}}) {
          EXPECT_TRUE(Near3(shift(uv), d, 1e-12));
        }
        break;
      }
      case Shape::Similarity:
        // A turn and a uniform scale, never a mirror image.
        EXPECT_NEAR(v[0], v[4], 1e-12);
        // Together with v[0] equal to v[4], this sign pattern is what rules out a mirror image.
        // The quarter turn at scale 2 has v[1] = 2 and v[3] = -2, whereas a mirrored map would
        // give the two entries equal signs.
        EXPECT_NEAR(v[1], -v[3], 1e-12);
        // The last column is compared exactly. It must be 0, 0, 1 and not carry rounding residue,
        // which would be a slight perspective.
        EXPECT_EQ(v[2], 0.0);
        EXPECT_EQ(v[5], 0.0);
        EXPECT_EQ(v[8], 1.0);
        // With the two equalities above, this determinant is the square of the scale, so it also
        // excludes a collapsed texture. For the quarter turn at scale 2 it is 0 * 0 - 2 * (-2) =
        // 4.
        EXPECT_GT(v[0] * v[4] - v[1] * v[3], 0.0);
        break;
      case Shape::Affine:
        EXPECT_EQ(v[2], 0.0);
        EXPECT_EQ(v[5], 0.0);
        EXPECT_EQ(v[8], 1.0);
        break;
      case Shape::Projective:
        // Multiplying all nine entries of a projective matrix by one factor leaves the mapping
        // unchanged. Fixing v[8] at 1 picks one representative, which lets KnownPlacements compare
        // matrices entry by entry.
        EXPECT_EQ(v[8], 1.0);
        break;
    }
  }
}

TEST(TexturePlacementFromPins, KnownPlacements) {
  // The pin puts texture origin at 1 m and 2 m in the plane. With no current placement only the
  // offsets change, and they are stored in inches: about 39.37 and 78.74.
  const auto one = model::TexturePlacementFromPins(std::vector<TexturePin>{{{1, 2, 0}, {0, 0}}},
                                                   {0, 0, 1}, std::nullopt);
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(NearMatrix(*one, UvTransform{{1, 0, 0, 0, 1, 0, 1 / kInch, 2 / kInch, 1}}, 1e-14));

  // Texture position 0.0254 m is 1 inch along u, and its point is 2 inches along y. The row vector
  // (1, 0, 1) times the expected matrix gives (0, 2, 1), so u runs along y at scale 2, and v runs
  // along negative x.
  const auto two = model::TexturePlacementFromPins(
      std::vector<TexturePin>{{{0, 0, 0}, {0, 0}}, {{0, 0.0508, 0}, {0.0254, 0}}}, {0, 0, 1},
      texture_test::PerspectivePlacement());  // two pins ignore the current placement
  ASSERT_TRUE(two.has_value());
  EXPECT_TRUE(NearMatrix(*two, UvTransform{{0, 2, 0, -2, 0, 0, 0, 0, 1}}, 1e-14));

  // Four pins generated by a perspective placement recover it.
  const Vector3<double> normal{0.4, -1.0, 0.7};
  const UvTransform perspective = texture_test::PerspectivePlacement();
  // No current placement is passed, so the perspective can come only from the pins. The tolerance
  // is wider than for one or two pins, as the entries come out of a larger solve.
  const auto four = model::TexturePlacementFromPins(
      PinsOf(perspective, normal, {0, 0, 0}, {{0, 0}, {1, 0.1}, {0.9, 1.2}, {-0.1, 0.8}}), normal,
      std::nullopt);
  ASSERT_TRUE(four.has_value());
  EXPECT_TRUE(NearMatrix(*four, perspective, 1e-9));
}

TEST(TexturePlacementFromPins, PointsOffThePlaneAreProjectedAlongTheNormal) {
  const Vector3<double> normal{0.4, -1.0, 0.7};
  const std::vector<TexturePin> onPlane = {
      {{0.1, 0.2, 0.3}, {0.2, 0.1}}, {{0.7, 0, 0}, {1.3, 0}}, {{0, 0.5, 0.9}, {0.4, 1.1}}};
  std::vector<TexturePin> lifted = onPlane;
  // The points move by -0.3, 0.2 and 0.7 times the normal. The amounts differ on purpose: a common
  // offset would merely shift the whole plane and would not show that each point is projected
  // separately.
  for (std::size_t i = 0; i < lifted.size(); ++i) lifted[i].point += normal * (0.5 * i - 0.3);
  const auto a = model::TexturePlacementFromPins(onPlane, normal, std::nullopt);
  const auto b = model::TexturePlacementFromPins(lifted, normal, std::nullopt);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_TRUE(NearMatrix(*a, *b, 1e-12));
}

// A rejected input and the exact message it must produce. The test supplies the normal (0, 0, 1)
// and the error code kTransform for the whole table.
struct RefusalCase {
  const char* name;
  std::vector<TexturePin> pins;
  std::optional<UvTransform> current;
  const char* message;
};

TEST(TexturePlacementFromPins, RefusalsNameTheirReason) {
  // These four pins agree with one another: each texture position is half its point, which is a
  // texture at scale 2. A refusal below therefore comes from the number of pins or from the pin
  // that was changed, not from the basic set.
  const TexturePin a{{0, 0, 0}, {0, 0}};
  const TexturePin b{{1, 0, 0}, {0.5, 0}};
  const TexturePin c{{0, 1, 0}, {0, 0.5}};
  const TexturePin d{{1, 1, 0}, {0.5, 0.5}};
  // w = u / inch + 1 under this placement: the texture position u = -1 inch lies at infinity.
  const UvTransform vanishing{{1, 0, 1, 0, 1, 0, 0, 0, 1}};
  // Pins made by a placement whose vanishing line u = 2/3 inch separates them.
  const UvTransform folding{{1, 0, -1.5, 0, 1, 0, 0, 0, 1}};
  // Takes positions in inches and places them with the folding matrix, whose w is 1 - 1.5 * u.
  // That gives w = 1 at u = 0, -0.5 at u = 1 and -2 at u = 2. Pins with opposite signs of w lie on
  // different sides of the vanishing line. A position with u = 2/3 must not be passed, because it
  // has no point to dereference.
  const auto foldedPins = [&](std::initializer_list<Point2<double>> inches) {
    std::vector<Point2<double>> uvs;
    for (const Point2<double>& t : inches) uvs.push_back({t.x * kInch, t.y * kInch});
    std::vector<TexturePin> pins;
    for (const Point2<double>& uv : uvs) {
      pins.push_back({*model::PointAtTextureCoordinates(uv, {0, 0, 0}, {0, 0, 1}, folding), uv});
    }
    return pins;
  };

  // Several cases also fix which check comes first or what it looks at. Five pins repeat pin a,
  // yet the count is reported. A NaN height is refused although it lies in the direction that
  // projection drops. Points 3 m apart along the normal project to one point and count as equal.
  // The collinear cases test points and texture positions separately, since either one alone makes
  // the system unsolvable. The folded cases place the change of sign of w after the first, second
  // and third pin.
  const RefusalCase kCases[] = {
      {"no pins", {}, std::nullopt, "texture placement takes one to four pins"},
      {"five pins", {a, b, c, d, a}, std::nullopt, "texture placement takes one to four pins"},
      {"NaN in a uv", {a, {{1, 0, 0}, {kNaN, 0}}}, std::nullopt, "texture pins must be finite"},
      {"infinite point", {a, b, {{kInf, 1, 0}, {0, 1}}}, std::nullopt,
       "texture pins must be finite"},
      {"NaN height above the plane", {{{0, 0, kNaN}, {0, 0}}}, std::nullopt,
       "texture pins must be finite"},
      {"one pin at the vanishing line", {{{0, 0, 0}, {-kInch, 0}}}, vanishing, kNotDistinct},
      {"two pins with one uv", {a, {{1, 0, 0}, {0, 0}}}, std::nullopt, kNotDistinct},
      {"two pins at one point", {a, {{0, 0, 0}, {0.5, 0}}}, std::nullopt, kNotDistinct},
      {"two pins 5e-10 inch apart in uv", {a, {{1, 0, 0}, {5e-10 * kInch, 0}}}, std::nullopt,
       kNotDistinct},
      {"two points apart only along the normal", {a, {{0, 0, 3}, {0.5, 0}}}, std::nullopt,
       kNotDistinct},
      {"three pins on a line", {a, b, {{2, 0, 0}, {1, 0}}}, std::nullopt, kNotDistinct},
      {"three uvs on a line, points not", {a, b, {{0, 1, 0}, {1, 0}}}, std::nullopt, kNotDistinct},
      {"three points on a line, uvs not", {a, b, {{2, 0, 0}, {0, 0.5}}}, std::nullopt,
       kNotDistinct},
      {"three pins, one repeated", {a, b, a}, std::nullopt, kNotDistinct},
      {"four pins with three on a line", {a, b, {{2, 0, 0}, {1, 0}}, c}, std::nullopt,
       kNotDistinct},
      {"four pins, one repeated", {a, b, c, b}, std::nullopt, kNotDistinct},
      {"four pins folded between pins 0 and 1", foldedPins({{0, 0}, {1, 0}, {1, 1}, {2, 0.5}}),
       std::nullopt, "texture pins fold the texture over itself"},
      {"four pins folded between pins 1 and 2", foldedPins({{0, 0}, {0, 1}, {1, 1}, {1, 0}}),
       std::nullopt, "texture pins fold the texture over itself"},
      {"four pins folded between pins 2 and 3", foldedPins({{2, 0.5}, {1, 1}, {1, 0}, {0, 0}}),
       std::nullopt, "texture pins fold the texture over itself"},
  };
  for (const RefusalCase& rc : kCases) {
    SCOPED_TRACE(rc.name);
    const auto m = model::TexturePlacementFromPins(rc.pins, {0, 0, 1}, rc.current);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), model::ModelError(model::ModelError::kTransform, rc.message));
  }
}

// The starting placements for the edit tests. The empty one must behave like UvTransform{}, and
// the perspective one catches edits that hold only for affine matrices.
const std::optional<UvTransform> kCurrents[] = {std::nullopt, texture_test::AffinePlacement(),
                                                texture_test::PerspectivePlacement()};

TEST(DragTexturePlacement, TheWholeTextureFollowsTheDrag) {
  const Vector3<double> kNormals[] = {{0, 0, 1}, {0.4, -1.0, 0.7}};
  for (const Vector3<double>& normal : kNormals) {
    const model::TextureFrame f = model::TextureFrameAt(normal);
    // Built from the frame's axes alone, so the point lies in the plane through the origin, and
    // the drag below stays inside that plane.
    const Point3<double> from = cgmath::AsPoint(f.x_axis * 0.2 + f.y_axis * 0.1);
    const Vector3<double> drag = f.x_axis * 0.35 - f.y_axis * 0.6;
    for (const auto& current : kCurrents) {
      const UvTransform m = model::DragTexturePlacement(current, normal, from, from + drag);
      // Checking only the grabbed point would also accept an edit that turns or scales the texture
      // about it. The other two points lie in different directions from it and must move by the
      // same drag.
      for (const Point3<double>& x : {from, from + f.x_axis * 0.5, from - f.y_axis * 1.5}) {
        EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(x + drag, normal, m),
                          model::TextureCoordinatesRaw(x, normal, current), 1e-12));
      }
    }
  }
}

TEST(TurnTexturePlacement, TurnsAndScalesAboutThePivot) {
  const Vector3<double> normal{0.4, -1.0, 0.7};
  const model::TextureFrame f = model::TextureFrameAt(normal);
  const Point3<double> pivot = cgmath::AsPoint(f.x_axis * 0.3 - f.y_axis * 0.2);
  // Both vectors are measured from the pivot. Their lengths are about 0.51 and 0.92, so the
  // expected edit scales by about 1.81 and turns by about 91 degrees.
  const Vector3<double> toFrom = f.x_axis * 0.5 + f.y_axis * 0.1;
  const Vector3<double> toTo = f.x_axis * -0.2 + f.y_axis * 0.9;  // turned and longer
  for (const auto& current : kCurrents) {
    const auto m = model::TurnTexturePlacement(current, normal, pivot, pivot + toFrom, pivot + toTo);
    ASSERT_TRUE(m.has_value());
    // Points along the pivot's ray to `from` move to the same multiples along the ray to `to`.
    for (double k : {0.0, 0.5, 1.0, 2.0}) {
      // With k = 0 this checks that the pivot keeps its texture position, with k = 1 that from
      // lands on to, and with the other values that the scale is uniform along the ray.
      EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(pivot + toTo * k, normal, *m),
                        model::TextureCoordinatesRaw(pivot + toFrom * k, normal, current), 1e-12));
    }
    // No mirror: a point to the left of the ray to `from` maps to the left of the ray to `to`.
    const Vector3<double> n = normal / cgmath::Length(normal);
    // A cross product with the unit normal turns a vector in the plane by a quarter turn and keeps
    // its length. The two left vectors thus have the same ratio as toFrom and toTo. Points on the
    // ray alone could not reveal a mirror image, since mirroring across the ray leaves them in
    // place.
    const Vector3<double> leftFrom = cgmath::Cross(n, toFrom);
    const Vector3<double> leftTo = cgmath::Cross(n, toTo);
    EXPECT_TRUE(Near2(model::TextureCoordinatesRaw(pivot + leftTo, normal, *m),
                      model::TextureCoordinatesRaw(pivot + leftFrom, normal, current), 1e-12));

    const auto same = model::TurnTexturePlacement(current, normal, pivot, pivot + toFrom,
                                                  pivot + toFrom);
    ASSERT_TRUE(same.has_value());
    // The comparison is exact: a turn that goes nowhere must not add rounding to the placement,
    // and a missing placement comes back as UvTransform{}.
    EXPECT_EQ(*same, current.value_or(UvTransform{}));
  }
}

TEST(TurnTexturePlacement, RefusesPointsAtThePivot) {
  const Point3<double> pivot{0.1, 0.2, 0};
  const Point3<double> away{0.5, 0.2, 0};
  const Point3<double> nearPivot{0.1 + 0.5e-9 * kInch, 0.2, 0};
  // A from at the pivot gives no direction or length to measure against, and a to at the pivot
  // would shrink the texture to nothing. The third pair shows that half of 1e-9 inch still counts
  // as being at the pivot.
  const std::array<std::pair<Point3<double>, Point3<double>>, 3> kCases{
      {{pivot, away}, {away, pivot}, {away, nearPivot}}};
  for (const auto& [from, to] : kCases) {
    const auto m = model::TurnTexturePlacement(std::nullopt, {0, 0, 1}, pivot, from, to);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), model::ModelError(model::ModelError::kTransform, kNotDistinct));
  }
}

// The edit's arguments beside an independent formula for their effect. The map is a plain function
// pointer, so the lambdas in the table must not capture anything.
struct ReorientCase {
  const char* name;
  std::uint32_t quarterTurns;
  bool mirrorU;
  bool mirrorV;
  // Where texture position t (inches, relative to the centre) goes before the placement.
  Point2<double> (*map)(Point2<double>);
};

TEST(ReorientTexturePlacement, TurnsAndMirrorsAboutTheCentre) {
  // Turn counts beyond three wrap around, so five equals one. The last case fixes the order of
  // mirror and turn: (5, 2) is mirrored to (-5, 2) and then turned to (-2, -5). Turning first
  // would give (2, 5).
  const ReorientCase kCases[] = {
      {"mirror u", 0, true, false, [](Point2<double> t) { return Point2<double>{-t.x, t.y}; }},
      {"mirror v", 0, false, true, [](Point2<double> t) { return Point2<double>{t.x, -t.y}; }},
      {"one quarter turn", 1, false, false,
       [](Point2<double> t) { return Point2<double>{-t.y, t.x}; }},
      {"two quarter turns", 2, false, false,
       [](Point2<double> t) { return Point2<double>{-t.x, -t.y}; }},
      {"three quarter turns", 3, false, false,
       [](Point2<double> t) { return Point2<double>{t.y, -t.x}; }},
      {"four quarter turns", 4, false, false, [](Point2<double> t) { return t; }},
      {"five quarter turns", 5, false, false,
       [](Point2<double> t) { return Point2<double>{-t.y, t.x}; }},
      {"mirror u, then a quarter turn", 1, true, false,
       [](Point2<double> t) { return Point2<double>{-t.y, -t.x}; }},
  };
  const Point2<double> centre{0.3, -0.1};  // metres
  // The same centre in inches, about (11.81, -3.94), because the maps work on inch offsets while
  // the function under test takes the centre in metres.
  const Point2<double> c{centre.x / kInch, centre.y / kInch};
  const Vector3<double> normal{0.4, -1.0, 0.7};
  for (const ReorientCase& rc : kCases) {
    SCOPED_TRACE(rc.name);
    for (const auto& current : kCurrents) {
      const UvTransform m = model::ReorientTexturePlacement(current, centre, rc.quarterTurns,
                                                            rc.mirrorU, rc.mirrorV);
      // The zero offset checks that the centre stays put. The other two have unequal components,
      // so a swapped axis or a wrong sign gives a different point.
      for (const Point2<double> t : {Point2<double>{0, 0}, {5, 2}, {-3, 7.5}}) {
        const Point2<double> moved = rc.map(t);
        const auto got = model::PointAtTextureCoordinates(
            {(c.x + t.x) * kInch, (c.y + t.y) * kInch}, {0, 0, 0}, normal, m);
        // The expected point comes from the old placement at the moved position. The new placement
        // must therefore act as the map around the centre followed by the old placement, and not
        // the other way round.
        const auto want = model::PointAtTextureCoordinates(
            {(c.x + moved.x) * kInch, (c.y + moved.y) * kInch}, {0, 0, 0}, normal, current);
        ASSERT_TRUE(got && want);
        EXPECT_TRUE(Near3(*got, *want, 1e-12));
      }
    }
  }
}

TEST(ReorientTexturePlacement, FullTurnsAndDoubleMirrorsChangeNothing) {
  for (const auto& current : kCurrents) {
    const UvTransform e = current.value_or(UvTransform{});
    // Four quarter turns must return the placement bit for bit, while the double mirror below is
    // allowed rounding from moving to the centre and back twice.
    EXPECT_EQ(model::ReorientTexturePlacement(current, {0.3, -0.1}, 4, false, false), e);
    const UvTransform once = model::ReorientTexturePlacement(current, {0.3, -0.1}, 0, true, false);
    // Makes sure that the first mirror did change the placement; otherwise an edit that did
    // nothing would pass the next check.
    EXPECT_FALSE(NearMatrix(once, e, 1e-6));
    EXPECT_TRUE(NearMatrix(model::ReorientTexturePlacement(once, {0.3, -0.1}, 0, true, false), e,
                           1e-12));
  }
}

TEST(SolveLinearSystem, SolvesWithPivotingAndRefusesSingularSystems) {
  // A zero first pivot forces a row swap; the solution is (1, -2, 3).
  std::vector<double> a = {0, 2, 1, -1,  //
                           1, 1, 1, 2,   //
                           2, 0, -1, -1};
  // The vector holds the rows one after another, each with n coefficients followed by its
  // right-hand side, so n = 3 needs 12 values. The first row here reads 2y + z = -1, and the
  // solution gives -4 + 3.
  const auto x = model::detail::SolveLinearSystem(a, 3);
  ASSERT_TRUE(x.has_value());
  EXPECT_NEAR((*x)[0], 1, 1e-15);
  EXPECT_NEAR((*x)[1], -2, 1e-15);
  EXPECT_NEAR((*x)[2], 3, 1e-15);

  // The second row is twice the first, right-hand side included. The system has many solutions
  // rather than none, and it must be refused all the same.
  std::vector<double> singular = {1, 2, 3, 1,  //
                                  2, 4, 6, 2,  //
                                  0, 1, 1, 0};
  EXPECT_FALSE(model::detail::SolveLinearSystem(singular, 3).has_value());

  // A pivot below 1e-12 counts as zero, one just above it does not.
  std::vector<double> tiny = {1e-13, 0, 1, 0, 1, 1};
  EXPECT_FALSE(model::detail::SolveLinearSystem(tiny, 2).has_value());
  // The zero below the first pivot means that no row swap can bring up a larger one, so the limit
  // itself decides.
  std::vector<double> small = {2e-12, 0, 1, 0, 1, 1};
  const auto s = model::detail::SolveLinearSystem(small, 2);
  ASSERT_TRUE(s.has_value());
  // The solution is about 5e11, where an absolute tolerance of 1e-12 would be meaningless.
  // Multiplying by the pivot brings the check back to a value near 1.
  EXPECT_NEAR((*s)[0] * 2e-12, 1.0, 1e-12);
}

}  // namespace
