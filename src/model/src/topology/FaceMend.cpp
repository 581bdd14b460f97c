// Mending faces out of plane: snapping stray vertices onto a plane, or splitting the face.
#include "model/src/topology/FaceMend.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/FaceMends.h"
#include "model/src/geometry/PlanarFit.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/topology/WarpedFaceSplit.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

// A vertex nearer its plane than this stays where it is; one farther is snapped onto it, so
// that the snapped face keeps a margin below the tolerance.
constexpr double kSnapMargin = 0.5 * cgmath::kDistanceTolerance;

cgmath::Point3<double> Stored(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

PolygonSet FacePoints(const ModelState& state, const std::vector<std::vector<EntityId>>& vertices) {
  PolygonSet points(vertices.size());
  for (std::size_t l = 0; l < vertices.size(); ++l) {
    for (EntityId v : vertices[l]) points[l].push_back(Stored(state, v));
  }
  return points;
}

ModelError CannotMend(EntityId face, std::uint64_t context) {
  return ModelError(ModelError::kGeometry,
                    fmt::format("entity {} lies out of plane and cannot be mended", face.GetValue()), {face},
                    {context});
}

/// The live faces other than `face` that use an edge at one of `vertices`.
std::set<EntityId> NeighbourFaces(ModelState& state, std::uint64_t context, EntityId face,
                                  const std::map<EntityId, cgmath::Point3<double>>& vertices) {
  std::set<EntityId> faces;
  for (const auto& [vertex, position] : vertices) {
    const std::span<const EntityId> edges = state.EdgesAtVertex(context, vertex);
    for (EntityId edge : std::vector<EntityId>(edges.begin(), edges.end())) {
      const std::span<const EntityId> uses = state.EdgeUsesOfEdge(context, edge);
      for (EntityId use : std::vector<EntityId>(uses.begin(), uses.end())) {
        ConstRecordRef record = state.RecordAt(use);
        if (record.IsDeleted()) continue;
        const EntityId other = record.As<EdgeUseData>().face;
        if (other != face && !state.RecordAt(other).IsDeleted()) faces.insert(other);
      }
    }
  }
  return faces;
}

/// Moves the vertices of `face` farther than the margin from `plane` onto it, in a nested
/// writer kept only when the face then lies in one plane and every other face at the moved
/// vertices that did still does.
bool SnapOntoPlane(ModelState& state, std::uint64_t context, EntityId face,
                   const std::vector<std::vector<EntityId>>& vertices, const cgmath::Point3<double>& origin,
                   const cgmath::Vector3<double>& normal) {
  const double length = cgmath::Length(normal);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  const cgmath::Vector3<double> unit = normal / length;
  std::map<EntityId, cgmath::Point3<double>> moves;
  for (const auto& loop : vertices) {
    for (EntityId v : loop) {
      const cgmath::Point3<double> p = Stored(state, v);
      const double distance = cgmath::Dot(p - origin, unit);
      if (!std::isfinite(distance) || std::abs(distance) > kFaceMendReach) return false;
      if (std::abs(distance) > kSnapMargin) moves.emplace(v, p - distance * unit);
    }
  }
  if (moves.empty()) return false;
  std::vector<EntityId> planarNeighbours;
  for (EntityId other : NeighbourFaces(state, context, face, moves)) {
    if (FaceLiesInPlane(state, other)) planarNeighbours.push_back(other);
  }
  MutationWriter snap(state);
  for (const auto& [vertex, position] : moves) {
    snap.Modify(vertex).As<VertexData>().position = position;
  }
  if (!FaceLiesInPlane(state, face)) return false;
  for (EntityId other : planarNeighbours) {
    if (!FaceLiesInPlane(state, other)) return false;
  }
  snap.Commit();
  return true;
}

/// Replaces `face` by planar faces over its own vertices, grown from its triangles.
bool SplitIntoPlanarFaces(ModelState& state, std::uint64_t context, EntityId face) {
  const FaceLoopUseList uses = FaceLoopUses(state, face);
  std::set<EntityId> seen;
  for (const auto& loop : uses) {
    for (const auto& [edge, vertex] : loop) {
      if (!seen.insert(vertex).second) return false;
    }
  }
  const std::optional<FaceSplitPlan> plan = PlanTriangleRegions(state, face, uses, {});
  if (!plan) return false;
  const std::uint64_t firstNew = state.EntityCount();
  MutationWriter split(state);
  if (!ApplyFaceSplitPlan(state, split, context, face, uses, *plan)) return false;
  for (std::uint64_t value = firstNew; value < state.EntityCount(); ++value) {
    ConstRecordRef record = state.RecordAt(EntityId(value));
    if (record.Kind() == EntityKind::Face && !record.IsDeleted() && !FaceLiesInPlane(state, EntityId(value))) {
      return false;
    }
  }
  split.Commit();
  return true;
}

using Point2 = cgmath::Point2<double>;
using Loops2 = std::vector<std::vector<Point2>>;

bool NearOutline(const Loops2& loops, const Point2& q) {
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      if (DistanceToSegment2D(q, loop[i], loop[(i + 1) % loop.size()]) <= cgmath::kDistanceTolerance) return true;
    }
  }
  return false;
}

