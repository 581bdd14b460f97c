// The faces an existing edge bounds, as corners and normals, and planes fitted to one of them
// together with other points: how near geometry lies in a face's plane within the tolerance.
#include <algorithm>
#include <set>

#include "cgmath/Tolerance.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {

std::vector<EdgeFace> FacesOfEdge(const SplitFacesState& split, EntityId edge) {
  const ModelState& state = *split.state;
  // The uses are read before anything below can rebuild the index the span points into.
  std::set<EntityId> ids;
  // The set lists a face once even when several of its uses lie on this edge, and it puts the
  // faces in id order.
  for (EntityId use : split.state->EdgeUsesOfEdge(split.context, edge)) {
    ConstRecordRef record = state.RecordAt(use);
    if (!record.IsDeleted()) ids.insert(record.As<EdgeUseData>().face);
  }
  std::vector<EdgeFace> faces;
  for (EntityId face : ids) {
    const std::optional<Plane> plane = FacePlane(state, face);
    // A face without a plane is left out, so the result can be shorter than the set of faces.
    if (!plane) continue;
    EdgeFace corners{plane->normal, {}};
    for (const auto& loop : FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity())) {
      corners.corners.insert(corners.corners.end(), loop.begin(), loop.end());
    }
    faces.push_back(std::move(corners));
  }
  return faces;
}

// Keeps the given normal and shifts the plane along it to the middle of all offsets. With
// tolerance t and offsets from -0.5t to 1.5t, the spread is 2t and the plane moves by 0.5t,
// leaving the outermost points t away on either side. The normal must have unit length for offsets
// to be distances.
std::optional<Plane> FitFaceWith(const EdgeFace& face, std::span<const cgmath::Point3<double>> points,
                                 const cgmath::Vector3<double>& normal) {
  if (face.corners.empty()) return std::nullopt;
  const cgmath::Point3<double>& origin = face.corners.front();
  // Zero is the offset of the first corner, which serves as the origin.
  double low = 0.0;
  double high = 0.0;
  const auto extend = [&](const cgmath::Point3<double>& p) {
    const double offset = cgmath::Dot(p - origin, normal);
    low = std::min(low, offset);
    high = std::max(high, offset);
  };
  for (const cgmath::Point3<double>& corner : face.corners) extend(corner);
  for (const cgmath::Point3<double>& point : points) extend(point);
  if (!(high - low <= 2.0 * cgmath::kDistanceTolerance)) return std::nullopt;
  // The helper axis must not be nearly parallel to the normal, or the cross product shrinks
  // towards zero. A normal of (1, 0, 0) therefore takes the Y axis.
  const cgmath::Vector3<double> auxiliary = std::abs(normal.x) < 0.9 ? cgmath::Vector3<double>{1.0, 0.0, 0.0}
                                                                       : cgmath::Vector3<double>{0.0, 1.0, 0.0};
  const cgmath::Vector3<double> x = cgmath::Cross(normal, auxiliary);
  Plane plane;
  plane.origin = origin + ((low + high) / 2.0) * normal;
  plane.normal = normal;
  plane.xAxis = x / cgmath::Length(x);
  plane.yAxis = cgmath::Cross(normal, plane.xAxis);
  // The finished plane is tested against each corner and point, so rounding in its origin cannot
  // let one slip outside what Contains accepts.
  const auto held = [&](const cgmath::Point3<double>& p) { return plane.Contains(p); };
  if (!std::all_of(face.corners.begin(), face.corners.end(), held) || !std::all_of(points.begin(), points.end(), held)) {
    return std::nullopt;
  }
  return plane;
}

std::optional<Plane> FitFaceWith(const EdgeFace& face, std::span<const cgmath::Point3<double>> points) {
  return FitFaceWith(face, points, face.normal);
}

}  // namespace model::detail
