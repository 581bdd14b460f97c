// Texture placement by pins and the pin-drag edits of the placement.
#include "model/TexturePlacement.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "cgmath/Tolerance.h"
#include "model/TextureFrame.h"
#include "model/src/geometry/LinearSystem.h"
#include "model/src/texture/TextureMath.h"

namespace model {
namespace {

using Vec2 = cgmath::Vector2<double>;

// Fits a placement matrix to one to four pins and edits existing placements by dragging, turning,
// quarter turns and mirroring. TexturePlacementFromPins converts both sides of each pin to inches,
// chooses a solver by the number of pins and tests that solver's matrix before returning it. Drags
// and turns happen on the plane, so their matrix is multiplied after the current placement;
// ReorientTexturePlacement changes the texture itself, so its matrix goes before. Swapping either
// order would give a different edit once the placement turns or scales.
constexpr double kPinSeparation = cgmath::kDistanceTolerance;  // inches
constexpr const char* kNotDistinct = "texture pins must be distinct and not collinear";

std::unexpected<ModelError> PinError(const char* message) {
  return std::unexpected(ModelError(ModelError::kTransform, message));
}

// The turn and uniform scale by the complex number z, then the move that keeps `fixed`
// (texture side) landing on `image` (plane side).
UvTransform Similarity(const Vec2& z, const Vec2& fixed, const Vec2& image) {
  // The move is what remains after turning and scaling `fixed`. For z = (0, 1), fixed (1, 0) and
  // image (5, 5), the turned point is (0, 1), so the move is (5, 4) and the pin lands on (5, 5).
  return {{z.x, z.y, 0.0, -z.y, z.x, 0.0, image.x - (z.x * fixed.x - z.y * fixed.y),
           image.y - (z.x * fixed.y + z.y * fixed.x), 1.0}};
}

// Complex division a / b; b must be nonzero.
Vec2 Divide(const Vec2& a, const Vec2& b) {
  const double d = b.x * b.x + b.y * b.y;
  // The quotient holds the turn and scale that take b to a: a = (0, 2) over b = (1, 0) gives (0,
  // 2), a quarter turn at double size.
  return {(a.x * b.x + a.y * b.y) / d, (a.y * b.x - a.x * b.y) / d};
}

[[nodiscard]] std::expected<UvTransform, ModelError> OnePin(const Vec2& p, const Vec2& t,
                                              const std::optional<UvTransform>& current) {
  const UvTransform e = current.value_or(UvTransform{});
  const detail::HomogeneousPoint h = detail::Apply(t, e);
  if (!(std::abs(h.w) >= detail::kUvWeightTolerance)) return PinError(kNotDistinct);
  // Moving after the current placement keeps its turn, scale and perspective, and only brings the
  // pin's present landing point onto p.
  return detail::Multiply(e, detail::PlaneTranslation(p.x - h.x / h.w, p.y - h.y / h.w));
}

[[nodiscard]] std::expected<UvTransform, ModelError> TwoPins(std::span<const Vec2> p, std::span<const Vec2> t) {
  const Vec2 dt = t[1] - t[0];
  const Vec2 dp = p[1] - p[0];
  // Texture pins that coincide would divide by zero, and plane pins that coincide would shrink the
  // texture to a point.
  if (cgmath::Length(dt) < kPinSeparation || cgmath::Length(dp) < kPinSeparation) {
    return PinError(kNotDistinct);
  }
  return Similarity(Divide(dp, dt), t[0], p[0]);
}

[[nodiscard]] std::expected<UvTransform, ModelError> ThreePins(std::span<const Vec2> p,
                                                 std::span<const Vec2> t) {
  // Unknowns m0, m1, m3, m4, m6, m7.
  std::array<double, 6 * 7> a{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Each pin fills two rows of seven: u m0 + v m3 + m6 = p.x and u m1 + v m4 + m7 = p.y, with
    // the right-hand side in the last column.
    double* x = &a[(2 * i) * 7];
    double* y = &a[(2 * i + 1) * 7];
    x[0] = t[i].x;
    x[2] = t[i].y;
    x[4] = 1.0;
    x[6] = p[i].x;
    y[1] = t[i].x;
    y[3] = t[i].y;
    y[5] = 1.0;
    y[6] = p[i].y;
  }
  const auto s = detail::SolveLinearSystem(a, 6);
  if (!s) return PinError(kNotDistinct);
  const auto& v = *s;
  // The solution follows the order of the unknowns, not of the matrix, so its values are put back
  // into place here. The third column is fixed because three pins allow no perspective.
  return UvTransform{{v[0], v[1], 0.0, v[2], v[3], 0.0, v[4], v[5], 1.0}};
}

[[nodiscard]] std::expected<UvTransform, ModelError> FourPins(std::span<const Vec2> p, std::span<const Vec2> t) {
  // Unknowns m0, m1, m3, m4, m6, m7, m2, m5; each pin gives x - p.x w = 0 and y - p.y w = 0.
  std::array<double, 8 * 9> a{};
  for (std::size_t i = 0; i < 4; ++i) {
    double* x = &a[(2 * i) * 9];
    double* y = &a[(2 * i + 1) * 9];
    x[0] = t[i].x;
    x[2] = t[i].y;
    x[4] = 1.0;
    // Entry 8 is fixed at 1, so u m0 + v m3 + m6 = p.x (u m2 + v m5 + 1). Moving the unknown part
    // to the left gives these negative products and leaves p.x on the right.
    x[6] = -p[i].x * t[i].x;
    x[7] = -p[i].x * t[i].y;
    x[8] = p[i].x;
    y[1] = t[i].x;
    y[3] = t[i].y;
    y[5] = 1.0;
    y[6] = -p[i].y * t[i].x;
    y[7] = -p[i].y * t[i].y;
    y[8] = p[i].y;
  }
  const auto s = detail::SolveLinearSystem(a, 8);
  if (!s) return PinError(kNotDistinct);
  const auto& v = *s;
  std::array<double, 4> w{};
  // This is the weight Apply would give at each texture pin. Three neighbouring pairs are enough
  // to compare, because nonzero weights that agree in sign along the chain also agree between the
  // last pin and the first.
  for (std::size_t i = 0; i < 4; ++i) w[i] = v[6] * t[i].x + v[7] * t[i].y + 1.0;
  // A sign change of w between neighbouring pins puts the vanishing line between them.
  if (w[0] * w[1] < 0.0 || w[1] * w[2] < 0.0 || w[2] * w[3] < 0.0) {
    return PinError("texture pins fold the texture over itself");
  }
  return UvTransform{{v[0], v[1], v[6], v[2], v[3], v[7], v[4], v[5], 1.0}};
}

}  // namespace

[[nodiscard]] std::expected<UvTransform, ModelError> TexturePlacementFromPins(
    std::span<const TexturePin> pins, const cgmath::Vector3<double>& normal,
    const std::optional<UvTransform>& current) {
  if (pins.empty() || pins.size() > 4) {
    return PinError("texture placement takes one to four pins");
  }
  const TextureFrame frame = TextureFrameAt(normal);
  std::array<Vec2, 4> p{};
  std::array<Vec2, 4> t{};
  for (std::size_t i = 0; i < pins.size(); ++i) {
    p[i] = detail::PlaneInches(pins[i].point, frame);
    t[i] = {pins[i].uv.x / kMetresPerInch, pins[i].uv.y / kMetresPerInch};
    // Tested after the conversion, so a value that isn't finite in either the point or the uv is
    // stopped before it reaches a solver.
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(t[i].x) ||
        !std::isfinite(t[i].y)) {
      return PinError("texture pins must be finite");
    }
  }