bool Inside(const Loops2& loops, const Point2& q) {
  for (std::size_t l = 0; l < loops.size(); ++l) {
    if (PointInPolygon2D(loops[l], q) != (l == 0)) return false;
  }
  return true;
}

/// The segments cross at a point clear of every end by more than 1e-9.
bool CrossClear(const Point2& p, const Point2& q, const Point2& r, const Point2& s) {
  const cgmath::Vector2<double> d = q - p;
  const cgmath::Vector2<double> e = s - r;
  const double den = cgmath::Cross(d, e);
  if (den == 0.0) return false;
  const double t = cgmath::Cross(r - p, e) / den;
  const double u = cgmath::Cross(r - p, d) / den;
  if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0)) return false;
  const Point2 at = p + t * d;
  for (const Point2& end : {p, q, r, s}) {
    if (cgmath::Length(end - at) <= cgmath::kDistanceTolerance) return false;
  }
  return true;
}

/// Whether `outer` covers `inner` whole in `outer`'s plane.
bool Covers(const ModelState& state, EntityId outer, EntityId inner) {
  const PolygonSet outerPoints = FacePoints(state, FaceLoopVertices(state, outer));
  const PolygonSet innerPoints = FacePoints(state, FaceLoopVertices(state, inner));
  Plane plane = PlaneOfPolygon(outerPoints);
  if (!IsFinitePoint(plane.normal)) return false;
  const auto project = [&](const PolygonSet& set) {
    Loops2 loops;
    for (const PointLoop& loop : set) {
      std::vector<Point2>& points = loops.emplace_back();
      for (const cgmath::Point3<double>& p : loop) points.push_back(plane.Project(p));
    }
    return loops;
  };
  const Loops2 a = project(outerPoints);
  const Loops2 b = project(innerPoints);
  for (const auto& loop : b) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point2 p = loop[i];
      const Point2 q = loop[(i + 1) % loop.size()];
      for (const Point2& probe : {p, p + 0.5 * (q - p)}) {
        if (!Inside(a, probe) && !NearOutline(a, probe)) return false;
      }
      for (const auto& other : a) {
        for (std::size_t j = 0; j < other.size(); ++j) {
          if (CrossClear(p, q, other[j], other[(j + 1) % other.size()])) return false;
        }
      }
    }
  }
  // A hole of `outer` inside `inner` would be covered by `inner` alone.
  for (const auto& loop : a) {
    for (const Point2& p : loop) {
      if (Inside(b, p) && !NearOutline(b, p)) return false;
    }
  }
  return true;
}

