// Camera framing: the standard view directions and fitting a box into a part of the view.
#pragma once

#include <cstdint>
#include <optional>

#include "cgmath/BBox3.h"
#include "model/Camera.h"

namespace application {

/// A screen rectangle in view units, y downwards.
struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// A rectangle in normalised device coordinates (−1 to 1, y upwards).
struct NormalizedRect {
  double x0 = -1.0;
  double y0 = -1.0;
  double w = 2.0;
  double h = 2.0;
};

/// Turns the camera to standard view `view` (1 top, 2 bottom, 3 front, 4 back, 5 left, 6 right,
/// anything else isometric), keeping the target and the eye-target distance; the field of view
/// and projection stay. Nothing happens when the distance is 0 or not finite.
void StandardView(model::Camera& camera, std::int32_t view);

/// Clips `visible` to the view (written back; all zeros when disjoint) and fits `box` into
/// what is left. Nothing happens for a non-positive or non-finite view size or rectangle.
void FrameInVisibleRect(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box,
                        float viewWidth, float viewHeight, ScreenRect& visible);

/// Moves the camera so that `box` fills `rect` of a view with `aspect` (width / height), 5 %
/// margin, keeping the view direction and up vector. Leaves the camera unchanged for a missing
/// or non-finite box, a degenerate camera basis or an unusable field of view or aspect.
void FitBoxToViewRect(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box, double aspect,
                      const NormalizedRect& rect);

/// The intersection of two screen rectangles; all zeros when they are disjoint.
[[nodiscard]] ScreenRect IntersectRects(const ScreenRect& a, const ScreenRect& b);

}  // namespace application
