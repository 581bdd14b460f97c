// Plane frames and the measures of polygons in a plane's 2D coordinates.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model::detail {

/// A right-handed orthonormal frame: `xAxis` × `yAxis` = `normal`, all unit length. The 2D
/// coordinates of a point p are ((p − origin)·xAxis, (p − origin)·yAxis).
struct Plane {
  cgmath::Point3<double> origin;
  cgmath::Vector3<double> normal;
  cgmath::Vector3<double> xAxis;
  cgmath::Vector3<double> yAxis;

  /// The point lies within 1e-9 (absolute) of the plane; a NaN distance gives false.
  [[nodiscard]] bool Contains(const cgmath::Point3<double>& point) const;
  /// Normals parallel (|dot| ≥ 0.999999999, either facing) and `other`'s origin within 1e-9
  /// of this plane, measured along this plane's normal only.
  [[nodiscard]] bool IsCoplanar(const Plane& other) const;
  /// The point's 2D coordinates; its distance from the plane is dropped.
  [[nodiscard]] cgmath::Point2<double> Project(const cgmath::Point3<double>& point) const;
};

/// The plane through `origin` spanned by `a` (the x axis) and `b` (on the side of the y axis);
/// empty when |a × b| ≤ 1e-9·|a|·|b| (parallel, zero or non-finite directions).
[[nodiscard]] std::optional<Plane> MakePlane(const cgmath::Point3<double>& origin,
                                             const cgmath::Vector3<double>& a,
                                             const cgmath::Vector3<double>& b);

/// Shoelace area, the closing edge implied: positive for counter-clockwise points, 0 for
/// fewer than three.
[[nodiscard]] double SignedArea2D(std::span<const cgmath::Point2<double>> points);

/// The distance from `m` to the segment a–b; from `a` when the segment has no length.
[[nodiscard]] double DistanceToSegment2D(const cgmath::Point2<double>& m, const cgmath::Point2<double>& a,
                                         const cgmath::Point2<double>& b);

/// Even-odd crossing test without tolerance (points on the boundary get what the half-open
/// comparisons give: on a unit square the lower and left sides are inside). An empty polygon
/// contains nothing.
[[nodiscard]] bool PointInPolygon2D(std::span<const cgmath::Point2<double>> points,
                                    const cgmath::Point2<double>& q);

/// A point just inside the polygon, beside the middle of its first edge: the step inward is
/// at most 1e-7 and at most a quarter of the first edge's length and of the distance to the
/// nearest other edge. When that step is under 1e-8 (a first edge of a few 1e-9), the first
/// edge that allows a step of 1e-8 is taken instead, if there is one. Needs at least two
/// points and a first edge of non-zero length.
[[nodiscard]] cgmath::Point2<double> InteriorPoint2D(std::span<const cgmath::Point2<double>> points);

/// The same, also at most a quarter of the distance to the nearest edge of `holes` (loops
/// inside the polygon), so that the point lies outside every hole.
[[nodiscard]] cgmath::Point2<double> InteriorPoint2D(std::span<const cgmath::Point2<double>> points,
                                                     std::span<const std::vector<cgmath::Point2<double>>> holes);

}  // namespace model::detail
