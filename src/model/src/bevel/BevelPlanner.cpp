// The bevel planner's driver and its steps, in order: options, neighbourhood, cross-sections,
// corners, cuts of unbevelled edges, strips, rebuilt faces, and the plan in context
// coordinates.
#include "model/src/bevel/BevelPlanner.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cgmath/Tolerance.h"
#include "model/src/bevel/BevelCorners.h"
#include "model/src/bevel/BevelFaceGeometry.h"
#include "model/src/bevel/BevelFaceRebuild.h"
#include "model/src/bevel/BevelPlanKeys.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Faces closer than this (radians) to flat or to folded onto each other cannot be rounded.
constexpr double kWedgeAngleTolerance = 1e-6;
// How far (radians) an angled bevel must stay below a flat cut.
constexpr double kBevelAngleTolerance = cgmath::kDistanceTolerance;
// The smallest measurement transform determinant accepted.
constexpr double kMinimumDeterminant = 1e-15;
// A cut point farther than this from its edge's line is not on it.
constexpr double kCutPointTolerance = 10.0 * cgmath::kDistanceTolerance;
// The angle limit is shown rounded down; this much below a whole degree counts as that degree,
// so that 45 degrees computed as 44.99999999999997 still reads 45.
constexpr double kDegreeRounding = 1e-6;

// Wraps a refusal as a geometry error. The entity list stays empty unless the refusal can name one
// edge to blame, as CheckEdgeCuts and BuildStrips do.
ModelError PlanningError(std::string message, std::vector<EntityId> entities = {}) {
  return ModelError(ModelError::kGeometry, std::move(message), std::move(entities));
}

// --- Options -----------------------------------------------------------------------------------

std::expected<void, ModelError> CheckOptions(const BevelPlanningState& state, std::size_t edgeCount) {
  // The checks run from distance to edge count, and the first that fails decides the message.
  // Comparisons are written as !(x > limit) rather than x <= limit because a NaN makes every
  // comparison false and so ends up refused.
  const BevelOptions& options = state.options;
  if (!std::isfinite(options.distance) || !(options.distance > cgmath::kDistanceTolerance)) {
    return std::unexpected(PlanningError("Bevel distance must be positive."));
  }
  if (options.profile == BevelProfile::Fillet &&
      (options.segments < 1 || options.segments > kMaxFilletSegments)) {
    return std::unexpected(
        PlanningError(fmt::format("Fillet segments must be between 1 and {}.", kMaxFilletSegments)));
  }
  // PlanConversion inverts this transform to bring the result back to context coordinates, so a
  // determinant near zero is refused before any work is done. The absolute value lets mirroring
  // transforms through.
  const double determinant = state.measurement.Determinant();
  if (!std::isfinite(determinant) || !(std::abs(determinant) > kMinimumDeterminant)) {
    return std::unexpected(PlanningError("Bevel requires an invertible measurement transform."));
  }
  if (edgeCount == 0) return std::unexpected(PlanningError("Select edges to bevel."));
  return {};
}

// --- Neighbourhood -----------------------------------------------------------------------------

