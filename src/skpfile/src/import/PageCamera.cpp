/*
 * Turns the camera stored with a page from inches into metres and refuses one that cannot define a
 * view. ConvertPageCamera returns nothing for missing, non-finite or degenerate input, so the
 * cameras it makes have a non-zero view direction and an up vector that is not parallel to it.
 * FitCameraEye relies on this: it divides by the view length and by a tangent without checking
 * again.
 */
#include "skpfile/PageCamera.h"

#include <cmath>
#include <numbers>

#include "cgmath/Vector3.h"

namespace skpimport {
namespace {

constexpr double kMetresPerInch = 0.0254;

cgmath::Vector3<double> Vec(const skpfile::Point3& p) { return {p[0], p[1], p[2]}; }

bool AllFinite(const skpfile::Point3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool UsableLength(double length) { return length > 0.0 && std::isfinite(length); }

}  // namespace

std::optional<PageCamera> ConvertPageCamera(const skpfile::SkpPage& page) {
  if (!page.eye || !page.target || !page.up) return std::nullopt;
  if (!AllFinite(*page.eye) || !AllFinite(*page.target) || !AllFinite(*page.up) ||
      !std::isfinite(page.field_of_view)) {
    return std::nullopt;
  }
  // Both limits are excluded, which keeps the tangent of half the angle in FitCameraEye positive
  // and finite.
  if (!(page.field_of_view > 0.0 && page.field_of_view < 180.0)) return std::nullopt;
  const cgmath::Vector3<double> eye = Vec(*page.eye) * kMetresPerInch;
  const cgmath::Vector3<double> target = Vec(*page.target) * kMetresPerInch;
  const cgmath::Vector3<double> up = Vec(*page.up);
  const double view = cgmath::Length(target - eye);
  const double upLength = cgmath::Length(up);
  if (!UsableLength(view) || !UsableLength(upLength)) return std::nullopt;
  // The cross product's length is view * upLength * sin(angle), so this limits the sine alone and
  // works at any scale.
  if (!(cgmath::Length(cgmath::Cross(target - eye, up)) > 1e-9 * view * upLength)) {
    return std::nullopt;
  }
  const double height = page.height * kMetresPerInch;
  if (page.parallel && !UsableLength(height)) return std::nullopt;
  return PageCamera{
      .camera = model::Camera({eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, up,
                              !page.parallel, page.field_of_view),
      .height = page.parallel ? height : 0.0};
}

model::Camera FitCameraEye(const PageCamera& camera) {
  model::Camera fitted = camera.camera;
  if (fitted.IsPerspective()) return fitted;
  const cgmath::Vector3<double> toTarget = fitted.GetTarget() - fitted.GetEye();
  const cgmath::Vector3<double> unit = toTarget / cgmath::Length(toTarget);
  // The distance at which the field of view spans the height at the target: a height of 2 and 90
  // degrees give 1 / tan(45 degrees) = 1.
  const double distance =
      (camera.height * 0.5) / std::tan(std::numbers::pi * fitted.GetFieldOfView() / 360.0);
  fitted.SetEye(fitted.GetTarget() - unit * distance);
  return fitted;
}

}  // namespace skpimport
