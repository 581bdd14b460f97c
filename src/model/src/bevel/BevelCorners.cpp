// Corner planning for one, two and three bevelled edges at a vertex of three edges.
#include "model/src/bevel/BevelCorners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/bevel/BevelFaceGeometry.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Cross products of two edge vectors at most this long mark a flat corner.
constexpr double kFlatCornerLength = cgmath::kSquaredDistanceTolerance;
// Section samples and apexes closer than this are one point.
constexpr double kSamplePointTolerance = 10.0 * cgmath::kDistanceTolerance;

ModelError UnsupportedCornerError() { return GeometryError("Bevel does not support this corner."); }

bool UsesFace(const BevelEdgePlan& plan, EntityId face) {
  return plan.faceA.face == face || plan.faceB.face == face;
}

bool JoinsFaces(const BevelEdgePlan& plan, EntityId first, EntityId second) {
  return (plan.faceA.face == first && plan.faceB.face == second) ||
         (plan.faceA.face == second && plan.faceB.face == first);
}

// Any vertex other than the plan's start counts as its end, so callers must pass one of the two.
// The samples keep their order from face A to face B at both ends.
void StoreSection(BevelEdgePlan& plan, EntityId vertex, SampleLoop section) {
  (plan.start == vertex ? plan.startSection : plan.endSection) = std::move(section);
}

// The unit normal of the plane spanned by `first` and `second` at a corner, or none when
// they are parallel.
std::optional<Vector> CornerPlaneNormal(const Vector& first, const Vector& second) {
  // The cross product's length is the product of both edge lengths and the sine of their angle, so
  // very short edges fail this test as well as parallel ones. The negated comparison also turns
  // away a NaN length.
  const Vector normal = cgmath::Cross(first, second);
  const double length = cgmath::Length(normal);
  if (!(length > kFlatCornerLength)) return std::nullopt;
  return normal / length;
}

// --- One bevelled edge -----------------------------------------------------------------------

// The edge of `corner` that is not `bevelled`.
EntityId OtherCornerEdge(const FaceCorner& corner, EntityId bevelled) {
  return corner.incoming == bevelled ? corner.outgoing : corner.incoming;
}

// Ends the bevel in the plane of the two other edges at `v`, where `a` borders face A and `b`
// borders face B. The section runs from face A to face B, so its front sample becomes the cut on
// `a` and its back sample the cut on `b`.
std::expected<void, ModelError> PlanOneBevel(BevelPlanningState& state, EntityId v, BevelEdgePlan& e) {
  auto cornerA = FindFaceCorner(state, e.faceA.face, v);
  if (!cornerA) return std::unexpected(std::move(cornerA.error()));
  auto cornerB = FindFaceCorner(state, e.faceB.face, v);
  if (!cornerB) return std::unexpected(std::move(cornerB.error()));
  const EntityId a = OtherCornerEdge(*cornerA, e.edge);
  const EntityId b = OtherCornerEdge(*cornerB, e.edge);
  // OtherCornerEdge hands back the bevelled edge itself when a corner has it on both sides, and
  // both faces may lead to the same other edge. Neither case leaves two distinct edges to span the
  // end plane.
  if (a == e.edge || b == e.edge || a == b) return std::unexpected(UnsupportedCornerError());

  auto p0 = MappedPosition(state, v);
  if (!p0) return std::unexpected(std::move(p0.error()));
  auto farA = MappedFarEnd(state, a, v);
  if (!farA) return std::unexpected(std::move(farA.error()));
  auto farB = MappedFarEnd(state, b, v);
  if (!farB) return std::unexpected(std::move(farB.error()));
  // Swapping the two vectors would only flip the normal. EndSection divides one dot product with
  // it by another, so the sign cancels and the section stays the same.
  const std::optional<Vector> normal = CornerPlaneNormal(*farB - *p0, *farA - *p0);
  if (!normal) return std::unexpected(GeometryError("Bevel cannot end an edge at a flat corner."));

  auto section = EndSection(state, e, *p0, *normal);
  if (!section) return std::unexpected(std::move(section.error()));
  state.edgeCuts[{v, a}].push_back(section->front().point);
  state.edgeCuts[{v, b}].push_back(section->back().point);
  // The third face is the one among the faces of `a` whose corner at `v` lies between `a` and `b`.
  // Its loop may pass them in either order, so the profile records `a` as the edge where the
  // samples begin.
  for (const BevelFaceUse& use : state.edgeFaces[a]) {
    auto corner = FindFaceCorner(state, use.face, v);
    if (!corner) return std::unexpected(std::move(corner.error()));
    if ((corner->incoming == a && corner->outgoing == b) || (corner->incoming == b && corner->outgoing == a)) {
      state.cornerProfiles[{use.face, v}] = CornerProfile{a, *section};
    }
  }
  // The section is moved only now, because the cuts and the corner profiles above copy from it.
  StoreSection(e, v, std::move(*section));
  return {};
}