// Ascending, without repeats.
void SortUnique(std::vector<EntityId>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The context's edges at every end vertex and the faces of each such edge, from the context's
// topology index (ascending ids, as the context's lists hold them).
std::expected<void, ModelError> GatherNeighbourhood(BevelPlanningState& state,
                                                    std::span<const EntityId> edges) {
  ModelState& model = *state.model;
  // Both ends of every selected edge are collected first, then made unique, so a vertex shared by
  // several selected edges is read once. For three edges meeting at one corner, six ends become
  // four vertices.
  std::vector<EntityId> ends;
  ends.reserve(2 * edges.size());
  for (EntityId edge : edges) {
    auto data = BevelRead<EdgeData>(model, edge, EntityKind::Edge);
    if (!data) return std::unexpected(std::move(data.error()));
    ends.push_back((*data)->start);
    ends.push_back((*data)->end);
  }
  SortUnique(ends);
  state.vertexEdges.reserve(ends.size());
  std::vector<EntityId> around;
  for (EntityId vertex : ends) {
    const std::span<const EntityId> atVertex = model.EdgesAtVertex(state.contextIndex, vertex);
    std::vector<EntityId>& listed = state.vertexEdges[vertex];
    listed.assign(atVertex.begin(), atVertex.end());
    around.insert(around.end(), listed.begin(), listed.end());
  }
  // An edge between two gathered vertices is listed at both. Without this step its faces would be
  // appended to edgeFaces twice, and PlanCrossSection would count four uses and refuse the edge.
  SortUnique(around);
  state.edgeFaces.reserve(around.size());
  // Every face has three edges or more, each edge two uses at most when it can be bevelled.
  state.faceRecords.reserve(2 * around.size() / 3 + 1);
  for (EntityId edge : around) {
    std::vector<BevelFaceUse>& faces = state.edgeFaces[edge];
    const std::span<const EntityId> uses = model.EdgeUsesOfEdge(state.contextIndex, edge);
    // The ids are copied out of the index's span before any record is read, so the loop does not
    // depend on that storage while BevelRead works on the model.
    const std::vector<EntityId> useIds(uses.begin(), uses.end());
    for (EntityId use : useIds) {
      auto data = BevelRead<EdgeUseData>(model, use, EntityKind::EdgeUse);
      if (!data) return std::unexpected(std::move(data.error()));
      faces.push_back(BevelFaceUse{(*data)->face, (*data)->reversed});
    }
  }
  return {};
}

// --- Cross-sections ----------------------------------------------------------------------------

struct Setbacks {
  // Distances from the edge, measured inside face A and face B, at which the cross-section begins
  // and ends.
  double a = 0.0;
  double b = 0.0;
};

// Turns the options into one setback per face. The wedge angle theta must lie strictly between 0
// and pi, since the fillet divides by tan(theta / 2) and the angled bevel by sin(theta + alpha).
// PlanCrossSection checks this before calling.
std::expected<Setbacks, ModelError> ComputeSetbacks(const BevelPlanningState& state,
                                                    const BevelEdgePlan& plan, double theta) {
  const BevelOptions& options = state.options;
  const double d = options.distance;
  switch (options.profile) {
    case BevelProfile::Chamfer:
      return Setbacks{d, d};
    case BevelProfile::Fillet: {
      // The distance is the fillet's radius here, not its setback: a circle tangent to both faces
      // touches them at radius / tan(theta / 2). At radius 1 a 90 degree wedge gives a setback of
      // 1, and a sharper 60 degree wedge gives about 1.73.
      const double setback = d / std::tan(theta / 2.0);
      return Setbacks{setback, setback};
    }
    case BevelProfile::Bevel: {
      // The distance applies to the reference face, so the code must know which side that is. A
      // reference that is neither of the edge's two faces is refused here, not during selection.
      const bool onA = plan.referenceFace == plan.faceA.face;
      if (!onA && plan.referenceFace != plan.faceB.face) {
        return std::unexpected(PlanningError("Bevel reference faces must be adjacent to their edges."));
      }
      double other = 0.0;
      if (options.secondDistance) {
        other = *options.secondDistance;
      } else {
        const double alpha = options.angle;
        // The reference face, the other face and the cut form a triangle with angles theta, alpha
        // and pi - theta - alpha. The third angle must stay positive, or the cut never reaches the
        // other face and the sine below drops to zero or less.
        if (!(theta + alpha < std::numbers::pi - kBevelAngleTolerance)) {
          // The message gives the limit in whole degrees. For a wedge of 135 degrees it is 180 -
          // 135 = 45, and the small addition before the floor keeps rounding error from showing
          // 44.
          const double limit = std::floor(180.0 - theta * 180.0 / std::numbers::pi + kDegreeRounding);
          return std::unexpected(PlanningError(
              fmt::format("Bevel angle must be less than {} degrees for these faces.", static_cast<long long>(limit))));
        }
        // Law of sines: the unknown side lies opposite alpha, and the known distance lies opposite
        // the third angle, whose sine equals sin(theta + alpha). With theta 90 degrees, alpha 30
        // degrees and distance 1, this gives 0.5 / 0.866, about 0.577.
        other = std::sin(alpha) * d / std::sin(theta + alpha);
      }
      // The distance goes to whichever side holds the reference face, so the result is in A, B
      // order whatever the caller chose.
      return onA ? Setbacks{d, other} : Setbacks{other, d};
    }
  }
  // A value cast from outside the enumeration.
  return std::unexpected(PlanningError("Unknown bevel profile"));
}

// The arc of radius d in the wedge, tangent to both faces at pA and pB, in n strips.
std::vector<Vector> FilletProfile(const Vector& uA, const Vector& uB, const Vector& pA, const Vector& pB,
                                  double theta, double radius, std::size_t n, Vector& centre) {
  // The sum of two unit directions points along the wedge's bisector, and the centre lies on it at
  // radius / sin(theta / 2) from the edge. In a 90 degree wedge with radius 1 that is 1.414, so
  // the centre is uA + uB.
  const Vector bisector = uA + uB;
  centre = bisector * (radius / std::sin(theta / 2.0) / cgmath::Length(bisector));
  // The arc turns through pi - theta: a flat wedge would need no turn, a sharp one almost a half
  // circle.
  const double phi = std::numbers::pi - theta;
  const Vector a = (pA - centre) / radius;
  const Vector b = (pB - centre) / radius;
  // The end points are stored as given rather than computed from the arc formula, so rounding
  // cannot move them off the faces' setback points.
  std::vector<Vector> profile{pA};
  for (std::size_t k = 1; k < n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n);
    // Spherical interpolation between the two radius directions gives equal angular steps with
    // every point on the circle. With a 90 degree wedge, radius 1 and n = 2, the middle point is
    // 0.293 along each face direction, exactly 1 from the centre. The division by sin(phi) relies
    // on the caller having refused flat and folded wedges.
    profile.push_back(centre + (a * std::sin((1.0 - t) * phi) + b * std::sin(t * phi)) * (radius / std::sin(phi)));
  }
  profile.push_back(pB);
  return profile;
}

