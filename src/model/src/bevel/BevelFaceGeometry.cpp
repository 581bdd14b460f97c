// Face records, face corners, inward directions, end sections and join points.
#include "model/src/bevel/BevelFaceGeometry.h"

#include <cmath>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Below this, two nearly parallel directions count as parallel (a sine or a cosine).
constexpr double kAngleTolerance = cgmath::kDistanceTolerance;

ModelError DegenerateFaceError() { return GeometryError("Bevel cannot use a degenerate face."); }

// The corners of one loop, and (when `outer` is given) the mapped positions of its vertices.
std::expected<std::vector<FaceCorner>, ModelError> ReadLoopCorners(const BevelPlanningState& state,
                                                                   EntityId loop,
                                                                   std::vector<Point>* outer) {
  const ModelState& model = *state.model;
  auto loopData = BevelRead<LoopData>(model, loop, EntityKind::Loop);
  if (!loopData) return std::unexpected(std::move(loopData.error()));
  const auto& uses = (*loopData)->edge_uses;
  std::vector<EntityId> edges;
  std::vector<EntityId> starts;
  edges.reserve(uses.size());
  starts.reserve(uses.size());
  for (EntityId use : uses) {
    auto useData = BevelRead<EdgeUseData>(model, use, EntityKind::EdgeUse);
    if (!useData) return std::unexpected(std::move(useData.error()));
    auto edge = BevelRead<EdgeData>(model, (*useData)->edge, EntityKind::Edge);
    if (!edge) return std::unexpected(std::move(edge.error()));
    edges.push_back((*useData)->edge);
    // A reversed use travels its edge from end to start, so its first vertex is the edge's end.
    starts.push_back((*useData)->reversed ? (*edge)->end : (*edge)->start);
  }
  std::vector<FaceCorner> corners;
  corners.reserve(uses.size());
  const std::size_t m = uses.size();
  for (std::size_t i = 0; i < m; ++i) {
    // Corner i lies between the previous use's edge and its own. Adding m before the modulo keeps
    // the unsigned index from wrapping: for m = 4 and i = 0 the incoming edge is number 3. This is
    // why all edges are gathered first. An empty loop gives no corners and never reaches the
    // modulo.
    corners.push_back(FaceCorner{starts[i], edges[(i + m - 1) % m], edges[i]});
    if (outer != nullptr) {
      auto position = MappedPosition(state, starts[i]);
      if (!position) return std::unexpected(std::move(position.error()));
      outer->push_back(*position);
    }
  }
  return corners;
}

}  // namespace

// Reads a face once and serves later calls from `state.faceRecords`, so the model must not change
// while planning goes on. A record is stored only when complete; a failed read leaves nothing
// behind. The returned pointer refers to the stored entry, not to a copy.
std::expected<const BevelFaceRecord*, ModelError> GetBevelFaceRecord(BevelPlanningState& state,
                                                                      EntityId face) {
  if (const auto found = state.faceRecords.find(face); found != state.faceRecords.end()) {
    return &found->second;
  }
  auto data = BevelRead<FaceData>(*state.model, face, EntityKind::Face);
  if (!data) return std::unexpected(std::move(data.error()));
  BevelFaceRecord record;
  record.data = **data;
  std::vector<Point> outer;
  // Loop 0 is taken as the outer boundary, and it alone supplies the points for the normal. The
  // corners of the other loops are kept as well, so FindFaceCorner can find vertices on them.
  for (std::size_t i = 0; i < record.data.loops.size(); ++i) {
    auto corners = ReadLoopCorners(state, record.data.loops[i], i == 0 ? &outer : nullptr);
    if (!corners) return std::unexpected(std::move(corners.error()));
    record.corners.push_back(std::move(*corners));
  }
  const std::optional<Vector> normal = NewellNormal(outer);
  if (!normal) return std::unexpected(DegenerateFaceError());
  record.normal = *normal;
  return &state.faceRecords.emplace(face, std::move(record)).first->second;
}

std::expected<FaceCorner, ModelError> FindFaceCorner(BevelPlanningState& state, EntityId face,
                                                     EntityId vertex) {
  auto record = GetBevelFaceRecord(state, face);
  if (!record) return std::unexpected(std::move(record.error()));
  std::optional<FaceCorner> found;
  // The search goes on after the first match, since a second corner at the same vertex, in this
  // loop or another, would make the answer ambiguous.
  for (const std::vector<FaceCorner>& loop : (*record)->corners) {
    for (const FaceCorner& corner : loop) {
      if (corner.vertex != vertex) continue;
      if (found) return std::unexpected(GeometryError("Bevel cannot round a corner that a face touches twice."));
      found = corner;
    }
  }
  if (!found) return std::unexpected(GeometryError("Bevel found an inconsistent face corner."));
  return *found;
}