// --- Two bevelled edges ----------------------------------------------------------------------

// The points of the gap between two sections that differ, without repeats; empty when fewer
// than three remain.
SampleLoop GapLoop(const SampleLoop& first, const SampleLoop& second, std::size_t sharedFirst,
                   const std::vector<std::pair<std::size_t, std::size_t>>& walk) {
  // Goes out along the first section and back along the second. With n = 2 and both sections
  // starting on the shared face at index 0, the order is first[0], first[1], first[2], second[2],
  // second[1]. The second section's shared sample is left out because it equals first[0]. If the
  // two far samples coincide, one is dropped and four points remain.
  SampleLoop collected{first[sharedFirst]};
  for (const auto& [k1, k2] : walk) collected.push_back(first[k1]);
  for (auto it = walk.rbegin(); it != walk.rend(); ++it) collected.push_back(second[it->second]);
  SampleLoop loop;
  for (const BevelSample& sample : collected) {
    if (loop.empty() || sample.point != loop.back().point) loop.push_back(sample);
  }
  while (loop.size() > 1 && loop.back().point == loop.front().point) loop.pop_back();
  if (loop.size() < 3) loop.clear();
  return loop;
}

// Both sections lie in one plane and start at the same join point, so they can differ only on the
// way from the shared face to the unbevelled edge. That difference decides whether the edge gets
// one cut or two, and whether a gap patch is needed.
std::expected<void, ModelError> PlanTwoBevels(BevelPlanningState& state, EntityId v, BevelEdgePlan& e1,
                                              BevelEdgePlan& e2, EntityId unbevelled) {
  const std::size_t n = SectionIntervals(state.options);
  EntityId shared;
  if (UsesFace(e2, e1.faceB.face)) {
    shared = e1.faceB.face;
  } else if (UsesFace(e2, e1.faceA.face)) {
    shared = e1.faceA.face;
  } else {
    return std::unexpected(UnsupportedCornerError());
  }
  auto join = JoinPoint(state, shared, e1, e2);
  if (!join) return std::unexpected(std::move(join.error()));
  auto p0 = MappedPosition(state, v);
  if (!p0) return std::unexpected(std::move(p0.error()));
  auto farU = MappedFarEnd(state, unbevelled, v);
  if (!farU) return std::unexpected(std::move(farU.error()));
  const std::optional<Vector> normal = CornerPlaneNormal(*join - *p0, *farU - *p0);
  if (!normal) return std::unexpected(UnsupportedCornerError());

  auto s1 = EndSection(state, e1, *p0, *normal);
  if (!s1) return std::unexpected(std::move(s1.error()));
  auto s2 = EndSection(state, e2, *p0, *normal);
  if (!s2) return std::unexpected(std::move(s2.error()));
  // Sample 0 of a section lies on its edge's face A and sample n on face B, so `i1` and `i2` index
  // the samples on the shared face. Both are then overwritten with the join point, which makes the
  // sections meet in exactly equal coordinates rather than nearly equal ones.
  const bool firstOnA = e1.faceA.face == shared;
  const bool secondOnA = e2.faceA.face == shared;
  const std::size_t i1 = firstOnA ? 0 : n;
  const std::size_t i2 = secondOnA ? 0 : n;
  (*s1)[i1].point = *join;
  (*s2)[i2].point = *join;

  // Sample pairs walking away from the shared face.
  std::vector<std::pair<std::size_t, std::size_t>> walk;
  bool same = true;
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t k1 = firstOnA ? k : n - k;
    const std::size_t k2 = secondOnA ? k : n - k;
    // Near-equal samples are given one value here, because the `same` flag, the cuts and GapLoop
    // all compare points exactly. Without this step, rounding noise could produce a sliver patch
    // or a second cut right beside the first.
    if (cgmath::Distance((*s1)[k1].point, (*s2)[k2].point) < kSamplePointTolerance) {
      (*s2)[k2].point = (*s1)[k1].point;
    }
    same = same && (*s1)[k1].point == (*s2)[k2].point;
    walk.emplace_back(k1, k2);
  }
  state.cornerPoints[{shared, v}] = *join;

  // `n - i1` turns the shared index into the opposite end: 0 becomes n, and n becomes 0. `far1`
  // and `far2` refer into the sections, so they must be used before StoreSection moves those away.
  std::vector<Point>& cuts = state.edgeCuts[{v, unbevelled}];
  const Point& far1 = (*s1)[n - i1].point;
  const Point& far2 = (*s2)[n - i2].point;
  cuts.push_back(far1);
  if (far2 != far1) cuts.push_back(far2);

  if (!same) {
    SampleLoop gap = GapLoop(*s1, *s2, i1, walk);
    if (!gap.empty()) {
      // The patch takes over the face data of the first edge's face A. An empty gap, with fewer
      // than three distinct points left, adds no patch.
      auto record = GetBevelFaceRecord(state, e1.faceA.face);
      if (!record) return std::unexpected(std::move(record.error()));
      state.workFaces.push_back(
          BevelWorkFace{{std::move(gap)}, (*record)->data, BevelWorkFaceKind::CornerPatch, false});
    }
  }
  StoreSection(e1, v, std::move(*s1));
  StoreSection(e2, v, std::move(*s2));
  return {};
}

