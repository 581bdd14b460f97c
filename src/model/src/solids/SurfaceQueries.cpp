// Surface lookups through the operand box trees, the touch test and face coplanarity.
#include "model/src/solids/SurfaceQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/solids/SolidTolerances.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;

/// The storage of one kind of lookup, kept by each thread between its lookups.
struct LookupScratch {
  // Cleared and refilled by lookups rather than freed, so the memory is reused. FindSurfaceAt and
  // ClassifyPoint each own a separate instance, and neither disturbs the other's list.
  std::vector<std::uint64_t> found;
  std::vector<std::uint64_t> stack;
};

/// Polygon indices, ascending, whose boxes pass `test`: every polygon without a tree. Valid
/// until the next lookup with the same scratch.
template <typename Test>
const std::vector<std::uint64_t>& Candidates(const OperandSurface& surface, const Test& test,
                                             LookupScratch& scratch) {
  std::vector<std::uint64_t>& found = scratch.found;
  // Without a tree every index is listed, so callers get the same answer, only with more exact
  // tests.
  if (!surface.boxes) {
    found.resize(surface.polygons.size());
    for (std::uint64_t i = 0; i < found.size(); ++i) found[i] = i;
    return found;
  }
  surface.boxes->Matching(test, found, scratch.stack);
  return found;
}

/// Slab test of the ray from `origin` along `direction` against a box.
bool RayMeetsBox(const Box& box, const Point& origin, const Vector& direction) {
  // Starting at 0 rather than minus infinity rejects boxes that lie wholly behind the origin.
  double nearT = 0.0;
  double farT = std::numeric_limits<double>::infinity();
  const double o[3] = {origin.x, origin.y, origin.z};
  const double d[3] = {direction.x, direction.y, direction.z};
  const double lo[3] = {box.min.x, box.min.y, box.min.z};
  const double hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    // Needs a direction with no zero component; ShellRayDirection, the one passed in this code,
    // has none.
    const double inverse = 1.0 / d[axis];
    double t0 = (lo[axis] - o[axis]) * inverse;
    double t1 = (hi[axis] - o[axis]) * inverse;
    if (t0 > t1) std::swap(t0, t1);
    // Two ulps of slack so that rounding never loses a box the ray grazes.
    t1 *= 1.0000000000000007;
    nearT = std::max(nearT, t0);
    farT = std::min(farT, t1);
    // The ray must be within all three slabs at once. If x allows t from 1 to 2 and y from 3 to 4,
    // nearT becomes 3 and farT 2, and the box is missed.
    if (nearT > farT) return false;
  }
  return true;
}

Box OuterLoopBox(const SurfacePolygon& polygon, double grow) {
  Box box;
  // An empty polygon still returns a box, so that box k keeps belonging to polygon k in
  // SurfacesTouch.
  if (polygon.loops.empty() || polygon.loops.front().empty()) return box;
  for (const Point& p : polygon.loops.front()) box.Extend(p);
  const Vector pad{grow, grow, grow};
  return {box.min - pad, box.max + pad};
}

}  // namespace

std::optional<Vector> FindSurfaceAt(const OperandSurface& surface, const Point& point) {
  const auto contains = [&](const Box& box) { return box.Contains(point); };
  thread_local LookupScratch scratch;
  // Candidates come in ascending order, so where several polygons hold the point, as along a
  // shared edge, the one with the lowest index gives the normal.
  for (std::uint64_t q : Candidates(surface, contains, scratch)) {
    const SurfacePolygon& polygon = surface.polygons[q];
    if (polygon.loops.empty() || polygon.loops.front().empty()) continue;
    const Point& origin = polygon.loops.front().front();
    // The distance to the plane is checked first because the in-polygon test ignores any offset
    // along the normal. The box pad of 2e-7 exceeds this 1e-7, so the box lookup does not drop a
    // polygon that would pass here.
    if (std::abs(cgmath::Dot(point - origin, polygon.normal)) <= kOnSurfaceDistance &&
        PointInSurfacePolygon(polygon, point)) {
      return polygon.normal;
    }
  }
  return std::nullopt;
}

