// Carrying a texture placement from face to face: sampling a face's texture, painting it
// onto another face so the image continues across their common line, and re-expressing a
// placement when its face is moved, reversed or rebuilt.
#pragma once

#include <expected>
#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/ModelError.h"
#include "model/UvTransform.h"

namespace model {

/// The world-space texture frame of a sampled face. The axes are the images of the face's
/// frame axes, not renormalised, so they carry any scaling of the face's transformation.
struct TextureSample {
  cgmath::Vector3<double> normal{0.0, 0.0, 1.0};  // unit
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> x_axis{1.0, 0.0, 0.0};
  cgmath::Vector3<double> y_axis{0.0, 1.0, 0.0};
  std::optional<UvTransform> placement;  // the sampled face's own, copied
};

/// Samples a face with `placement`, a point `planePoint` of its plane, its local `normal`
/// and its transformation `toWorld`.
[[nodiscard]] TextureSample SampleFaceTexture(const std::optional<UvTransform>& placement,
                                              const cgmath::Point3<double>& planePoint,
                                              const cgmath::Vector3<double>& normal,
                                              const cgmath::Affine3<double>& toWorld);

/// The placement that shows `sample`'s texture on the target face (a point of its plane,
/// its local normal, its transformation to world) as if the sampled plane were turned about
/// the line where the two planes meet (moved along the normal when they are parallel).
/// Code 2 "the face is degenerate" when the target's world frame or the sample's normal
/// collapses (squared length below 1e-24); code 2 "the texture can't be carried onto the
/// face" when the result is not finite or not invertible.
[[nodiscard]] std::expected<UvTransform, ModelError> CarryTextureOntoFace(
    const TextureSample& sample, const cgmath::Point3<double>& planePoint,
    const cgmath::Vector3<double>& normal, const cgmath::Affine3<double>& toWorld);

/// The placement that keeps a texture where it was on geometry carried by `transform` from
/// the plane through `planePoint` with `normal` onto a plane with `targetNormal`.
/// Absent when the result is the default projection; `placement` itself when the result
/// equals it up to scale, or when the result cannot be composed (not finite or singular).
[[nodiscard]] std::optional<UvTransform> ProjectTextureMapping(
    const std::optional<UvTransform>& placement, const cgmath::Point3<double>& planePoint,
    const cgmath::Vector3<double>& normal, const cgmath::Affine3<double>& transform,
    const cgmath::Vector3<double>& targetNormal);

}  // namespace model
