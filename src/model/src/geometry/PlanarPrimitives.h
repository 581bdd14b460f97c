// Point, loop and polygon-set primitives of the planar kernel: point equality, Newell
// normals, the plane of a polygon set, containment and point-on-segment tests.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/LoopNormal.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarMeasures.h"

namespace model::detail {

/// A closed loop of points: the last point joins the first, which is not repeated.
using PointLoop = std::vector<cgmath::Point3<double>>;
/// Loops of one planar polygon: the outer loop first, then the holes (wound against it).
using PolygonSet = std::vector<PointLoop>;

/// @name Points
/// Distance at most 1e-9.
[[nodiscard]] bool SamePoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b);
/// All three coordinates finite.
[[nodiscard]] bool IsFinitePoint(const cgmath::Point3<double>& p);
[[nodiscard]] bool IsFinitePoint(const cgmath::Vector3<double>& v);

/// True when p lies on segment a–b: the segment is longer than 1e-9, p's parameter lies
/// within [−e, 1 + e] (e = 1e-9 / length) and p is within 1e-9 of its foot. On success the
/// parameter clamped to [0, 1] is written to `t` when given.
[[nodiscard]] bool PointOnSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                                  const cgmath::Point3<double>& b, double* t = nullptr);

/// @name Loops
/// The public loop normal, under the name the kernel's callers use.
using model::NewellNormal;
/// A Newell sum at most this long gives a normal only when it is also longer than 1e-9 times
/// its loop's perimeter.
inline constexpr double kTinyNewellSum = 1e-12;
/// Newell's sum of a loop of three points or more, taken about its first point: NewellNormal
/// of the loop is NewellNormalOfSum of the loop and this sum, to the bit.
[[nodiscard]] cgmath::Vector3<double> NewellSum(std::span<const cgmath::Point3<double>> loop);
/// NewellNormal of `loop` (three points or more) from its NewellSum, `sum`.
[[nodiscard]] std::optional<cgmath::Vector3<double>> NewellNormalOfSum(std::span<const cgmath::Point3<double>> loop,
                                                                     const cgmath::Vector3<double>& sum);

/// @name Polygon sets
/// The frame of the outer loop: origin at its first point, its Newell normal, axes by the
/// branchless orthonormal basis. Callers pass outer loops that have a Newell normal; for one
/// without (or an empty set) every field is NaN, so that no test can succeed against it.
[[nodiscard]] Plane PlaneOfPolygon(const PolygonSet& polygons);
/// PlaneOfPolygon of a set whose outer loop is `outer`.
[[nodiscard]] Plane PlaneOfOuterLoop(std::span<const cgmath::Point3<double>> outer);
/// PlaneOfOuterLoop of an outer loop of three points or more whose NewellSum is `sum`.
[[nodiscard]] Plane PlaneOfOuterLoop(std::span<const cgmath::Point3<double>> outer, const cgmath::Vector3<double>& sum);

/// Inside the outer loop and inside none of the holes, every loop projected into `plane`'s
/// 2D frame and tested with PointInPolygon2D. An empty set contains nothing.
[[nodiscard]] bool PointInPolygonSet(const PolygonSet& polygons, const Plane& plane,
                                     const cgmath::Point2<double>& q);

/// Reverses the point order of every loop; the loop order stays.
void ReverseLoops(PolygonSet& polygons);

/// The set with `offset` added to every point, in the set's own storage.
[[nodiscard]] PolygonSet TranslatePolygonSet(PolygonSet polygons, const cgmath::Vector3<double>& offset);

/// @name Errors
/// Code 1 (geometry or topology) with `message` and no ids.
[[nodiscard]] ModelError GeometryError(std::string message);

}  // namespace model::detail