/// No sample of `inner` lies outside `outer` farther than 1e-9 from its outline, and no side of
/// one crosses a side of the other clear of their ends: `inner` lies in `outer`.
bool LoopWithin(std::span<const Point2> inner, std::span<const Point2> outer) {
  if (LoopHasSampleIn(inner, outer, LoopSide::Outside)) return false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    for (std::size_t j = 0; j < outer.size(); ++j) {
      if (CrossClear(inner[i], inner[(i + 1) % inner.size()], outer[j], outer[(j + 1) % outer.size()])) {
        return false;
      }
    }
  }
  return true;
}

/// The loops of a face with holes, projected onto its outline's plane, with their records.
struct ProjectedLoops {
  std::vector<EntityId> loops;
  Loops2 points;
};

std::optional<ProjectedLoops> ProjectFaceLoops(const ModelState& state, EntityId face) {
  const PolygonSet points = FacePoints(state, FaceLoopVertices(state, face));
  if (points.size() < 2) return std::nullopt;
  const Plane plane = PlaneOfPolygon(PolygonSet{points.front()});
  if (!IsFinitePoint(plane.normal)) return std::nullopt;
  ProjectedLoops projected;
  projected.loops = state.RecordAt(face).As<FaceData>().loops.ToVector();
  for (const PointLoop& loop : points) {
    std::vector<Point2>& flat = projected.points.emplace_back();
    for (const cgmath::Point3<double>& p : loop) flat.push_back(plane.Project(p));
  }
  if (projected.loops.size() != projected.points.size()) return std::nullopt;
  return projected;
}

std::vector<EntityId> SortedLoopEdges(const ModelState& state, EntityId loop) {
  std::vector<EntityId> edges;
  for (EntityId use : state.RecordAt(loop).As<LoopData>().edge_uses) {
    edges.push_back(state.RecordAt(use).As<EdgeUseData>().edge);
  }
  std::ranges::sort(edges);
  return edges;
}

/// A live face other than `face` with one loop over the edges of `hole` (a loop of `face`).
std::optional<EntityId> FaceFillingHole(ModelState& state, std::uint64_t context, EntityId face, EntityId hole) {
  const std::vector<EntityId> edges = SortedLoopEdges(state, hole);
  if (edges.empty()) return std::nullopt;
  const std::span<const EntityId> found = state.EdgeUsesOfEdge(context, edges.front());
  for (EntityId use : std::vector<EntityId>(found.begin(), found.end())) {
    ConstRecordPtr record = state.entity_table.Find(use);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::EdgeUse) continue;
    const EntityId other = record->As<EdgeUseData>().face;
    ConstRecordPtr otherRecord = state.entity_table.Find(other);
    if (other == face || otherRecord == nullptr || otherRecord->IsDeleted() ||
        otherRecord->Kind() != EntityKind::Face) {
      continue;
    }
    const auto& loops = otherRecord->As<FaceData>().loops;
    if (loops.size() == 1 && SortedLoopEdges(state, loops.front()) == edges) return other;
  }
  return std::nullopt;
}

/// The hole of `projected` at `k` lies apart from every other hole.
bool HoleApart(const Loops2& projected, std::size_t k) {
  for (std::size_t j = 1; j < projected.size(); ++j) {
    if (j == k) continue;
    if (LoopsCrossOrOverlap(projected[k], projected[j]) ||
        LoopHasSampleIn(projected[k], projected[j], LoopSide::Inside) ||
        LoopHasSampleIn(projected[j], projected[k], LoopSide::Inside)) {
      return false;
    }
  }
  return true;
}

/// The index of a hole of `projected` that the outline lies in, or nothing.
std::optional<std::size_t> HoleHoldingOutline(const Loops2& projected) {
  for (std::size_t k = 1; k < projected.size(); ++k) {
    if (LoopWithin(projected.front(), projected[k])) return k;
  }
  return std::nullopt;
}

