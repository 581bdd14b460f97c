// Matrix and plane helpers shared by the texture frame, carrying and pin code.
#pragma once

#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/TextureFrame.h"
#include "model/UvTransform.h"

namespace model::detail {

/// A placement whose |determinant| is below this cannot be inverted.
inline constexpr double kUvDeterminantTolerance = 1e-15;
/// A projective weight, pivot or m8 whose magnitude is below this counts as zero.
inline constexpr double kUvWeightTolerance = 1e-12;
/// Translation entries (inches) of two placements agree within this.
inline constexpr double kUvTranslationTolerance = 4e-5;

/// `normal` scaled to unit length without overflow or underflow; (0, 0, 1) when it is zero
/// or not finite.
[[nodiscard]] cgmath::Vector3<double> TextureNormal(const cgmath::Vector3<double>& normal);

/// Position of `point` along the frame axes, in inches.
[[nodiscard]] cgmath::Vector2<double> PlaneInches(const cgmath::Point3<double>& point,
                                                  const TextureFrame& frame);

[[nodiscard]] double Determinant(const UvTransform& m);
[[nodiscard]] bool IsFinite(const UvTransform& m);
/// The adjugate: the inverse times the determinant.
[[nodiscard]] UvTransform Adjugate(const UvTransform& m);
/// a b: first a, then b (row vectors).
[[nodiscard]] UvTransform Multiply(const UvTransform& a, const UvTransform& b);
/// The plane translation with third row (dx, dy, 1).
[[nodiscard]] UvTransform PlaneTranslation(double dx, double dy);

/// The row vector (x, y, w) = (u, v, 1) M.
struct HomogeneousPoint {
  double x;
  double y;
  double w;
};
[[nodiscard]] HomogeneousPoint Apply(const cgmath::Vector2<double>& uv, const UvTransform& m);

/// E F with E the identity when absent; empty unless every entry is finite and
/// |det| >= 1e-15.
[[nodiscard]] std::optional<UvTransform> ComposeUvTransform(
    const std::optional<UvTransform>& placement, const UvTransform& planeMatrix);

/// The matrix taking plane inches of a source frame to plane inches of `target`, where
/// the source frame's origin and unit axes land at `origin`, `xImage` and `yImage` in the
/// target's coordinates.
[[nodiscard]] UvTransform PlaneChangeMatrix(const TextureFrame& target,
                                            const cgmath::Point3<double>& origin,
                                            const cgmath::Vector3<double>& xImage,
                                            const cgmath::Vector3<double>& yImage);

/// m_i / m8 and e_i / e8 agree for every entry within max(|e_i / e8|, 1) times
/// kDistanceTolerance, or times kUvTranslationTolerance for the translation entries. Both m8 and e8 must be at least 1e-12 in size.
[[nodiscard]] bool EqualUpToScale(const UvTransform& m, const UvTransform& e);

}  // namespace model::detail