// Builds the profile of one edge as offsets from the edge's line, running from face A to face B.
// All lengths and angles are taken in measurement space, so distances mean the same whatever the
// context's own scale.
std::expected<BevelEdgePlan, ModelError> PlanCrossSection(BevelPlanningState& state, EntityId edge,
                                                          std::optional<EntityId> referenceFace) {
  auto data = BevelRead<EdgeData>(*state.model, edge, EntityKind::Edge);
  if (!data) return std::unexpected(std::move(data.error()));
  BevelEdgePlan plan;
  plan.edge = edge;
  plan.start = (*data)->start;
  plan.end = (*data)->end;
  if (referenceFace) {
    plan.referenceFace = *referenceFace;
    plan.hasReference = true;
  }
  // GatherNeighbourhood has filled this entry, because a selected edge is among the edges at its
  // own end vertices.
  const std::vector<BevelFaceUse>& uses = state.edgeFaces[edge];
  // Two uses by the same face are refused as well, since the wedge needs two different faces.
  if (uses.size() != 2 || uses[0].face == uses[1].face) {
    return std::unexpected(PlanningError("Bevel needs edges that join exactly two faces."));
  }
  // Face A is the one that uses the edge forward, whenever there is one. Only when the first use
  // is reversed and the second is not does the order swap; if both are reversed, the first stays A
  // and BuildStrips turns its loops round.
  const std::size_t first = !uses[0].reversed || uses[1].reversed ? 0 : 1;
  plan.faceA = uses[first];
  plan.faceB = uses[1 - first];

  auto start = MappedPosition(state, plan.start);
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = MappedPosition(state, plan.end);
  if (!end) return std::unexpected(std::move(end.error()));
  const double length = cgmath::Distance(*start, *end);
  // Must come before the division below, which would otherwise yield a direction that is not
  // finite.
  if (!(length > cgmath::kDistanceTolerance)) {
    return std::unexpected(PlanningError("Bevel cannot round a zero-length edge."));
  }
  plan.direction = (*end - *start) / length;

  auto uA = InwardFaceDirection(state, plan, plan.faceA);
  if (!uA) return std::unexpected(std::move(uA.error()));
  auto uB = InwardFaceDirection(state, plan, plan.faceB);
  if (!uB) return std::unexpected(std::move(uB.error()));
  // The dot product is read as a cosine. Rounding can push it just past 1 or -1, where acos
  // returns NaN, so it is clamped first.
  const double theta = std::acos(std::clamp(cgmath::Dot(*uA, *uB), -1.0, 1.0));
  // Near pi the faces lie flat and near 0 they fold together. Both are refused before
  // ComputeSetbacks and FilletProfile, whose divisors vanish there.
  if (theta >= std::numbers::pi - kWedgeAngleTolerance) {
    return std::unexpected(PlanningError("Bevel cannot round an edge between coplanar faces."));
  }
  if (theta <= kWedgeAngleTolerance) {
    return std::unexpected(PlanningError("Bevel cannot round an edge between folded faces."));
  }
  auto setbacks = ComputeSetbacks(state, plan, theta);
  if (!setbacks) return std::unexpected(std::move(setbacks.error()));
  const Vector pA = *uA * setbacks->a;
  const Vector pB = *uB * setbacks->b;
  if (state.options.profile == BevelProfile::Fillet) {
    plan.profile = FilletProfile(*uA, *uB, pA, pB, theta, state.options.distance,
                                 SectionIntervals(state.options), plan.filletCentre);
  } else {
    plan.profile = {pA, pB};
  }
  // Extreme distances or angles can still overflow the offsets, so every profile point is checked
  // before corners are built from it.
  for (const Vector& offset : plan.profile) {
    if (auto finite = RequireFinite(cgmath::AsPoint(offset)); !finite) {
      return std::unexpected(std::move(finite.error()));
    }
  }
  return plan;
}