/// Gives a hole of `face` that touches or runs along its outline back to it, deleting the face
/// that fills it; true when one was given back.
bool GiveBackAHole(ModelState& state, MutationWriter& writer, std::uint64_t context, EntityId face,
                   const ProjectedLoops& projected) {
  const std::span<const Point2> outline = projected.points.front();
  for (std::size_t k = 1; k < projected.points.size(); ++k) {
    const std::span<const Point2> hole = projected.points[k];
    if (!LoopsCrossOrOverlap(outline, hole) && !LoopHasSampleIn(hole, outline, LoopSide::Outside)) continue;
    if (!LoopWithin(hole, outline) || !HoleApart(projected.points, k)) continue;
    const std::optional<EntityId> filling = FaceFillingHole(state, context, face, projected.loops[k]);
    if (!filling) continue;
    const EntityId loop = projected.loops[k];
    const std::vector<EntityId> uses = writer.Record(loop).As<LoopData>().edge_uses.ToVector();
    for (EntityId use : uses) writer.DeleteEntity(use);
    writer.DeleteEntity(loop);
    std::vector<EntityId> kept = projected.loops;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    writer.Modify(face).As<FaceData>().loops = std::move(kept);
    writer.DeleteFace(*filling);
    return true;
  }
  return false;
}

/// Mends the holes of `face` one at a time, checking the face again after each.
std::uint64_t MendFaceHolesOneByOne(ModelState& state, MutationWriter& writer, std::uint64_t context, EntityId face) {
  std::uint64_t mended = 0;
  while (true) {
    ConstRecordPtr record = state.entity_table.Find(face);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Face) break;
    if (!ValidateFaceHoles(state, face, context, HoleCheck::Complete)) break;
    const std::optional<ProjectedLoops> projected = ProjectFaceLoops(state, face);
    if (!projected) break;
    if (HoleHoldingOutline(projected->points)) {
      writer.DeleteFace(face);
      ++mended;
      break;
    }
    if (!GiveBackAHole(state, writer, context, face, *projected)) break;
    ++mended;
  }
  return mended;
}

/// Some side of hole `k` crosses or runs along a side of hole `j`, or one lies in the other:
/// `j` keeps `k` from going back (the test GiveBackAHole makes of each other hole).
bool HoleKeepsHole(const Loops2& projected, std::size_t k, std::size_t j) {
  return LoopsCrossOrOverlap(projected[k], projected[j]) ||
         LoopHasSampleIn(projected[k], projected[j], LoopSide::Inside) ||
         LoopHasSampleIn(projected[j], projected[k], LoopSide::Inside);
}

/// The pairs of holes (lower index first) whose boxes, widened by twice the tolerance and a
/// few units in the last place, meet: loops whose widened boxes are apart neither touch nor
/// lie in one another. Found by one sweep along the axis over which the holes spread most.
std::vector<std::pair<std::uint32_t, std::uint32_t>> NearHolePairs(const Loops2& projected) {
  struct Box {
    Point2 low;
    Point2 high;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::size_t n = projected.size();
  std::vector<Box> boxes(n);
  std::vector<std::uint32_t> order;
  for (std::size_t k = 1; k < n; ++k) {
    Box box{{kInf, kInf}, {-kInf, -kInf}};
    double largest = 0.0;
    for (const Point2& p : projected[k]) {
      box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y)};
      box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y)};
      largest = std::max({largest, std::abs(p.x), std::abs(p.y)});
    }
    const double pad = 2.0 * cgmath::kDistanceTolerance + 64.0 * std::numeric_limits<double>::epsilon() * largest;
    boxes[k] = {{box.low.x - pad, box.low.y - pad}, {box.high.x + pad, box.high.y + pad}};
    if (!projected[k].empty()) order.push_back(static_cast<std::uint32_t>(k));
  }
  Box spread{{kInf, kInf}, {-kInf, -kInf}};
  for (const std::uint32_t k : order) {
    spread.low = {std::min(spread.low.x, boxes[k].low.x), std::min(spread.low.y, boxes[k].low.y)};
    spread.high = {std::max(spread.high.x, boxes[k].low.x), std::max(spread.high.y, boxes[k].low.y)};
  }
  if (spread.high.y - spread.low.y > spread.high.x - spread.low.x) {
    for (Box& box : boxes) {
      std::swap(box.low.x, box.low.y);
      std::swap(box.high.x, box.high.y);
    }
  }
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    return boxes[a].low.x < boxes[b].low.x || (boxes[a].low.x == boxes[b].low.x && a < b);
  });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> active;
  for (const std::uint32_t k : order) {
    const Box& box = boxes[k];
    std::erase_if(active, [&](std::uint32_t j) { return boxes[j].high.x < box.low.x; });
    for (const std::uint32_t j : active) {
      const Box& other = boxes[j];
      if (box.low.y <= other.high.y && other.low.y <= box.high.y && box.low.x <= other.high.x) {
        pairs.emplace_back(std::min(j, k), std::max(j, k));
      }
    }
    active.push_back(k);
  }
  return pairs;
}

