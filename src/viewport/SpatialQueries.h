// The candidate queries over a query scene's element indexes: the elements whose bounds come
// within a square of pixels around a screen point, or that a ray passes through.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "render/CameraProjection.h"
#include "viewport/QueryScene.h"

namespace viewport::detail {

/// A square of pixels around a screen point.
struct PickSquare {
  const ViewProjection& projection;
  /// View pixels.
  cgmath::Point2<float> point{};
  /// Half the square's side in pixels; not negative.
  float aperture = 0.0f;
};

/// A ray whose parameters from 0 to `largestParameter` count.
struct BoundedRay {
  cgmath::Point3<double> origin{};
  /// Not necessarily unit length.
  cgmath::Vector3<double> direction{};
  double largestParameter = std::numeric_limits<double>::infinity();
};

/// Whether the ray passes through `box`, each axis padded by 1e-7 of its larger coordinate,
/// within [0, largestParameter]: the box test of QueryRay and AnyRayElement.
[[nodiscard]] bool RayMeetsBox(const BoundedRay& ray, const cgmath::BBox3<double>& box);

/// Element numbers, ascending, of the elements of `index` whose boxes may come within the
/// square: conservative, never missing one whose box does.
[[nodiscard]] std::vector<std::uint64_t> QueryPickSquare(const ElementIndex& index, const PickSquare& square);

/// Element numbers, ascending, of the elements of `index` whose boxes (padded by 1e-7 of
/// their coordinates) the ray passes through within [0, largestParameter].
[[nodiscard]] std::vector<std::uint64_t> QueryRay(const ElementIndex& index, const BoundedRay& ray);

/// Whether `accept(number)` is true for some element that QueryRay would list, asked in no
/// promised order (within an occurrence, the halves the ray enters first are asked first) and
/// stopping at the first.
[[nodiscard]] bool AnyRayElement(const ElementIndex& index, const BoundedRay& ray,
                                 const std::function<bool(std::uint64_t)>& accept);

/// Whether `box` (model space, grown by 1e-7 of its diagonal, at least 1e-7) may project
/// into the square: never when no corner lies in front of the eye, else when the screen
/// rectangle of its part in front of the eye (its corners there and where its edges cross
/// the eye's nearest projected depth) meets the square (boundaries included).
[[nodiscard]] bool BoxTouchesPickSquare(const PickSquare& square, const cgmath::BBox3<double>& box);

}  // namespace viewport::detail