PointClass ClassifyPoint(const OperandSurface& surface, const Point& point) {
  return ClassifyPoint(surface, point, FindSurfaceAt(surface, point));
}

// For callers that already hold the result of FindSurfaceAt, so the lookup is not repeated. A
// point on the surface is reported with its normal and never as inside.
PointClass ClassifyPoint(const OperandSurface& surface, const Point& point, const std::optional<Vector>& onSurface) {
  if (onSurface) return {onSurface, false};
  const Vector direction = ShellRayDirection();
  const auto hit = [&](const Box& box) { return RayMeetsBox(box, point, direction); };
  bool inside = false;
  thread_local LookupScratch scratch;
  // The boxes only narrow the choice: a polygon whose box the ray misses cannot be crossed, so
  // leaving it out does not change the parity.
  for (std::uint64_t q : Candidates(surface, hit, scratch)) {
    if (RayCrossesSurfacePolygon(surface.polygons[q], point, direction)) inside = !inside;
  }
  return {std::nullopt, inside};
}

bool SurfacesTouch(const OperandSurface& a, const OperandSurface& b, double planeTolerance) {
  std::vector<Box> boxes;
  boxes.reserve(b.polygons.size());
  for (const SurfacePolygon& q : b.polygons) boxes.push_back(OuterLoopBox(q, planeTolerance));
  // A separate tree is built because the operand's own boxes are widened by a fixed pad, not by
  // `planeTolerance`.
  BoxTree grown;
  grown.Build(std::move(boxes));
  for (const SurfacePolygon& r : a.polygons) {
    if (r.loops.empty()) continue;
    const Box box = OuterLoopBox(r, planeTolerance);
    const auto overlaps = [&](const Box& other) { return box.Overlaps(other); };
    // Both boxes are grown, so polygons up to twice the tolerance apart along an axis still reach
    // the vertex test.
    for (std::uint64_t q : grown.Matching(overlaps)) {
      const SurfacePolygon& polygon = b.polygons[q];
      if (polygon.loops.empty() || polygon.loops.front().empty()) continue;
      const Point& origin = polygon.loops.front().front();
      for (const Point& v : r.loops.front()) {
        // The distance is to the unbounded plane; the box overlap is what keeps the test to
        // polygons near each other. One outer vertex of `a` within the tolerance settles the
        // answer.
        if (std::abs(cgmath::Dot(v - origin, polygon.normal)) <= planeTolerance) return true;
      }
    }
  }
  return false;
}

std::pair<bool, bool> FaceSurfaceSignature(const Face& face,
                                           const std::array<OperandSurface, 2>& surfaces) {
  const std::optional<Vector> normal = face.Normal();
  if (!normal) return {false, false};
  // One interior point stands for the whole face, and taking it away from the edges keeps
  // neighbouring faces from answering for it. The identity placement means the face must already
  // be in the surfaces' coordinates.
  const std::optional<Point> p =
      InteriorPoint(FaceLoopPoints(face, cgmath::Affine3<double>::Identity()), *normal);
  if (!p) return {false, false};
  return {FindSurfaceAt(surfaces[0], *p).has_value(), FindSurfaceAt(surfaces[1], *p).has_value()};
}

// The test has a direction: the plane comes from the outer loop of `b`, and every vertex of `a`,
// holes included, must lie within the tolerance of it. With a tolerance of 0.001, a single vertex
// 0.002 off the plane is enough to refuse.
bool LiesInPlaneOf(const Face& a, const Face& b, double planeTolerance) {
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  const std::vector<std::vector<Point>> loopsOfB = FaceLoopPoints(b, identity);
  if (loopsOfB.empty()) return false;
  const std::optional<Vector> n = NewellNormal(loopsOfB.front());
  if (!n) return false;
  const Point& origin = loopsOfB.front().front();
  for (const auto& loop : FaceLoopPoints(a, identity)) {
    for (const Point& v : loop) {
      if (std::abs(cgmath::Dot(v - origin, *n)) > planeTolerance) return false;
    }
  }
  return true;
}

}  // namespace model::detail