  const std::span<const Vec2> ps(p.data(), pins.size());
  const std::span<const Vec2> ts(t.data(), pins.size());
  const std::expected<UvTransform, ModelError> m = [&]() {
    switch (pins.size()) {
      // Only a single pin builds on the current placement; two or more determine the matrix by
      // themselves and replace it.
      case 1: return OnePin(p[0], t[0], current);
      case 2: return TwoPins(ps, ts);
      case 3: return ThreePins(ps, ts);
      default: return FourPins(ps, ts);
    }
  }();
  if (!m) return m;
  // Plane pins on one line can still give the three-pin solver an answer, but it flattens the
  // texture, and the determinant test refuses it here.
  if (!detail::IsFinite(*m) ||
      !(std::abs(detail::Determinant(*m)) >= detail::kUvDeterminantTolerance)) {
    return PinError(kNotDistinct);
  }
  return m;
}

UvTransform DragTexturePlacement(const std::optional<UvTransform>& current,
                                 const cgmath::Vector3<double>& normal,
                                 const cgmath::Point3<double>& from,
                                 const cgmath::Point3<double>& to) {
  const TextureFrame frame = TextureFrameAt(normal);
  const Vec2 d = detail::PlaneInches(to, frame) - detail::PlaneInches(from, frame);
  // The drag is a difference of two plane positions, so the pin's distance from the origin cancels
  // out.
  return detail::Multiply(current.value_or(UvTransform{}), detail::PlaneTranslation(d.x, d.y));
}

