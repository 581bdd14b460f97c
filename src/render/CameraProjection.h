// The view projection of a camera and a view size, and what uses it: projecting points,
// perspective-correct screen fractions, pick rays and clipping infinite lines to the view.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "render/ViewOverlay.h"
#include "render/ViewportError.h"

namespace viewport::detail {

/// View size in pixels.
struct ViewSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct ViewProjection {
  model::Camera camera;
  ViewSize size;                       ///< both at least 1
  cgmath::Vector3<double> forward{};   ///< unit, eye towards target
  cgmath::Vector3<double> right{};     ///< unit, forward × camera up
  cgmath::Vector3<double> up{};        ///< unit, right × forward
  double tanHalfFov = 0.0;
  double aspect = 0.0;                 ///< width / height
  double distance = 0.0;               ///< eye to target
};

/// A point on the screen (view pixels, y down) with its depth along the view direction;
/// not visible behind a perspective eye.
struct ProjectedPoint {
  cgmath::Point2<float> screen{};
  double depth = 0.0;
  bool visible = false;
};

struct ClippedSegment {
  cgmath::Point3<double> a{};
  cgmath::Point3<double> b{};
};

/// Code 3 with "view dimensions must be non-empty", "camera basis is degenerate" or "camera
/// field of view is invalid" (checked in that order).
[[nodiscard]] std::expected<ViewProjection, ViewportError> MakeViewProjection(const model::Camera& camera,
                                                                              ViewSize size);
/// No test against the screen rectangle: points outside it are visible with outside coordinates.
[[nodiscard]] ProjectedPoint ProjectPoint(const ViewProjection& projection, const cgmath::Point3<double>& p);
/// The point of segment a–b whose projection lies at fraction t between theirs.
[[nodiscard]] cgmath::Point3<double> PointAtScreenFraction(const ViewProjection& projection,
                                                           const cgmath::Point3<double>& a,
                                                           const cgmath::Point3<double>& b, double t);
/// The pick ray through a screen point; a parallel camera's starts 100000 units behind the
/// eye plane. Code 3 "view projection is invalid" for coordinates that are not finite.
[[nodiscard]] std::expected<cgmath::Ray<double>, ViewportError> UnprojectPoint(const ViewProjection& projection,
                                                                               cgmath::Point2<float> screen);
/// The part of an infinite line that can show in the view, with 16 pixels of margin; for a
/// perspective camera from `nearDepth` on, ends brought in to a quarter pixel of the
/// vanishing point.
[[nodiscard]] std::optional<ClippedSegment> ClipLineToView(const OverlayLine& line, const model::Camera& camera,
                                                           ViewSize size, double nearDepth);

}  // namespace viewport::detail
