// Screen-space tests of points and segments against a view rectangle, bounds included.
#pragma once

#include "cgmath/Point3.h"
#include "viewport/View.h"

namespace viewport::detail {

[[nodiscard]] inline bool IsInRectangle(const ScreenRectangle& rectangle, cgmath::Point2<float> p) {
  return rectangle.x <= p.x && p.x <= rectangle.x + rectangle.width && rectangle.y <= p.y &&
         p.y <= rectangle.y + rectangle.height;
}

/// Clips the parameter interval [0, 1] of a-b against the rectangle, x first, then y; a side
/// parallel to the segment rejects it when the segment lies outside that side.
[[nodiscard]] inline bool SegmentMeetsRectangle(const ScreenRectangle& rectangle, cgmath::Point2<float> a,
                                                cgmath::Point2<float> b) {
  float t0 = 0.0f;
  float t1 = 1.0f;
  const auto clip = [&](float p, float q) {
    if (p == 0.0f) return q >= 0.0f;
    const float t = q / p;
    if (p < 0.0f) {
      if (t > t0) t0 = t;
    } else if (t < t1) {
      t1 = t;
    }
    return true;
  };
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return clip(-dx, a.x - rectangle.x) && clip(dx, rectangle.x + rectangle.width - a.x) &&
         clip(-dy, a.y - rectangle.y) && clip(dy, rectangle.y + rectangle.height - a.y) && t1 >= t0;
}

}  // namespace viewport::detail
