// The drawing plane of the flat-shape tools: its normal at the first point, two axes in it,
// the model length of a number of screen pixels, and the pick that keeps the pointer's point
// in the plane.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/InstancePath.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {

/// Unit axes in the drawing plane: u perpendicular to the normal n, v = n x u.
struct DrawingAxes {
  cgmath::Vector3<double> u{}, v{};
};

/// Red (1), green (2), blue (3) axis plane normal of the path's transformation; any other
/// value gives the blue one.
[[nodiscard]] cgmath::Vector3<double> AxisPlaneNormal(const model::InstancePath& path, std::uint32_t axis);
/// The unit normal of the drawing plane at `point`: the locked axis plane, else the common
/// plane of the faces at its vertex or edge, else the face it lies on, else the blue plane.
[[nodiscard]] cgmath::Vector3<double> RectangleDrawingFrame(const viewport::InputPoint& point,
                                                            const model::InstancePath& path, std::uint32_t axisLock);
/// Two axes in that plane: the first context axis that is not along the normal, projected.
[[nodiscard]] DrawingAxes RectangleDrawingAxes(const viewport::InputPoint& point, const model::InstancePath& path,
                                               std::uint32_t axisLock);
/// The model length that `pixels` screen pixels cover at `at`; at least 1e-6.
[[nodiscard]] double RectangleSquareSize(const viewport::View& view, const cgmath::Point3<double>& at, double pixels);
/// |(position(point) − position(reference)) · normal| <= 1e-9 for a valid point.
[[nodiscard]] bool LiesInDrawingPlane(const viewport::InputPoint& point, const viewport::InputPoint& reference,
                                      const cgmath::Vector3<double>& normal);

/// Hooks of the Rectangle tool's vertical-plane step; both optional.
struct PlanePickHooks {
  /// The pick relative to the reference succeeded.
  std::function<void()> afterFirstPick;
  /// Called with the plain pick's point when it is off the plane; true keeps it.
  std::function<bool(const viewport::InputPoint& resolved)> acceptOffPlane;
};

/// Solves `point` at `screen` in the plane through `reference` with `normal`: the pick from
/// the reference, else the plain pick, else where the pick ray meets the plane (an empty point
/// when it meets it behind the eye or not at all). Clears the view's tooltip on failure.
[[nodiscard]] std::expected<void, ToolError> PlaneConstrainedPick(
    viewport::InputPoint& point, const viewport::InputPoint& reference, const ToolContext& context,
    cgmath::Point2<float> screen, const cgmath::Vector3<double>& normal, const PlanePickHooks& hooks = {});

}  // namespace tools
