// A solid seen as planar polygons in space: shells of edge-connected faces, point-in-face
// and ray-parity inside tests, interior points of faces and the outward operand surface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/detail/BoxTree.h"

namespace model::detail {

/// One shell label per face of `faces`, in the same order: faces joined through shared
/// edges (holes included) share a label; labels are 0, 1, 2, ... in order of each shell's
/// first face. Faces meeting at a vertex only fall into different shells.
[[nodiscard]] std::vector<std::uint64_t> LabelShells(const std::vector<Face>& faces);

/// A face as point loops (outer first, each closed implicitly) and a unit normal. The
/// polygon's plane runs through the first point of its outer loop.
struct SurfacePolygon {
  std::vector<std::vector<cgmath::Point3<double>>> loops;
  /// Need not follow the loops' winding: an operand surface may have turned it.
  cgmath::Vector3<double> normal;
};

/// The polygons of one solid in the target's coordinates, each shell's normals pointing
/// out of the material, and a box tree with box k belonging to polygon k.
struct OperandSurface {
  std::vector<SurfacePolygon> polygons;
  /// Absent in a surface that was never built.
  std::optional<BoxTree> boxes;
};

/// Even-odd rule over all loops, in the plane basis of the polygon's normal; `point` is
/// taken to lie in the polygon's plane.
[[nodiscard]] bool PointInSurfacePolygon(const SurfacePolygon& polygon,
                                         const cgmath::Point3<double>& point);

/// The one fixed skew direction every inside test casts its ray along (on no axis and no
/// diagonal), so that one point always gets one answer.
[[nodiscard]] cgmath::Vector3<double> ShellRayDirection();

/// The ray from `origin` along `direction` meets the polygon's plane ahead of the origin
/// (t > 0) inside the polygon; a ray parallel to the plane never does.
[[nodiscard]] bool RayCrossesSurfacePolygon(const SurfacePolygon& polygon,
                                            const cgmath::Point3<double>& origin,
                                            const cgmath::Vector3<double>& direction);

/// Odd parity of the polygons the ray from `point` along ShellRayDirection crosses.
[[nodiscard]] bool PointInsideShell(std::span<const SurfacePolygon> polygons,
                                    const cgmath::Point3<double>& point);

/// A point strictly inside the face the loops bound: on a scan line at 51.37 % of the
/// extent along the plane's second axis, in the middle of the widest inside span. Absent
/// for no loops, an empty outer loop, or a scan line without an inside span.
[[nodiscard]] std::optional<cgmath::Point3<double>> InteriorPoint(
    const std::vector<std::vector<cgmath::Point3<double>>>& loops,
    const cgmath::Vector3<double>& normal);

/// Every face of `context` with a usable normal, its loops carried by `placement`, each
/// shell's normals turned out of the material, with its box tree built.
[[nodiscard]] OperandSurface BuildOperandSurface(const Entities& context,
                                                 const cgmath::Affine3<double>& placement);

}  // namespace model::detail