/// The holes of `face` that one-at-a-time GiveBackAHole calls would give back, in their
/// order, with the faces that fill them; nothing when two of the holes that may go back are
/// filled by one face (deleting it changes what the next call finds) or a point is not finite.
std::optional<std::vector<std::pair<std::size_t, EntityId>>> GiveBackOrder(ModelState& state, std::uint64_t context,
                                                                           EntityId face,
                                                                           const ProjectedLoops& projected) {
  const Loops2& points = projected.points;
  for (const auto& loop : points) {
    for (const Point2& p : loop) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
  }
  const std::span<const Point2> outline = points.front();
  const std::size_t n = points.size();
  std::vector<std::optional<EntityId>> filling(n);
  std::set<EntityId> fillers;
  for (std::size_t k = 1; k < n; ++k) {
    const std::span<const Point2> hole = points[k];
    if (!LoopsCrossOrOverlap(outline, hole) && !LoopHasSampleIn(hole, outline, LoopSide::Outside)) continue;
    if (!LoopWithin(hole, outline)) continue;
    filling[k] = FaceFillingHole(state, context, face, projected.loops[k]);
    if (filling[k] && !fillers.insert(*filling[k]).second) return std::nullopt;
  }
  // How many remaining holes keep each candidate back, and which candidates each hole keeps.
  std::vector<std::uint32_t> keptBy(n, 0);
  std::vector<std::vector<std::uint32_t>> keeps(n);
  for (const auto& [a, b] : NearHolePairs(points)) {
    if (filling[a] && HoleKeepsHole(points, a, b)) {
      ++keptBy[a];
      keeps[b].push_back(a);
    }
    if (filling[b] && HoleKeepsHole(points, b, a)) {
      ++keptBy[b];
      keeps[a].push_back(b);
    }
  }
  // Each call gives back the first free candidate; giving one back frees those it kept.
  std::set<std::size_t> free;
  for (std::size_t k = 1; k < n; ++k) {
    if (filling[k] && keptBy[k] == 0) free.insert(k);
  }
  std::vector<std::pair<std::size_t, EntityId>> order;
  while (!free.empty()) {
    const std::size_t k = *free.begin();
    free.erase(free.begin());
    order.emplace_back(k, *filling[k]);
    for (const std::uint32_t kept : keeps[k]) {
      if (--keptBy[kept] == 0) free.insert(kept);
    }
  }
  return order;
}

/// The complete hole check refuses `loops`. A fault of a hole against the outline is one of
/// its faults too, and found without pairing the holes.
bool HolesFault(const PolygonSet& loops, EntityId face, std::uint64_t context) {
  return ValidateFaceHoles(loops, face, context, HoleCheck::OuterOnly) ||
         ValidateFaceHoles(loops, face, context, HoleCheck::Complete);
}