// Reference faces are matched to edges by position. With an empty list each plan gets no
// reference, which suits the profiles that do not use one.
std::expected<void, ModelError> PlanCrossSections(BevelPlanningState& state, std::span<const EntityId> edges,
                                                  std::span<const EntityId> referenceFaces) {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const std::optional<EntityId> reference =
        i < referenceFaces.size() ? std::optional<EntityId>(referenceFaces[i]) : std::nullopt;
    auto plan = PlanCrossSection(state, edges[i], reference);
    if (!plan) return std::unexpected(std::move(plan.error()));
    state.edgePlans.insert_or_assign(edges[i], std::move(*plan));
  }
  return {};
}

// --- Corners and cut edges ---------------------------------------------------------------------

std::expected<void, ModelError> PlanCorners(BevelPlanningState& state) {
  std::vector<EntityId> vertices;
  vertices.reserve(2 * state.edgePlans.size());
  for (const auto& [edge, plan] : state.edgePlans) {
    vertices.push_back(plan.start);
    vertices.push_back(plan.end);
  }
  // Bevelled edges that share an end must have that corner planned once, with all of them taken
  // together.
  SortUnique(vertices);
  // Room for what a corner of three fillets adds at every vertex: a patch, its three corner
  // points and its soft segments.
  const std::size_t n = SectionIntervals(state.options);
  state.workFaces.reserve(state.edgePlans.size() + vertices.size() + state.faceRecords.size());
  state.cornerPoints.reserve(3 * vertices.size());
  if (state.options.profile == BevelProfile::Fillet && n >= 2) {
    // BuildStrips adds at most n - 1 lines along an edge and n across each of its two ends, 3n - 1
    // in all: 11 for n = 4. The second term is room for corner patches.
    state.softSegments.Reserve(state.edgePlans.size() * (3 * n - 1) + vertices.size() * 3 * n * n);
  }
  for (EntityId vertex : vertices) {
    if (auto planned = PlanBevelCorners(state, vertex); !planned) return planned;
  }
  // Leaves each corner face listed once, in ascending order; PlanConversion hands this list on as
  // the faces to replace.
  SortUnique(state.cornerFaces);
  return {};
}