[[nodiscard]] std::expected<UvTransform, ModelError> TurnTexturePlacement(
    const std::optional<UvTransform>& current, const cgmath::Vector3<double>& normal,
    const cgmath::Point3<double>& pivot, const cgmath::Point3<double>& from,
    const cgmath::Point3<double>& to) {
  const TextureFrame frame = TextureFrameAt(normal);
  const Vec2 a = detail::PlaneInches(pivot, frame);
  const Vec2 b = detail::PlaneInches(from, frame) - a;
  const Vec2 c = detail::PlaneInches(to, frame) - a;
  // Both arms are measured from the pivot. A zero starting arm has no direction to divide by, and
  // a zero final arm would scale the texture to nothing.
  if (cgmath::Length(b) < kPinSeparation || cgmath::Length(c) < kPinSeparation) {
    return PinError(kNotDistinct);
  }
  // The pivot serves as both fixed point and image, so it stays put. Arms of (2, 0) and then (3,
  // 0) give z = (1.5, 0), which enlarges by half without turning.
  return detail::Multiply(current.value_or(UvTransform{}), Similarity(Divide(c, b), a, a));
}

UvTransform ReorientTexturePlacement(const std::optional<UvTransform>& current,
                                     const cgmath::Point2<double>& centre,
                                     std::uint32_t quarterTurns, bool mirrorU, bool mirrorV) {
  // Tabulated values keep quarter turns exact, with none of the rounding that sine and cosine of a
  // multiple of pi / 2 would bring.
  constexpr std::array<double, 4> kCos{1.0, 0.0, -1.0, 0.0};
  constexpr std::array<double, 4> kSin{0.0, 1.0, 0.0, -1.0};
  const Vec2 c{centre.x / kMetresPerInch, centre.y / kMetresPerInch};
  // Full turns drop out, so 5 quarter turns act as 1.
  const std::uint32_t q = quarterTurns % 4;
  const double su = mirrorU ? -1.0 : 1.0;
  const double sv = mirrorV ? -1.0 : 1.0;
  // The mirror signs multiply whole rows, which makes mirroring happen before the turn. One
  // quarter turn takes (1, 0) to (0, 1), or to (0, -1) with mirrorU.
  const UvTransform r{{su * kCos[q], su * kSin[q], 0.0, -sv * kSin[q], sv * kCos[q], 0.0,
                       0.0, 0.0, 1.0}};
  // Moving the centre to the origin, turning there and moving back leaves the centre in place.
  const UvTransform k = detail::Multiply(
      detail::Multiply(detail::PlaneTranslation(-c.x, -c.y), r), detail::PlaneTranslation(c.x, c.y));
  return detail::Multiply(k, current.value_or(UvTransform{}));
}

}  // namespace model