/// Mends the holes of `face` as MendFaceHolesOneByOne does, with one projection, one pass over
/// the holes and one write. The face check only loses faults as holes go back, so the loop
/// stops after the shortest run of `order` that leaves the face passing it.
std::uint64_t MendFaceHoles(ModelState& state, MutationWriter& writer, std::uint64_t context, EntityId face) {
  ConstRecordPtr record = state.entity_table.Find(face);
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Face) return 0;
  if (record->As<FaceData>().loops.size() < 2) return 0;
  const PolygonSet loops = FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  if (!HolesFault(loops, face, context)) return 0;
  const std::optional<ProjectedLoops> projected = ProjectFaceLoops(state, face);
  if (!projected) return 0;
  if (HoleHoldingOutline(projected->points)) {
    writer.DeleteFace(face);
    return 1;
  }
  const std::optional<std::vector<std::pair<std::size_t, EntityId>>> order =
      GiveBackOrder(state, context, face, *projected);
  if (!order || loops.size() != projected->loops.size()) {
    return MendFaceHolesOneByOne(state, writer, context, face);
  }
  if (order->empty()) return 0;
  std::vector<std::size_t> rank(loops.size(), order->size());
  for (std::size_t i = 0; i < order->size(); ++i) rank[(*order)[i].first] = i;
  PolygonSet left;
  const auto passesAfter = [&](std::size_t given) {
    left.clear();
    for (std::size_t l = 0; l < loops.size(); ++l) {
      if (l == 0 || rank[l] >= given) left.push_back(loops[l]);
    }
    return !HolesFault(left, face, context);
  };
  // The face fails the check with none given back; find the fewest that let it pass.
  std::size_t given = order->size();
  if (passesAfter(given)) {
    std::size_t failing = 0;
    while (given - failing > 1) {
      const std::size_t middle = failing + (given - failing) / 2;
      (passesAfter(middle) ? given : failing) = middle;
    }
  }
  std::vector<EntityId> doomed;
  std::vector<EntityId> fillings;
  std::vector<bool> back(loops.size(), false);
  for (std::size_t i = 0; i < given; ++i) {
    const auto& [k, filling] = (*order)[i];
    const EntityId loop = projected->loops[k];
    const auto& uses = writer.Record(loop).As<LoopData>().edge_uses;
    doomed.insert(doomed.end(), uses.begin(), uses.end());
    doomed.push_back(loop);
    fillings.push_back(filling);
    back[k] = true;
  }
  std::vector<EntityId> kept;
  for (std::size_t l = 0; l < projected->loops.size(); ++l) {
    if (!back[l]) kept.push_back(projected->loops[l]);
  }
  writer.DeleteEntities(doomed);
  writer.Modify(face).As<FaceData>().loops = std::move(kept);
  writer.DeleteFaces(fillings);
  return given;
}

/// Runs the per-face `mend` over each face of a copy of `faces`; the faces it deleted.
std::uint64_t MendEachFace(ModelState& state, MutationWriter& writer, std::uint64_t context,
                           std::span<const EntityId> faces,
                           std::uint64_t (*mend)(ModelState&, MutationWriter&, std::uint64_t, EntityId)) {
  std::uint64_t mended = 0;
  for (EntityId face : std::vector<EntityId>(faces.begin(), faces.end())) mended += mend(state, writer, context, face);
  return mended;
}

}  // namespace

bool FaceLiesInPlane(const ModelState& state, EntityId face) {
  return !FindPointOffFlattestPlane(FacePoints(state, FaceLoopVertices(state, face)));
}

bool FaceLiesInPlane(const ModelState& state, EntityId face, PolygonSet& scratch) {
  FaceLoopPositions(state, face, scratch);
  return !FindPointOffFlattestPlane(scratch);
}

std::expected<std::uint64_t, ModelError> MendOutOfPlaneFaces(ModelState& state, MutationWriter& /*writer*/,
                                                             std::uint64_t context, std::span<const EntityId> faces) {
  std::uint64_t mended = 0;
  for (EntityId face : std::vector<EntityId>(faces.begin(), faces.end())) {
    ConstRecordPtr record = state.entity_table.Find(face);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Face) continue;
    const std::vector<std::vector<EntityId>> vertices = FaceLoopVertices(state, face);
    const PolygonSet points = FacePoints(state, vertices);
    if (!FindPointOffFlattestPlane(points)) continue;
    const std::optional<PlaneFit> fit = FitFlattestPlane(points);
    if (!fit || !(fit->spread <= kFaceMendReach)) return std::unexpected(CannotMend(face, context));
    const Plane own = PlaneOfPolygon(points);
    const bool snapped =
        (IsFinitePoint(own.normal) && SnapOntoPlane(state, context, face, vertices, own.origin, own.normal)) ||
        SnapOntoPlane(state, context, face, vertices, fit->origin, fit->normal);
    if (!snapped && !SplitIntoPlanarFaces(state, context, face)) {
      return std::unexpected(CannotMend(face, context));
    }
    ++mended;
  }
  return mended;
}