// --- Three bevelled edges ----------------------------------------------------------------------

// The first plan of `bevelled` that joins the two faces.
BevelEdgePlan* PlanJoining(std::span<BevelEdgePlan* const> bevelled, EntityId first, EntityId second) {
  for (BevelEdgePlan* plan : bevelled) {
    if (JoinsFaces(*plan, first, second)) return plan;
  }
  return nullptr;
}

// The three faces around the corner in cycle order, starting with the first edge's faces.
std::optional<std::array<EntityId, 3>> FaceCycle(std::span<BevelEdgePlan* const> bevelled) {
  // Extends the cycle through the second face only. For edges joining (F1, F2), (F3, F1) and (F2,
  // F3), the list starts as F1, F2; the second edge does not touch F2, and the third adds F3. If
  // both other edges touch F2 the list grows to four and is refused. That some edge joins F3 back
  // to F1 is left for PlanThreeBevels to find out.
  std::vector<EntityId> faces{bevelled[0]->faceA.face, bevelled[0]->faceB.face};
  for (std::size_t i = 1; i < bevelled.size(); ++i) {
    const BevelEdgePlan& plan = *bevelled[i];
    if (plan.faceA.face == faces[1]) {
      faces.push_back(plan.faceB.face);
    } else if (plan.faceB.face == faces[1]) {
      faces.push_back(plan.faceA.face);
    }
  }
  if (faces.size() != 3 || faces[2] == faces[0] || faces[2] == faces[1]) return std::nullopt;
  return std::array<EntityId, 3>{faces[0], faces[1], faces[2]};
}

// The samples of the corner patch's grid, row by row: row 0 runs along `r` backwards, column 0
// along `q`, the diagonal along `s`; inner samples blend the three.
std::expected<std::vector<SampleLoop>, ModelError> PatchGrid(const SampleLoop& q, const SampleLoop& r,
                                                             const SampleLoop& s, std::size_t n,
                                                             const std::optional<Point>& centre,
                                                             double radius) {
  // Row `row` has n + 1 - row samples, so the grid is a triangle. Its corners are r[n] at the
  // start of row 0, s[n] at the end of row 0 and s[0] in row n. The caller must pass curves whose
  // ends meet there: q[0] with r[n], r[0] with s[n], and q[n] with s[0].
  std::vector<SampleLoop> rows(n + 1);
  for (std::size_t row = 0; row <= n; ++row) rows[row].reserve(n + 1 - row);
  for (std::size_t k = 0; k < n; ++k) rows[0].push_back(r[n - k]);
  rows[0].push_back(s[n]);
  for (std::size_t row = 1; row <= n; ++row) {
    for (std::size_t j = 0; j + row <= n; ++j) {
      if (j == n - row) {
        rows[row].push_back(s[n - row]);
        continue;
      }
      if (j == 0) {
        rows[row].push_back(q[row]);
        continue;
      }
      // Each inner sample averages three interpolations between border samples: along the line of
      // constant row + j, along the row and along the column. For n = 3 the one inner sample has
      // row = 1 and j = 1, and averages the midpoints of q[2] and r[1], q[1] and s[2], and r[2]
      // and s[1]. Border samples were handled above, so row and j are at least 1 and their sum is
      // below n, which keeps all three denominators positive.
      const double fj = static_cast<double>(j);
      const double fr = static_cast<double>(row);
      const Point& qa = q[row + j].point;
      const Point i1 = qa + (r[n - row - j].point - qa) * (fj / (fr + fj));
      const Point& qb = q[row].point;
      const Point i2 = qb + (s[n - row].point - qb) * (fj / static_cast<double>(n - row));
      const Point& rc = r[n - j].point;
      const Point i3 = rc + (s[j].point - rc) * (fr / static_cast<double>(n - j));
      Point p = cgmath::AsPoint((i1.AsVector() + i2.AsVector() + i3.AsVector()) / 3.0);
      // Only inner samples are pushed out to the sphere; border samples stay as they are, so the
      // patch still matches the bevel sections. A sample lying on the centre would divide by zero,
      // hence the finite check comes after this step.
      if (centre) {
        const Vector out = p - *centre;
        p = *centre + out * (radius / cgmath::Length(out));
      }
      if (auto finite = RequireFinite(p); !finite) return std::unexpected(std::move(finite.error()));
      rows[row].push_back(BevelSample{p, std::nullopt});
    }
  }
  return rows;
}

