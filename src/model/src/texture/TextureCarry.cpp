// Sampling, carrying and re-expressing texture placements.
#include "model/TextureCarry.h"

#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/TextureFrame.h"
#include "model/src/texture/TextureMath.h"

namespace model {
namespace {

// Moves texture placements between planes by following the default frame of the source plane into
// the target's coordinates. SampleFaceTexture records a face's frame, normal and placement in
// world space, and CarryTextureOntoFace later lays that sample onto another face and rewrites the
// placement in that face's frame. ProjectTextureMapping needs no sample, as its caller gives the
// transform directly. Both end in PlaneChangeMatrix and ComposeUvTransform but treat failure
// differently: carrying returns an error, while projecting keeps the old placement.
constexpr double kDegenerateSquaredLength = 1e-24;

[[nodiscard]] ModelError CarryError(const char* message) { return ModelError(ModelError::kTransform, message); }

// The origin of the frame of `normal` on the plane through `planePoint`: the plane's point
// nearest the context origin.
cgmath::Point3<double> PlaneOrigin(const cgmath::Vector3<double>& normal,
                                   const cgmath::Point3<double>& planePoint) {
  const cgmath::Vector3<double> n = detail::TextureNormal(normal);
  // Only the part of the point along the normal counts, so the choice of point on the plane
  // doesn't matter. For normal (0, 0, 2) and point (3, 4, 5) the origin is (0, 0, 5).
  return cgmath::AsPoint(n * cgmath::Dot(n, planePoint.AsVector()));
}

}  // namespace

TextureSample SampleFaceTexture(const std::optional<UvTransform>& placement,
                                const cgmath::Point3<double>& planePoint,
                                const cgmath::Vector3<double>& normal,
                                const cgmath::Affine3<double>& toWorld) {
  const TextureFrame frame = TextureFrameAt(normal);
  TextureSample sample;
  sample.origin = toWorld.ApplyPoint(PlaneOrigin(normal, planePoint));
  sample.x_axis = toWorld.ApplyVector(frame.x_axis);
  sample.y_axis = toWorld.ApplyVector(frame.y_axis);
  // The normal comes from the transformed axes, not from transforming the old normal, so it stays
  // perpendicular to the plane under uneven scaling or shear.
  const cgmath::Vector3<double> n = cgmath::Cross(sample.x_axis, sample.y_axis);
  const double length = cgmath::Length(n);
  sample.normal = length > 0.0 && std::isfinite(length) ? n / length
                                                         : cgmath::Vector3<double>{0.0, 0.0, 1.0};
  sample.placement = placement;
  return sample;
}

[[nodiscard]] std::expected<UvTransform, ModelError> CarryTextureOntoFace(
    const TextureSample& sample, const cgmath::Point3<double>& planePoint,
    const cgmath::Vector3<double>& normal, const cgmath::Affine3<double>& toWorld) {
  const TextureFrame target = TextureFrameAt(normal);
  const cgmath::Point3<double> worldPoint = toWorld.ApplyPoint(planePoint);
  cgmath::Vector3<double> m =
      cgmath::Cross(toWorld.ApplyVector(target.x_axis), toWorld.ApplyVector(target.y_axis));
  const double mSquared = cgmath::LengthSquared(m);
  const double sSquared = cgmath::LengthSquared(sample.normal);
  // These are squared lengths, so the limit corresponds to a length of 1e-12. The test must come
  // before the two divisions below.
  if (mSquared < kDegenerateSquaredLength || sSquared < kDegenerateSquaredLength) {
    return std::unexpected(CarryError("the face is degenerate"));
  }
  const cgmath::Vector3<double> s = sample.normal / std::sqrt(sSquared);
  m = m / std::sqrt(mSquared);
  const cgmath::Vector3<double> a = cgmath::Cross(s, m);
  const double aLength = cgmath::Length(a);

  // G lays the sampled plane onto the target's world plane.
  cgmath::Affine3<double> lay;
  if (aLength >= cgmath::kDistanceTolerance) {
    const double ds = cgmath::Dot(s, sample.origin.AsVector());
    const double dm = cgmath::Dot(m, worldPoint.AsVector());
    // This is the point of the fold line nearest the world origin; it satisfies both plane
    // equations. For s = (0, 0, 1), ds = 2 and m = (1, 0, 0), dm = 3, a is (0, 1, 0) and the point
    // is (3, 0, 2). Turning about that line leaves the texture unmoved where the two planes meet.
    const cgmath::Point3<double> onLine =
        cgmath::AsPoint(cgmath::Cross(m * ds - s * dm, a) / (aLength * aLength));
    lay = cgmath::Affine3<double>::RotationAbout(onLine, a / aLength,
                                                 std::atan2(aLength, cgmath::Dot(s, m)));
  } else {
    // Planes that are parallel, whether they face the same or opposite ways, have no fold line.
    // The sample then only shifts along m by the gap between them.
    lay = cgmath::Affine3<double>::Translation(m * cgmath::Dot(worldPoint - sample.origin, m));
  }
  // The lay works in world space, so it has to be applied before the step back into the target's
  // coordinates.
  const cgmath::Affine3<double> toLocal = toWorld.Inverse() * lay;

  const cgmath::Point3<double> origin = toLocal.ApplyPoint(sample.origin);
  const UvTransform plane = detail::PlaneChangeMatrix(
      target, origin, toLocal.ApplyVector(sample.x_axis), toLocal.ApplyVector(sample.y_axis));
  const std::optional<UvTransform> carried = detail::ComposeUvTransform(sample.placement, plane);
  if (!carried) return std::unexpected(CarryError("the texture can't be carried onto the face"));
  return *carried;
}

std::optional<UvTransform> ProjectTextureMapping(const std::optional<UvTransform>& placement,
                                                 const cgmath::Point3<double>& planePoint,
                                                 const cgmath::Vector3<double>& normal,
                                                 const cgmath::Affine3<double>& transform,
                                                 const cgmath::Vector3<double>& targetNormal) {
  const TextureFrame source = TextureFrameAt(normal);
  const UvTransform plane = detail::PlaneChangeMatrix(
      TextureFrameAt(targetNormal), transform.ApplyPoint(PlaneOrigin(normal, planePoint)),
      transform.ApplyVector(source.x_axis), transform.ApplyVector(source.y_axis));
  const std::optional<UvTransform> r = detail::ComposeUvTransform(placement, plane);
  // A result that isn't finite or can't be inverted is dropped in favour of the placement passed
  // in.
  if (!r) return placement;
  // Both comparisons below divide by entry 8, so it is tested first.
  if (std::abs(r->m[8]) >= detail::kUvWeightTolerance) {
    // A mapping equal to the default is returned as no placement at all.
    if (IsIdentityProjection(*r)) return std::nullopt;
    if (placement && std::abs(placement->m[8]) >= detail::kUvWeightTolerance &&
        detail::EqualUpToScale(*r, *placement)) {
      // Returning the old matrix when only scale or rounding differs keeps repeated projections
      // from drifting.
      return placement;
    }
  }
  return r;
}

}  // namespace model
