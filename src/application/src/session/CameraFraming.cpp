// Standard view directions and box fitting.
#include "application/CameraFraming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "cgmath/Vector3.h"

namespace application {
namespace {

// Points a camera along one of seven directions and moves it so that a box fits a chosen part of
// the view. FrameInVisibleRect clips a rectangle to the view, converts it to normalized
// coordinates and passes it to FitBoxToViewRect, which keeps the viewing direction and computes a
// new target and eye distance. Input that is not finite, has no area or gives no usable camera
// axes leaves the camera as it was.
struct ViewDirection {
  cgmath::Vector3<double> direction;
  cgmath::Vector3<double> up;
};

// The direction runs from the target to the eye, so view 1 looks straight down from above. Views 1
// and 2 take Y as up because Z would be parallel to the line of sight.
ViewDirection DirectionOfView(std::int32_t view) {
  switch (view) {
    case 1: return {{0, 0, 1}, {0, 1, 0}};
    case 2: return {{0, 0, -1}, {0, 1, 0}};
    case 3: return {{0, -1, 0}, {0, 0, 1}};
    case 4: return {{0, 1, 0}, {0, 0, 1}};
    case 5: return {{-1, 0, 0}, {0, 0, 1}};
    case 6: return {{1, 0, 0}, {0, 0, 1}};
    default:
      // Each component is about 1 / sqrt(3), so the vector has length 1 and StandardView keeps the
      // camera's distance.
      return {{0.5773502691896258, -0.5773502691896258, 0.5773502691896257}, {0, 0, 1}};
  }
}

bool IsFinite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::array<cgmath::Point3<double>, 8> Corners(const cgmath::BBox3<double>& box) {
  std::array<cgmath::Point3<double>, 8> corners;
  for (std::size_t i = 0; i < 8; ++i) {
    // The three low bits of i choose max or min for x, y and z: i = 5 gives max.x, min.y, max.z.
    corners[i] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                  (i & 4) ? box.max.z : box.min.z};
  }
  return corners;
}

}  // namespace

void StandardView(model::Camera& camera, std::int32_t view) {
  const double distance = cgmath::Length(camera.GetEye() - camera.GetTarget());
  // With eye and target in one place there is no distance to keep.
  if (!std::isfinite(distance) || distance == 0.0) return;
  const ViewDirection chosen = DirectionOfView(view);
  camera.SetView(camera.GetTarget() + chosen.direction * distance, camera.GetTarget(), chosen.up);
}

ScreenRect IntersectRects(const ScreenRect& a, const ScreenRect& b) {
  const float aRight = a.x + a.width;
  const float aBottom = a.y + a.height;
  const float bRight = b.x + b.width;
  const float bBottom = b.y + b.height;
  // Rectangles that only touch pass this test and give a width or height of 0, so callers have to
  // check the size.
  if (a.x > bRight || b.x > aRight || a.y > bBottom || b.y > aBottom) return {};
  const float x = std::max(a.x, b.x);
  const float y = std::max(a.y, b.y);
  return {x, y, std::min(aRight, bRight) - x, std::min(aBottom, bBottom) - y};
}

void FrameInVisibleRect(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box,
                        float viewWidth, float viewHeight, ScreenRect& visible) {
  const bool usableView = std::isfinite(viewWidth) && std::isfinite(viewHeight) && viewWidth > 0.0f &&
                          viewHeight > 0.0f;
  const bool usableRect = std::isfinite(visible.x) && std::isfinite(visible.y) && std::isfinite(visible.width) &&
                          std::isfinite(visible.height) && visible.width > 0.0f && visible.height > 0.0f;
  if (!usableView || !usableRect) return;
  // The clipped rectangle is also handed back to the caller through `visible`.
  visible = IntersectRects(visible, ScreenRect{0.0f, 0.0f, viewWidth, viewHeight});
  if (!(visible.width > 0.0f && visible.height > 0.0f)) return;
  const double width = viewWidth;
  const double height = viewHeight;
  // Maps to -1..1 with y pointing up, so y0 is the lower edge. In a view of 800 by 600, the
  // rectangle at 200, 0 of size 600 by 600 gives x0 = -0.5, y0 = -1, w = 1.5 and h = 2.
  const NormalizedRect rect{2.0 * visible.x / width - 1.0, 1.0 - 2.0 * (double(visible.y) + visible.height) / height,
                            2.0 * visible.width / width, 2.0 * visible.height / height};
  FitBoxToViewRect(camera, box, width / height, rect);
}

void FitBoxToViewRect(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box, double aspect,
                      const NormalizedRect& rect) {
  if (!box || !IsFinite(box->min) || !IsFinite(box->max)) return;
  const cgmath::Vector3<double> toTarget = camera.GetTarget() - camera.GetEye();
  const double length = cgmath::Length(toTarget);
  if (!std::isfinite(length) || length == 0.0) return;
  const cgmath::Vector3<double> d = toTarget / length;
  const cgmath::Vector3<double> side = cgmath::Cross(d, camera.GetUp());
  const double sideLength = cgmath::Length(side);
  // An up vector parallel to the viewing direction gives no sideways axis.
  if (!std::isfinite(sideLength) || !(sideLength > 1e-12)) return;
  const cgmath::Vector3<double> right = side / sideLength;
  const cgmath::Vector3<double> u = cgmath::Cross(right, d);
  const double tanV = std::tan(camera.GetFieldOfView() / 180.0 * std::numbers::pi * 0.5);
  const double tanH = aspect * tanV;
  if (!std::isfinite(tanV) || !(tanV > 0.0) || !std::isfinite(tanH) || !(tanH > 0.0)) return;

  const cgmath::Point3<double> c{(box->min.x + box->max.x) * 0.5, (box->min.y + box->max.y) * 0.5,
                                 (box->min.z + box->max.z) * 0.5};
  // Half the rectangle's extent at distance 1 from the eye.
  const double halfW = rect.w * tanH * 0.5;
  const double halfH = rect.h * tanV * 0.5;
  double needed = 0.0;
  for (const cgmath::Point3<double>& corner : Corners(*box)) {
    const cgmath::Vector3<double> q = corner - c;
    const double z = cgmath::Dot(q, d);
    const double zp = camera.IsPerspective() ? z : 0.0;
    const double qx = cgmath::Dot(q, right);
    const double qy = cgmath::Dot(q, u);
    // Each term is the distance at which the corner meets one side of the rectangle; -z keeps the
    // corner from lying behind the eye. With the full view, both tangents 1 and a box from -1 to 1
    // seen head-on, a near corner has qx = 1 and z = -1, which needs (1 + 1) / 1 = 2. In parallel
    // projection zp is 0, as depth does not shift a corner on screen.
    needed = std::max({needed, (qx - tanH * (rect.x0 + rect.w) * zp) / halfW, (tanH * rect.x0 * zp - qx) / halfW,
                       (qy - tanV * (rect.y0 + rect.h) * zp) / halfH, (tanV * rect.y0 * zp - qy) / halfH, -z});
  }
  // Adds a margin of 5 percent, so 2 becomes 2.1. The lower bound keeps eye and target apart for a
  // box that is a single point.
  const double dist = std::clamp(needed * 1.05, 0.01, 1e12);
  const double ox = (rect.w * 0.5 + rect.x0) * tanH * dist;
  const double oy = (rect.h * 0.5 + rect.y0) * tanV * dist;
  // Shifts the target the opposite way, so that the box's centre appears at the rectangle's centre
  // instead of the view's.
  const cgmath::Point3<double> target = c - right * ox - u * oy;
  camera.SetView(target - d * dist, target, camera.GetUp());
}

}  // namespace application