std::expected<void, ModelError> PlanThreeBevels(BevelPlanningState& state, EntityId v,
                                                std::span<BevelEdgePlan* const> bevelled) {
  const std::size_t n = SectionIntervals(state.options);
  const std::optional<std::array<EntityId, 3>> faces = FaceCycle(bevelled);
  if (!faces) return std::unexpected(UnsupportedCornerError());
  const auto face = [&](std::size_t i) { return (*faces)[i % 3]; };

  // Face i meets face i + 2 across the `previous` edge and face i + 1 across the `next` one, with
  // indices taken modulo 3. Checking `next` for all three faces is also what lets the loop below
  // dereference PlanJoining without a test.
  std::array<Point, 3> joins;
  for (std::size_t i = 0; i < 3; ++i) {
    BevelEdgePlan* previous = PlanJoining(bevelled, face(i), face(i + 2));
    BevelEdgePlan* next = PlanJoining(bevelled, face(i), face(i + 1));
    if (previous == nullptr || next == nullptr || previous == next) {
      return std::unexpected(UnsupportedCornerError());
    }
    auto join = JoinPoint(state, face(i), *previous, *next);
    if (!join) return std::unexpected(std::move(join.error()));
    joins[i] = *join;
    state.cornerPoints[{face(i), v}] = *join;
  }
  const auto joinOn = [&](EntityId f) { return joins[f == face(0) ? 0 : (f == face(1) ? 1 : 2)]; };

  const bool fillet = state.options.profile == BevelProfile::Fillet;
  std::array<SampleLoop, 3> sigma;
  std::array<std::optional<Point>, 3> apexes;
  for (std::size_t i = 0; i < 3; ++i) {
    BevelEdgePlan& x = *PlanJoining(bevelled, face(i), face(i + 1));
    const Point pa = joinOn(x.faceA.face);
    const Point pb = joinOn(x.faceB.face);
    const double chordLength = cgmath::Distance(pa, pb);
    if (!(chordLength > cgmath::kDistanceTolerance)) {
      return std::unexpected(GeometryError("Bevel distance is too large for this corner."));
    }
    // The end plane must hold both joins, so its normal is the edge direction with its part along
    // the chord removed. For direction (1, 0, 0) and chord (0.6, 0.8, 0), w is (0.64, -0.48, 0),
    // its length 0.8 and u is (0.8, -0.6, 0), which is perpendicular to the chord. A direction
    // parallel to the chord leaves no such normal.
    const Vector chord = (pb - pa) / chordLength;
    const Vector w = x.direction - chord * cgmath::Dot(x.direction, chord);
    const double wLength = cgmath::Length(w);
    if (!(wLength > cgmath::kDistanceTolerance)) return std::unexpected(UnsupportedCornerError());
    const Vector u = w / wLength;
    auto section = EndSection(state, x, pa, u);
    if (!section) return std::unexpected(std::move(section.error()));
    // The end samples take the exact join values, so neighbouring sections and the patch share
    // identical points.
    section->front().point = pa;
    section->back().point = pb;
    if (fillet) {
      auto start = MappedPosition(state, x.start);
      if (!start) return std::unexpected(std::move(start.error()));
      // `c0` is a point on the fillet's axis, and the apex is where that axis crosses the end
      // plane. The divisor equals `wLength`, which was checked above, so it cannot be zero.
      const Point c0 = *start + x.filletCentre;
      const double t = cgmath::Dot(pa - c0, u) / cgmath::Dot(x.direction, u);
      apexes[i] = c0 + x.direction * t;
    }
    // `sigma[i]` is a copy that always runs from the join on face i to the join on face i + 1,
    // reversed where the plan runs the other way. The plan itself keeps its order from face A to
    // face B.
    sigma[i] = *section;
    if (x.faceA.face != face(i)) std::reverse(sigma[i].begin(), sigma[i].end());
    const bool smooth = fillet && n >= 2;
    (x.start == v ? x.startSmooth : x.endSmooth) = smooth;
    StoreSection(x, v, std::move(*section));
  }

  // A common centre exists only if all three axes cross their end planes at nearly one point.
  // Otherwise, and for profiles other than a fillet, the inner samples stay at their blended
  // positions.
  std::optional<Point> centre;
  if (fillet && apexes[0] && apexes[1] && apexes[2] &&
      cgmath::Distance(*apexes[1], *apexes[0]) < kSamplePointTolerance &&
      cgmath::Distance(*apexes[2], *apexes[0]) < kSamplePointTolerance) {
    centre = apexes[0];
  }
  // The argument order makes the curves meet as PatchGrid needs: the grid starts at the join on
  // face 2, row 0 ends at the join on face 1, and the last row is the join on face 0.
  auto rows = PatchGrid(sigma[2], sigma[1], sigma[0], n, centre, state.options.distance);
  if (!rows) return std::unexpected(std::move(rows.error()));

  auto record = GetBevelFaceRecord(state, face(0));
  if (!record) return std::unexpected(std::move(record.error()));
  BevelWorkFace patch{{}, (*record)->data, BevelWorkFaceKind::CornerPatch, false};
  // Row r holds n - r triangles pointing one way and n - r - 1 the other: n * n in all.
  patch.loops.reserve(n * n);
  PatchBuilder builder{patch, state, n};
  for (std::size_t row = 0; row < n; ++row) {
    const SampleLoop& here = (*rows)[row];
    const SampleLoop& above = (*rows)[row + 1];
    for (std::size_t j = 0; j + row < n; ++j) {
      AddPatchTriangle(builder, here[j], above[j], here[j + 1]);
      // The second triangle needs two neighbours in the shorter row above, so it is left out at
      // the end of each row. For n = 2, row 0 gives three triangles and row 1 gives one. Both
      // kinds are listed in the same turning direction, which keeps the patch consistently
      // oriented.
      if (j + row + 2 <= n) AddPatchTriangle(builder, above[j], above[j + 1], here[j + 1]);
    }
  }
  state.workFaces.push_back(std::move(patch));
  return {};
}

}  // namespace