// Every cut point lies on its edge past the vertex, and the cuts from both ends leave part of
// the edge between them.
std::expected<void, ModelError> CheckEdgeCuts(const BevelPlanningState& state) {
  // Sums, per edge, the deepest cut from each end. The cuts are keyed by vertex and edge, so an
  // edge cut at both ends comes up twice here.
  std::map<EntityId, double> cutLengths;
  for (const auto& [key, points] : state.edgeCuts) {
    const auto& [vertex, edge] = key;
    const ModelError tooLarge = PlanningError("Bevel distance is too large for the adjacent edges.", {edge});
    auto p0 = MappedPosition(state, vertex);
    if (!p0) return std::unexpected(std::move(p0.error()));
    auto p1 = MappedFarEnd(state, edge, vertex);
    if (!p1) return std::unexpected(std::move(p1.error()));
    const Vector along = *p1 - *p0;
    const double length = cgmath::Length(along);
    if (!(length > cgmath::kDistanceTolerance)) return std::unexpected(tooLarge);
    double largest = 0.0;
    for (const Point& q : points) {
      // Distance of the cut from the vertex, measured along the edge. Zero or less means the cut
      // falls at or behind the vertex.
      const double s = cgmath::Dot(q - *p0, along) / length;
      // The foot is the cut point's projection onto the edge's line. As the vector has the edge's
      // full length, s is divided by the length again to give a fraction of it.
      const Point foot = *p0 + along * (s / length);
      if (!(s > cgmath::kDistanceTolerance) || !(cgmath::Distance(q, foot) <= kCutPointTolerance)) {
        return std::unexpected(tooLarge);
      }
      // One vertex may cut the same edge at several points, and the deepest decides how much of
      // the edge is left.
      largest = std::max(largest, s);
    }
    double& total = cutLengths[edge];
    total += largest;
    // On an edge of length 10, cuts of 4 and 5 leave a piece between them and pass. Cuts of 4 and
    // 6 meet, and are refused when the second end is reached.
    if (!(total < length - cgmath::kDistanceTolerance)) return std::unexpected(tooLarge);
  }
  return {};
}

// --- Strips ------------------------------------------------------------------------------------

void AddSectionSegments(BevelPlanningState& state, const SampleLoop& section) {
  // Written as k + 1 < size because size - 1 would wrap round on an empty section.
  for (std::size_t k = 0; k + 1 < section.size(); ++k) {
    state.softSegments.Add(CanonicalSegment(section[k].point, section[k + 1].point));
  }
}

// Joins the two end sections of each bevelled edge with n four-sided loops. The sections must be
// complete by now, so this runs after PlanCorners.
std::expected<void, ModelError> BuildStrips(BevelPlanningState& state) {
  const std::size_t n = SectionIntervals(state.options);
  const bool softStrips = state.options.profile == BevelProfile::Fillet && n >= 2;
  for (const auto& [edge, plan] : state.edgePlans) {
    const SampleLoop& start = plan.startSection;
    const SampleLoop& end = plan.endSection;
    // The loops below index both sections up to n, so each needs exactly n + 1 points.
    if (start.size() != n + 1 || end.size() != n + 1) {
      return std::unexpected(PlanningError("Bevel does not support this corner."));
    }
    for (std::size_t k = 0; k <= n; ++k) {
      // Every line from start to end must still run in the edge's own direction. If corners take 6
      // from both ends of an edge of length 10, the result is 4 - 6 = -2 and the strips would turn
      // inside out.
      if (!(cgmath::Dot(end[k].point - start[k].point, plan.direction) > cgmath::kDistanceTolerance)) {
        return std::unexpected(PlanningError("Bevel distance is too large for this edge's length.", {edge}));
      }
    }
    auto record = GetBevelFaceRecord(state, plan.faceA.face);
    if (!record) return std::unexpected(std::move(record.error()));
    // The strips inherit their attributes from face A, whichever face the caller named as
    // reference.
    BevelWorkFace strip{{}, (*record)->data, BevelWorkFaceKind::Settled, false};
    strip.loops.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      // The loop runs from end to start on face A's side, opposite to face A's forward use of the
      // edge, so neighbours traverse their shared line in opposite directions. If face A uses the
      // edge reversed, the loop is turned to match.
      SampleLoop loop{end[k], start[k], start[k + 1], end[k + 1]};
      if (plan.faceA.reversed) std::reverse(loop.begin(), loop.end());
      strip.loops.push_back(std::move(loop));
    }
    if (softStrips) {
      for (std::size_t k = 1; k < n; ++k) {
        state.softSegments.Add(CanonicalSegment(start[k].point, end[k].point));
      }
      if (plan.startSmooth) AddSectionSegments(state, start);
      if (plan.endSmooth) AddSectionSegments(state, end);
    }
    state.workFaces.push_back(std::move(strip));
  }
  // Closes the set after the last strip has been added; PlanConversion copies or walks it later.
  state.softSegments.Seal();
  return {};
}