std::uint64_t MendHoleFaults(ModelState& state, MutationWriter& writer, std::uint64_t context,
                             std::span<const EntityId> faces) {
  return MendEachFace(state, writer, context, faces, MendFaceHoles);
}

std::uint64_t MendHoleFaultsOneByOne(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                     std::span<const EntityId> faces) {
  return MendEachFace(state, writer, context, faces, MendFaceHolesOneByOne);
}

std::expected<void, ModelError> MendContextFaces(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                                 FaceMends& mended) {
  const std::vector<EntityId> faces = state.contexts[context].faces.ToVector();
  std::expected<std::uint64_t, ModelError> flattened = MendOutOfPlaneFaces(state, writer, context, faces);
  if (!flattened) return std::unexpected(std::move(flattened.error()));
  mended.out_of_plane += *flattened;
  std::expected<std::uint64_t, ModelError> covered = MendCoplanarOverlaps(state, writer, context);
  if (!covered) return std::unexpected(std::move(covered.error()));
  mended.covered += *covered;
  return {};
}

}  // namespace model::detail

namespace model::detail {

namespace {

/// Deletes the covered face of each overlap `find` reports until it reports none.
template <typename Find>
std::expected<std::uint64_t, ModelError> MendOverlapsFound(ModelState& state, MutationWriter& writer,
                                                           std::uint64_t context, Find&& find) {
  std::uint64_t mended = 0;
  while (const std::optional<CoplanarOverlap> overlap = find()) {
    EntityId covered;
    if (Covers(state, overlap->first, overlap->second)) {
      covered = overlap->second;
    } else if (Covers(state, overlap->second, overlap->first)) {
      covered = overlap->first;
    } else {
      return std::unexpected(ModelError(ModelError::kGeometry,
                                        fmt::format("entity {} and entity {} overlap in one plane and cannot be mended",
                                                    overlap->first.GetValue(), overlap->second.GetValue()),
                                        {overlap->first, overlap->second}, {context}));
    }
    writer.DeleteFace(covered);
    ++mended;
  }
  return mended;
}

}  // namespace

std::expected<std::uint64_t, ModelError> MendCoplanarOverlaps(ModelState& state, MutationWriter& writer,
                                                              std::uint64_t context) {
  return MendOverlapsFound(state, writer, context, [&] { return FindCoplanarOverlap(state, context); });
}

std::expected<std::uint64_t, ModelError> MendCoplanarOverlapsAtEdges(ModelState& state, MutationWriter& writer,
                                                                     std::uint64_t context,
                                                                     std::span<const EntityId> edges) {
  return MendOverlapsFound(state, writer, context, [&] { return FindCoplanarOverlapAtEdges(state, context, edges); });
}

}  // namespace model::detail

namespace model {

std::vector<std::string> FaceMendNotices(const FaceMends& mends) {
  std::vector<std::string> notices;
  if (mends.out_of_plane > 0) {
    notices.push_back(fmt::format("Repaired {} {} out of plane", mends.out_of_plane,
                                  mends.out_of_plane == 1 ? "face that was" : "faces that were"));
  }
  if (mends.covered > 0) {
    notices.push_back(fmt::format(
        "Removed {} {} covered", mends.covered,
        mends.covered == 1 ? "face that another face in its plane" : "faces that other faces in their plane"));
  }
  return notices;
}

}  // namespace model