void AddPatchTriangle(PatchBuilder& builder, const BevelSample& a, const BevelSample& b,
                      const BevelSample& c) {
  builder.patch.loops.push_back({a, b, c});
  if (builder.state.options.profile != BevelProfile::Fillet || builder.intervals < 2) return;
  // A side inside the patch is added twice, once by each of its two triangles, and in opposite
  // directions.
  builder.state.softSegments.Add(CanonicalSegment(a.point, b.point));
  builder.state.softSegments.Add(CanonicalSegment(b.point, c.point));
  builder.state.softSegments.Add(CanonicalSegment(c.point, a.point));
}

std::expected<void, ModelError> PlanBevelCorners(BevelPlanningState& state, EntityId vertex) {
  const std::vector<EntityId>& edges = state.vertexEdges[vertex];
  if (edges.size() != 3) {
    return std::unexpected(GeometryError("Bevel supports edge ends where exactly three edges meet."));
  }
  // These pointers lead into `state.edgePlans`, so no corner step may remove a plan while they are
  // in use.
  std::vector<BevelEdgePlan*> bevelled;
  EntityId unbevelled;
  for (EntityId edge : edges) {
    if (const auto plan = state.edgePlans.find(edge); plan != state.edgePlans.end()) {
      bevelled.push_back(&plan->second);
    } else {
      unbevelled = edge;
    }
    for (const BevelFaceUse& use : state.edgeFaces[edge]) {
      // The corner itself is not used here. The call refuses a face that touches the vertex twice
      // or not at all before any section, cut or patch is planned.
      auto corner = FindFaceCorner(state, use.face, vertex);
      if (!corner) return std::unexpected(std::move(corner.error()));
      state.cornerFaces.push_back(use.face);
    }
  }
  switch (bevelled.size()) {
    case 1:
      return PlanOneBevel(state, vertex, *bevelled[0]);
    case 2:
      return PlanTwoBevels(state, vertex, *bevelled[0], *bevelled[1], unbevelled);
    case 3:
      return PlanThreeBevels(state, vertex, bevelled);
    default:
      // The planner passes only vertices that end a planned edge.
      return std::unexpected(UnsupportedCornerError());
  }
}

}  // namespace model::detail