// --- The plan ----------------------------------------------------------------------------------

class PlanConversion {
 public:
  // CheckOptions must have passed, since the inverse is taken without another check. The state is
  // held by reference and must outlive the conversion.
  explicit PlanConversion(const BevelPlanningState& state)
      : state_(state), inverse_(state.measurement.Inverse()) {}

  // Callable only on an expiring object, because it moves the finished plan out of the member.
  std::expected<BevelPlanData, ModelError> Run() && {
    plan_.stamp.context = state_.contextIndex;
    plan_.replacedFaces.insert(state_.cornerFaces.begin(), state_.cornerFaces.end());
    for (const auto& [key, points] : state_.edgeCuts) {
      // Each cut point, in context coordinates, maps to the edge it lies on. Points that become
      // equal after mapping keep the last edge written.
      for (const Point& q : points) plan_.cutPoints.insert_or_assign(inverse_.ApplyPoint(q), key.second);
    }
    if (inverse_ == cgmath::Affine3<double>::Identity()) {
      // Every point maps to one equal to it.
      plan_.softSegments = state_.softSegments;
    } else {
      plan_.softSegments.Reserve(state_.softSegments.size());
      for (const PointPair& segment : state_.softSegments) {
        const Point a = inverse_.ApplyPoint(segment.first);
        const Point b = inverse_.ApplyPoint(segment.second);
        if (!IsFinitePoint(a) || !IsFinitePoint(b)) return std::unexpected(InvalidBevelFaceError());
        // Mapping can change which end sorts first, so the pair is put in canonical order again.
        plan_.softSegments.Add(CanonicalSegment(a, b));
      }
      plan_.softSegments.Seal();
    }
    std::size_t samples = 0;
    std::size_t loops = 0;
    std::size_t faces = 0;
    for (const BevelWorkFace& face : state_.workFaces) {
      for (const SampleLoop& loop : face.loops) samples += loop.size();
      loops += face.loops.size();
      // A work face that replaces a source stays one face with all its loops, holes included;
      // otherwise every loop becomes a face of its own. A four-strip fillet edge counts as 4, a
      // rebuilt face with one hole as 1.
      faces += face.replacesSource ? 1 : face.loops.size();
    }
    points_.points.reserve(samples);
    points_.vertices.reserve(samples);
    points_.loopEnds.reserve(loops);
    plan_.faces.reserve(faces);
    plan_.previewLoops.reserve(faces);
    for (const BevelWorkFace& face : state_.workFaces) {
      if (face.replacesSource) {
        if (auto added = AddFace(face.loops, face.source); !added) return std::unexpected(std::move(added.error()));
        continue;
      }
      for (const SampleLoop& loop : face.loops) {
        if (auto added = AddFace({&loop, 1}, face.source); !added) return std::unexpected(std::move(added.error()));
        PointLoop preview;
        preview.reserve(loop.size());
        // Preview loops keep the measurement-space points, unlike the planned faces, which AddFace
        // maps back to context coordinates. Only loops that form new faces are previewed.
        for (const BevelSample& sample : loop) preview.push_back(sample.point);
        plan_.previewLoops.push_back(std::move(preview));
      }
    }
    // Runs after the last face, because the keys are assigned from the points of all planned faces
    // together.
    AssignBevelPlanKeys(*state_.model, state_.contextIndex, points_, plan_);
    return std::move(plan_);
  }

