/*
 * Projects a world point to view pixels from the camera's eye, target, up vector and field of
 * view; a point outside the view's edges still gets coordinates.
 */
#include "tools/ViewPixels.h"

#include <cmath>
#include <numbers>

#include "cgmath/Vector3.h"
#include "viewport/View.h"

namespace tools {

std::optional<cgmath::Point2<float>> ProjectToViewPixels(const viewport::View& view,
                                                         const cgmath::Point3<double>& point) {
  const model::Camera& camera = view.Camera();
  const viewport::PixelSize size = view.Size();
  const std::optional<cgmath::Vector3<double>> forward = cgmath::Normalized(camera.GetTarget() - camera.GetEye());
  if (!forward) return std::nullopt;
  const cgmath::Vector3<double> v = point - camera.GetEye();
  double depth = cgmath::Dot(v, *forward);
  // Parallel cameras refuse points behind the eye too, and the negated test also catches NaN.
  if (size.height <= 0 || !(depth > 0.0)) return std::nullopt;
  if (!camera.IsPerspective()) depth = cgmath::Length(camera.GetTarget() - camera.GetEye());
  // Half the visible height at that depth: 90 degrees at depth 10 gives 10.
  const double half = std::tan(camera.GetFieldOfView() * std::numbers::pi / 360.0) * depth;
  if (!(half > 0.0)) return std::nullopt;
  const std::optional<cgmath::Vector3<double>> right = cgmath::Normalized(cgmath::Cross(*forward, camera.GetUp()));
  if (!right) return std::nullopt;
  const cgmath::Vector3<double> up = cgmath::Cross(*right, *forward);
  const double w = size.width;
  const double h = size.height;
  // The height scales both axes. In 800 by 600 pixels with half 10, a point 5 to the right lands
  // at 400 + 600 * 5 / 20 = 550.
  const double x = w / 2.0 + h * cgmath::Dot(*right, v) / (2.0 * half);
  const double y = h / 2.0 - h * cgmath::Dot(up, v) / (2.0 * half);
  return cgmath::Point2<float>{static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace tools
