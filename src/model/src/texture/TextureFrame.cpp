// The default texture frame and the conversions between points and texture coordinates.
#include "model/TextureFrame.h"

#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/src/texture/TextureMath.h"

namespace model {

using detail::kUvDeterminantTolerance;
using detail::kUvWeightTolerance;

// Derives default texture axes from a plane's normal and converts between points and texture
// coordinates in both directions. TextureFrameAt picks a horizontal x axis, or (1, 0, 0) when the
// normal is almost vertical, and completes it with a cross product: normal (0, -1, 0) gives x (1,
// 0, 0) and y (0, 0, 1). The conversions all rest on these axes, so changing them moves existing
// textures. A placement takes texture inches to plane inches, so PointAtTextureCoordinates applies
// it directly while the functions that start from a point use its inverse.
TextureFrame TextureFrameAt(const cgmath::Vector3<double>& normal) {
  const cgmath::Vector3<double> n = detail::TextureNormal(normal);
  TextureFrame frame;
  const double h = std::hypot(n.x, n.y);
  frame.x_axis = h > cgmath::kDistanceTolerance ? cgmath::Vector3<double>{-n.y / h, n.x / h, 0.0}
                          : cgmath::Vector3<double>{1.0, 0.0, 0.0};
  frame.y_axis = cgmath::Cross(n, frame.x_axis);
  return frame;
}

cgmath::Point2<double> TextureCoordinatesRaw(const cgmath::Point3<double>& point,
                                             const cgmath::Vector3<double>& normal,
                                             const std::optional<UvTransform>& placement) {
  const TextureFrame frame = TextureFrameAt(normal);
  const cgmath::Point2<double> q{cgmath::Dot(frame.x_axis, point.AsVector()),
                                 cgmath::Dot(frame.y_axis, point.AsVector())};
  if (!placement) return q;
  const double det = detail::Determinant(*placement);
  // A placement that can't be inverted is ignored, and the point keeps its plain frame
  // coordinates.
  if (!std::isfinite(det) || std::abs(det) < kUvDeterminantTolerance) return q;
  UvTransform inverse = detail::Adjugate(*placement);
  // The quotient h.x / h.w would be the same without this division, but the weight test below
  // needs h.w at its true scale.
  for (double& v : inverse.m) v /= det;
  const detail::HomogeneousPoint h =
      detail::Apply({q.x / kMetresPerInch, q.y / kMetresPerInch}, inverse);
  if (!(std::abs(h.w) >= kUvWeightTolerance)) return q;
  return {h.x / h.w * kMetresPerInch, h.y / h.w * kMetresPerInch};
}

cgmath::Point2<double> TextureCoordinatesAt(const cgmath::Point3<double>& point,
                                            const cgmath::Vector3<double>& normal,
                                            const cgmath::Point2<double>& textureSize,
                                            const std::optional<UvTransform>& placement) {
  // A size with no finite inverse (zero, or not a number) leaves its axis unscaled.
  const auto scaled = [](double coordinate, double size) {
    return std::isfinite(1.0 / size) ? coordinate / size : coordinate;
  };
  const cgmath::Point2<double> raw = TextureCoordinatesRaw(point, normal, placement);
  return {scaled(raw.x, textureSize.x), scaled(raw.y, textureSize.y)};
}

double TextureProjectiveWeight(const cgmath::Point3<double>& point,
                               const cgmath::Vector3<double>& normal,
                               const std::optional<UvTransform>& placement) {
  // Without perspective the weight is the same at each point, so it is reported as 1.
  if (!placement || IsAffineUvTransform(*placement)) return 1.0;
  const double det = detail::Determinant(*placement);
  if (!std::isfinite(det) || std::abs(det) < kUvDeterminantTolerance) return 1.0;
  const cgmath::Vector2<double> q = detail::PlaneInches(point, TextureFrameAt(normal));
  // The third column of the inverse, applied to (qu, qv, 1).
  const UvTransform adj = detail::Adjugate(*placement);
  // With an identity placement except for m[2] = 0.5, the determinant is 1 and the adjugate's
  // third column is (-0.5, 0, 1), so a point one inch along x has weight 0.5.
  const double w = (adj.m[2] * q.x + adj.m[5] * q.y + adj.m[8]) / det;
  if (!std::isfinite(w)) return 1.0;
  // Together with the test above, this keeps the result finite and nonzero.
  return std::abs(w) > kUvWeightTolerance ? w : 1.0;
}

std::optional<cgmath::Point3<double>> PointAtTextureCoordinates(
    const cgmath::Point2<double>& raw, const cgmath::Point3<double>& planePoint,
    const cgmath::Vector3<double>& normal, const std::optional<UvTransform>& placement) {
  cgmath::Vector2<double> plane{raw.x, raw.y};
  if (placement) {
    const detail::HomogeneousPoint h =
        detail::Apply({raw.x / kMetresPerInch, raw.y / kMetresPerInch}, *placement);
    // A weight of zero sends the coordinates to infinity, so no point on the plane matches them.
    // The negated test also catches a weight that is not a number.
    if (!(std::abs(h.w) >= kUvWeightTolerance)) return std::nullopt;
    plane = {h.x / h.w * kMetresPerInch, h.y / h.w * kMetresPerInch};
  }
  const cgmath::Vector3<double> n = detail::TextureNormal(normal);
  const TextureFrame frame = TextureFrameAt(normal);
  // Both frame axes are perpendicular to n, so the first term alone sets the distance from the
  // origin and puts the result on the plane.
  const cgmath::Vector3<double> onPlane = n * cgmath::Dot(n, planePoint.AsVector()) +
                                          frame.x_axis * plane.x + frame.y_axis * plane.y;
  return cgmath::AsPoint(onPlane);
}

bool IsIdentityProjection(const UvTransform& placement) {
  // The comparison ignores a common factor, so a matrix with 2 on its diagonal and zeros elsewhere
  // counts as the identity. Entry 8 is its divisor and must be checked first.
  return std::abs(placement.m[8]) >= kUvWeightTolerance &&
         detail::EqualUpToScale(placement, UvTransform{});
}

bool IsAffineUvTransform(const UvTransform& placement) {
  const auto& m = placement.m;
  // With m[2] and m[5] at zero the weight is m[8] for any input, so straight scaling and moving
  // are all that is left.
  return std::abs(m[2]) < kUvWeightTolerance && std::abs(m[5]) < kUvWeightTolerance &&
         std::abs(m[8]) > kUvWeightTolerance;
}

}  // namespace model