 private:
  // A sample standing for a vertex takes the vertex's stored position, so that it meets the
  // vertex exactly.
  std::expected<Point, ModelError> ContextPoint(const BevelSample& sample) const {
    if (!sample.vertex) return inverse_.ApplyPoint(sample.point);
    auto data = BevelRead<VertexData>(*state_.model, *sample.vertex, EntityKind::Vertex);
    if (!data) return std::unexpected(std::move(data.error()));
    return (*data)->position;
  }

  std::expected<void, ModelError> AddFace(std::span<const SampleLoop> loops, const FaceData& source) {
    // The storage is reused between faces, so it must be sized to exactly this face's loops;
    // leftovers from a larger face would be validated too.
    polygons_.resize(loops.size());
    // Taken before any loop is added, so the face covers a half-open range of loops. With 3 loops
    // already stored, a face of 2 loops gets 3 to 5.
    const auto firstLoop = static_cast<std::uint32_t>(points_.loopEnds.size());
    for (std::size_t l = 0; l < loops.size(); ++l) {
      PointLoop& points = polygons_[l];
      points.clear();
      for (const BevelSample& sample : loops[l]) {
        auto point = ContextPoint(sample);
        if (!point) return std::unexpected(std::move(point.error()));
        points.push_back(*point);
        points_.points.push_back(*point);
        points_.vertices.push_back(sample.vertex.value_or(EntityId::Invalid()));
      }
      // Each entry is a running total of points, so a loop starts where the one before it ended:
      // three four-sided loops give 4, 8, 12.
      points_.loopEnds.push_back(static_cast<std::uint32_t>(points_.points.size()));
    }
    // Validation comes after the points are stored, but a failure abandons the whole conversion,
    // so no partial face reaches the caller.
    if (!ValidateExtrusionPolygons(polygons_)) return std::unexpected(InvalidBevelFaceError());
    plan_.faces.push_back(BevelPlannedFace{firstLoop, static_cast<std::uint32_t>(points_.loopEnds.size()),
                                           source.Material(), source.hidden, source.TexturePlacement(),
                                           source.PluginData(), source.Layer()});
    return {};
  }

  const BevelPlanningState& state_;
  cgmath::Affine3<double> inverse_;
  BevelPlanData plan_;
  // Every planned face's points, in plan order, for the keys.
  BevelFacePoints points_;
  // Working storage of the validation.
  PolygonSet polygons_;
};

}  // namespace

// Expects a freshly made state: the steps append to its lists, so leftovers from an earlier run
// would be counted again. Each step reads what earlier ones stored there, and the first refusal
// ends the run.
std::expected<BevelPlanData, ModelError> PlanBevel(BevelPlanningState& state, std::span<const EntityId> edges,
                                                   std::span<const EntityId> referenceFaces) {
  if (auto checked = CheckOptions(state, edges.size()); !checked) return std::unexpected(checked.error());
  if (auto gathered = GatherNeighbourhood(state, edges); !gathered) return std::unexpected(gathered.error());
  if (auto sections = PlanCrossSections(state, edges, referenceFaces); !sections) {
    return std::unexpected(sections.error());
  }
  if (auto corners = PlanCorners(state); !corners) return std::unexpected(corners.error());
  if (auto cuts = CheckEdgeCuts(state); !cuts) return std::unexpected(cuts.error());
  if (auto strips = BuildStrips(state); !strips) return std::unexpected(strips.error());
  if (auto rebuilt = RebuildCornerFaces(state); !rebuilt) return std::unexpected(rebuilt.error());
  OrientCornerPatches(state);
  return PlanConversion(state).Run();
}

}  // namespace model::detail
