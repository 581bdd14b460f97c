// Questions the solid booleans ask of operand surfaces: a point on, inside or outside one,
// whether two operands touch, from which surfaces a face comes and whether faces are
// coplanar. All read only.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "cgmath/Point3.h"
#include "cgmath/Tolerance.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/src/solids/SurfacePolygons.h"

namespace model::detail {

/// Where a point lies against one operand surface.
struct PointClass {
  /// Present when the point lies on the surface: the normal of the polygon found there.
  std::optional<cgmath::Vector3<double>> surfaceNormal;
  /// Inside the operand; meaningful only without a surface normal.
  bool inside = false;
};

/// The normal of the lowest-index polygon whose plane lies within kOnSurfaceDistance of the
/// point and which contains it; candidates come from the box tree when there is one.
[[nodiscard]] std::optional<cgmath::Vector3<double>> FindSurfaceAt(
    const OperandSurface& surface, const cgmath::Point3<double>& point);

/// On the surface (FindSurfaceAt), else inside or outside by ray parity along
/// ShellRayDirection over the polygons the ray's slab test reaches.
[[nodiscard]] PointClass ClassifyPoint(const OperandSurface& surface,
                                       const cgmath::Point3<double>& point);

/// ClassifyPoint for a point whose FindSurfaceAt answer is known to be `onSurface`.
[[nodiscard]] PointClass ClassifyPoint(const OperandSurface& surface, const cgmath::Point3<double>& point,
                                       const std::optional<cgmath::Vector3<double>>& onSurface);

/// Some outer-loop vertex of a polygon of `a` lies within `planeTolerance` of the plane of a
/// polygon of `b` whose outer-loop box, grown by that much, overlaps its own. Holes are
/// ignored; the test is not symmetric.
[[nodiscard]] bool SurfacesTouch(const OperandSurface& a, const OperandSurface& b,
                                 double planeTolerance = cgmath::kDistanceTolerance);

/// Whether the face's interior point lies on the first and on the second surface;
/// (false, false) for a face without a normal or an interior point.
[[nodiscard]] std::pair<bool, bool> FaceSurfaceSignature(
    const Face& face, const std::array<OperandSurface, 2>& surfaces);

/// Every vertex of `a` lies within `planeTolerance` of b's outer-loop plane; false when b's
/// outer loop has no Newell normal, true when a has no vertices.
[[nodiscard]] bool LiesInPlaneOf(const Face& a, const Face& b,
                                 double planeTolerance = cgmath::kDistanceTolerance);

}  // namespace model::detail
