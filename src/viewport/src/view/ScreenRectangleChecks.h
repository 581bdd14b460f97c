// Screen-space tests of points and segments against a view rectangle, bounds included.
#pragma once

#include <algorithm>

#include "cgmath/Point3.h"
#include "viewport/View.h"

namespace viewport::detail {

[[nodiscard]] inline bool IsInRectangle(const ScreenRectangle& rectangle, cgmath::Point2<float> p) {
  return rectangle.x <= p.x && p.x <= rectangle.x + rectangle.width && rectangle.y <= p.y &&
         p.y <= rectangle.y + rectangle.height;
}

/// Clips the parameter interval [0, 1] of a-b against the rectangle, x first, then y; a side
/// parallel to the segment rejects it when the segment lies outside that side. Worked out in
/// double: an end moved to the near plane projects some 1e10 pixels away, where float
/// differences lose the rectangle's position.
[[nodiscard]] inline bool SegmentMeetsRectangle(const ScreenRectangle& rectangle, cgmath::Point2<float> a,
                                                cgmath::Point2<float> b) {
  double t0 = 0.0;
  double t1 = 1.0;
  const auto clip = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return true;
  };
  const double left = rectangle.x;
  const double right = static_cast<double>(rectangle.x + rectangle.width);
  const double top = rectangle.y;
  const double bottom = static_cast<double>(rectangle.y + rectangle.height);
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  return clip(-dx, a.x - left) && clip(dx, right - a.x) && clip(-dy, a.y - top) && clip(dy, bottom - a.y) &&
         t1 >= t0;
}

}  // namespace viewport::detail
