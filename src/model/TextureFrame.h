// The default texture frame of a plane, and conversions between model points and texture
// coordinates under an optional texture placement.
#pragma once

#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/UvTransform.h"

namespace model {

/// Metres in one inch: placements work in inches, the model in metres.
inline constexpr double kMetresPerInch = 0.0254;

/// Two unit axes of a plane, derived from its normal alone. The frame has no origin: the
/// default texture position of a point P is (x_axis . P, y_axis . P).
struct TextureFrame {
  cgmath::Vector3<double> x_axis{1.0, 0.0, 0.0};
  cgmath::Vector3<double> y_axis{0.0, 1.0, 0.0};
};

/// @name Frame and coordinates
/// Normals need not be unit length; a zero or non-finite normal counts as (0, 0, 1).
/// Raw texture coordinates are metres along the frame axes, before division by the
/// texture size.
/// @{

/// The x axis is horizontal (perpendicular to the normal and to z) unless the normal is
/// within 1e-9 of the z axis, where it is (1, 0, 0); the y axis is normal x (x axis).
[[nodiscard]] TextureFrame TextureFrameAt(const cgmath::Vector3<double>& normal);

/// The raw texture coordinates of `point`: its default position, carried back through the
/// inverse of `placement`. Falls back to the default position when the placement is
/// singular (|det| < 1e-15 or not finite) or the point lies on its vanishing line.
[[nodiscard]] cgmath::Point2<double> TextureCoordinatesRaw(
    const cgmath::Point3<double>& point, const cgmath::Vector3<double>& normal,
    const std::optional<UvTransform>& placement);

/// TextureCoordinatesRaw divided by `textureSize` (width, height in metres) per component; a
/// size with no finite inverse leaves its component as it is.
[[nodiscard]] cgmath::Point2<double> TextureCoordinatesAt(
    const cgmath::Point3<double>& point, const cgmath::Vector3<double>& normal,
    const cgmath::Point2<double>& textureSize, const std::optional<UvTransform>& placement);

/// The projective weight w of the placement at `point`, for perspective-correct texturing;
/// 1.0 without a placement, for an affine or singular one, and where w is not finite or
/// within 1e-12 of zero.
[[nodiscard]] double TextureProjectiveWeight(const cgmath::Point3<double>& point,
                                             const cgmath::Vector3<double>& normal,
                                             const std::optional<UvTransform>& placement);

/// The point of the plane through `planePoint` that shows the raw coordinates `raw`;
/// empty when `raw` maps to infinity (|w| < 1e-12).
[[nodiscard]] std::optional<cgmath::Point3<double>> PointAtTextureCoordinates(
    const cgmath::Point2<double>& raw, const cgmath::Point3<double>& planePoint,
    const cgmath::Vector3<double>& normal, const std::optional<UvTransform>& placement);

/// @}
/// @name Placement tests
/// @{

/// True when the matrix shows the default projection: divided by m8 (|m8| >= 1e-12), the
/// linear and projective entries lie within 1e-9 of the identity's and the translation
/// within 4e-5 inch of zero. Callers store no placement instead of such a matrix.
[[nodiscard]] bool IsIdentityProjection(const UvTransform& placement);

/// True exactly when |m2| < 1e-12, |m5| < 1e-12 and |m8| > 1e-12.
[[nodiscard]] bool IsAffineUvTransform(const UvTransform& placement);

/// @}

}  // namespace model