std::expected<Vector, ModelError> InwardFaceDirection(BevelPlanningState& state,
                                                      const BevelEdgePlan& edge,
                                                      const BevelFaceUse& use) {
  auto record = GetBevelFaceRecord(state, use.face);
  if (!record) return std::unexpected(std::move(record.error()));
  // The cross product of the normal and the direction of travel points to the left of that travel.
  // With normal (0, 0, 1) and travel along (1, 0, 0) it gives (0, 1, 0). A reversed use travels
  // against the edge's direction, so the direction is negated first; otherwise the result would
  // point out of the face.
  const Vector along = use.reversed ? -edge.direction : edge.direction;
  const Vector inward = cgmath::Cross((*record)->normal, along);
  const double length = cgmath::Length(inward);
  if (!(length > kAngleTolerance) || !std::isfinite(length)) {
    return std::unexpected(DegenerateFaceError());
  }
  return inward / length;
}

// Slides each profile offset along the edge until it meets the plane through `point`. The offsets
// are always measured from the edge's start, even for the section at its other end. Profile order
// is kept, so callers can rely on the front and back samples belonging to face A and face B.
std::expected<SampleLoop, ModelError> EndSection(BevelPlanningState& state, const BevelEdgePlan& edge,
                                                 const Point& point, const Vector& normal) {
  // This is compared with a fixed tolerance, so `normal` should have unit length. Near zero, the
  // edge runs along the plane and its offset lines never cross it at a usable distance.
  const double denominator = cgmath::Dot(edge.direction, normal);
  if (!(std::abs(denominator) > kAngleTolerance)) {
    return std::unexpected(GeometryError("Bevel cannot end an edge that lies in its end corner's plane."));
  }
  auto base = MappedPosition(state, edge.start);
  if (!base) return std::unexpected(std::move(base.error()));
  SampleLoop section;
  section.reserve(edge.profile.size());
  for (const Vector& offset : edge.profile) {
    const Point q = *base + offset;
    // For an edge from the origin along (1, 0, 0), a plane through (4, 0, 0) with normal (1, 0, 0)
    // and offset (0, 2, 0), t is 4 and the sample (4, 2, 0).
    const double t = cgmath::Dot(point - q, normal) / denominator;
    const Point sample = q + edge.direction * t;
    if (auto finite = RequireFinite(sample); !finite) return std::unexpected(std::move(finite.error()));
    section.push_back(BevelSample{sample, std::nullopt});
  }
  return section;
}

// Finds where the two bevels' boundary lines on `face` meet. Both edges must use that face: one
// that is not an edge's face A is taken to be its face B.
std::expected<Point, ModelError> JoinPoint(BevelPlanningState& state, EntityId face,
                                           const BevelEdgePlan& first, const BevelEdgePlan& second) {
  const std::size_t n = SectionIntervals(state.options);
  const std::size_t k1 = first.faceA.face == face ? 0 : n;
  const std::size_t k2 = second.faceA.face == face ? 0 : n;
  const Vector& d1 = first.direction;
  const Vector& d2 = second.direction;
  const double a = cgmath::Dot(d1, d1);
  const double b = cgmath::Dot(d1, d2);
  const double c = cgmath::Dot(d2, d2);
  // Divided by a * c, this is the squared sine of the angle between the edges, so the test does
  // not depend on how long the direction vectors are.
  const double determinant = a * c - b * b;
  if (!(determinant > kAngleTolerance * a * c)) {
    return std::unexpected(GeometryError("Bevel does not yet join collinear beveled edges."));
  }
  auto start1 = MappedPosition(state, first.start);
  if (!start1) return std::unexpected(std::move(start1.error()));
  auto start2 = MappedPosition(state, second.start);
  if (!start2) return std::unexpected(std::move(start2.error()));
  const Point p1 = *start1 + first.profile[k1];
  const Point p2 = *start2 + second.profile[k2];
  const Vector w = p1 - p2;
  // `s` and `t` give the closest points of the two lines. For p1 = (0, 1, 0) along (1, 0, 0) and
  // p2 = (1, 0, 0) along (0, 1, 0), both are 1 and the lines meet at (1, 1, 0). Rounding can keep
  // the lines from quite touching, so the midpoint is used and neither edge is favoured.
  const double s = (b * cgmath::Dot(d2, w) - c * cgmath::Dot(d1, w)) / determinant;
  const double t = (a * cgmath::Dot(d2, w) - b * cgmath::Dot(d1, w)) / determinant;
  const Point join = cgmath::Midpoint(p1 + d1 * s, p2 + d2 * t);
  if (auto finite = RequireFinite(join); !finite) return std::unexpected(std::move(finite.error()));
  return join;
}

}  // namespace model::detail
