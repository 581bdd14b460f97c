// The planes in which a new segment's edges may bound faces: one per distinct plane through
// the segment's line and an edge near it, oriented by the lowest-id edge of the plane.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

struct LineFrame {
  cgmath::Point3<double> a;
  cgmath::Vector3<double> u;
  double lengthU;
};

bool OnSegmentLine(const LineFrame& line, const cgmath::Point3<double>& x) {
  return cgmath::Length(cgmath::Cross(x - line.a, line.u)) <= cgmath::kDistanceTolerance * line.lengthU;
}

double DistanceFromLine(const LineFrame& line, const cgmath::Point3<double>& x) {
  const cgmath::Vector3<double> d = line.u / line.lengthU;
  const cgmath::Vector3<double> w = x - line.a;
  return cgmath::Length(w - cgmath::Dot(w, d) * d);
}

void Flip(Plane& plane) {
  plane.normal = -plane.normal;
  plane.yAxis = -plane.yAxis;
}

// A snapshotted face: the corners of all its loops and its outer loop's normal.
struct FaceCorners {
  std::vector<cgmath::Point3<double>> corners;
  std::optional<cgmath::Vector3<double>> normal;
};

// The outer loop's Newell normal from differences to its first corner, which keep their
// rounding small far from the origin; empty for a loop without one.
std::optional<cgmath::Vector3<double>> OuterNormal(const std::vector<cgmath::Point3<double>>& outer) {
  if (outer.size() < 3) return std::nullopt;
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  for (std::size_t i = 1; i + 1 < outer.size(); ++i) {
    sum += cgmath::Cross(outer[i] - outer.front(), outer[i + 1] - outer.front());
  }
  const double length = cgmath::Length(sum);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return sum / length;
}

// Read from the snapshot's edge records, erased ones included: a divided edge's pieces have
// no uses yet.
FaceCorners CornersOf(const ModelState& state, const FaceSnapshot& snapshot) {
  FaceCorners face;
  for (std::size_t l = 0; l < snapshot.loops.size(); ++l) {
    const LoopRecord& loop = snapshot.loops[l];
    std::vector<cgmath::Point3<double>> points;
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      points.push_back(PayloadOf<VertexData>(state, loop.reversed[i] ? edge.end : edge.start).position);
    }
    if (l == 0) face.normal = OuterNormal(points);
    face.corners.insert(face.corners.end(), points.begin(), points.end());
  }
  return face;
}

bool HoldsAll(const Plane& plane, const std::vector<cgmath::Point3<double>>& points) {
  return std::all_of(points.begin(), points.end(), [&](const cgmath::Point3<double>& p) { return plane.Contains(p); });
}

// The plane along `normal` midway between the extreme offsets of `points` (x axis along the
// segment), or nothing where it leaves one of them farther than the tolerance.
std::optional<Plane> PlaneAlong(const SplitFacesState& split, const cgmath::Vector3<double>& normal,
                                const std::vector<cgmath::Point3<double>>& points) {
  const cgmath::Vector3<double> direction = split.end - split.start;
  const cgmath::Vector3<double> along = direction - cgmath::Dot(direction, normal) * normal;
  const double length = cgmath::Length(along);
  if (!(length > 0.0)) return std::nullopt;
  double low = 0.0;
  double high = 0.0;
  for (const cgmath::Point3<double>& p : points) {
    const double offset = cgmath::Dot(p - split.start, normal);
    low = std::min(low, offset);
    high = std::max(high, offset);
  }
  Plane plane;
  plane.origin = split.start + ((low + high) / 2.0) * normal;
  plane.normal = normal;
  plane.xAxis = along / length;
  plane.yAxis = cgmath::Cross(plane.normal, plane.xAxis);
  if (!HoldsAll(plane, points)) return std::nullopt;
  return plane;
}

}  // namespace

std::vector<EntityId> CollectTouchedVertices(const SplitFacesState& split) {
  const ModelState& state = *split.state;
  std::set<EntityId> vertices;
  auto addEdge = [&](EntityId id) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    vertices.insert(edge.start);
    vertices.insert(edge.end);
  };
  for (EntityId edge : split.new_edges) addEdge(edge);
  for (const auto& [edge, pieces] : split.pieces) {
    if (pieces.size() < 2) continue;
    for (EntityId piece : pieces) addEdge(piece);
  }
  return {vertices.begin(), vertices.end()};
}

std::optional<Plane> PlaneThroughSegmentAndEdge(const SplitFacesState& split, EntityId id) {
  const ModelState& state = *split.state;
  const EdgeData& edge = PayloadOf<EdgeData>(state, id);
  const cgmath::Point3<double> s = PayloadOf<VertexData>(state, edge.start).position;
  const cgmath::Point3<double> e = PayloadOf<VertexData>(state, edge.end).position;
  std::optional<Plane> plane = MakePlane(split.start, split.end - split.start, e - s);
  if (!plane || !plane->Contains(s)) return std::nullopt;
  return plane;
}

bool EdgeLiesInPlane(const SplitFacesState& split, const Plane& plane, EntityId id) {
  const ModelState& state = *split.state;
  const EntityRecord* record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return false;
  if (state.FindOwnerContext(id) != split.context) return false;
  const EdgeData& edge = std::get<EdgeData>(record->payload);
  return plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
         plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
}

void FindCandidatePlanes(SplitFacesState& split) {
  ModelState& state = *split.state;
  const LineFrame line{split.start, split.end - split.start,
                       cgmath::Length(split.end - split.start)};

  // Edges at the touched vertices, following chains along the segment's line. Each edge's
  // ends are read once, here; the planes below are made from what the walk kept.
  struct NearEdge {
    EntityId id;
    cgmath::Point3<double> start;
    cgmath::Point3<double> end;
  };
  std::vector<EntityId> stack = CollectTouchedVertices(split);
  std::unordered_set<EntityId, IdHash> visited(stack.begin(), stack.end());
  std::unordered_set<EntityId, IdHash> seen;
  std::vector<NearEdge> near;
  while (!stack.empty()) {
    const EntityId vertex = stack.back();
    stack.pop_back();
    // No lookup of the index runs while the span is read.
    for (EntityId id : state.EdgesAtVertex(split.context, vertex)) {
      if (!seen.insert(id).second) continue;
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      const NearEdge& kept = near.emplace_back(NearEdge{id, PayloadOf<VertexData>(state, edge.start).position,
                                                        PayloadOf<VertexData>(state, edge.end).position});
      if (!OnSegmentLine(line, kept.start) || !OnSegmentLine(line, kept.end)) continue;
      for (EntityId end : {edge.start, edge.end}) {
        if (visited.insert(end).second) stack.push_back(end);
      }
    }
  }
  std::sort(near.begin(), near.end(), [](const NearEdge& x, const NearEdge& y) { return x.id < y.id; });
  split.near_edges.clear();
  for (const NearEdge& edge : near) split.near_edges.push_back(edge.id);

  // One candidate per plane, defined by its edge of largest spread. The edges are taken by
  // falling spread (then ascending id): a short edge close to the segment's line spans a
  // plane that can tilt by far more than the tolerance across the drawing, so it must join
  // the plane of a better conditioned edge it lies in instead of founding one of its own.
  struct Spanning {
    double spread;
    EntityId edge;
    Plane plane;
  };
  std::vector<Spanning> spanning;
  for (const NearEdge& edge : near) {
    std::optional<Plane> plane = MakePlane(split.start, split.end - split.start, edge.end - edge.start);
    if (!plane || !plane->Contains(edge.start)) continue;
    const double spread = std::max(DistanceFromLine(line, edge.start), DistanceFromLine(line, edge.end));
    spanning.push_back({spread, edge.id, *plane});
  }
  std::stable_sort(spanning.begin(), spanning.end(), [](const Spanning& x, const Spanning& y) {
    return x.spread > y.spread;
  });
  for (Spanning& candidate : spanning) {
    const EntityId id = candidate.edge;
    const double spread = candidate.spread;
    std::optional<Plane> plane = candidate.plane;
    std::size_t k = 0;
    while (k < split.planes.size() && !EdgeLiesInPlane(split, split.planes[k], id)) ++k;
    if (k == split.planes.size()) {
      split.planes.push_back(*plane);
      split.spreads.push_back(spread);
    } else if (spread > split.spreads[k]) {
      if (cgmath::Dot(plane->normal, split.planes[k].normal) < 0.0) Flip(*plane);
      split.planes[k] = *plane;
      split.spreads[k] = spread;
    }
  }

  // Orientation and order from the lowest-id edge of each plane that is not parallel to the
  // segment; a candidate without one is dropped.
  struct Keyed {
    std::size_t key;
    Plane plane;
  };
  std::vector<Keyed> kept;
  const IdList& contextEdges = split.contents->edges;
  for (Plane& candidate : split.planes) {
    std::size_t position = 0;
    for (auto next = contextEdges.begin(); next != contextEdges.end(); ++next, ++position) {
      const EntityId id = *next;
      if (!EdgeLiesInPlane(split, candidate, id)) continue;
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      const cgmath::Point3<double> s = PayloadOf<VertexData>(state, edge.start).position;
      const cgmath::Point3<double> e = PayloadOf<VertexData>(state, edge.end).position;
      const std::optional<Plane> q = MakePlane(split.start, split.end - split.start, e - s);
      if (!q || !q->Contains(s)) continue;
      if (cgmath::Dot(q->normal, candidate.normal) < 0.0) Flip(candidate);
      kept.push_back({position, candidate});
      break;
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
  split.planes.clear();
  for (const Keyed& k : kept) split.planes.push_back(k.plane);
}

// A plane through the segment's line tilts against a face the segment lies in wherever an end
// of the segment lies off the face's own plane, by less than the tolerance: the face's far
// corners then fall outside it and the face is left undivided. Such a candidate gives way to a
// plane along the face's normal that holds the face and everything near the segment that the
// candidate held. A candidate that a plane before it then covers is dropped.
void FitCandidatePlanesToFaces(SplitFacesState& split) {
  if (split.planes.empty() || split.snapshots.empty()) return;
  const ModelState& state = *split.state;
  std::vector<FaceCorners> faces;
  faces.reserve(split.snapshots.size());
  for (const FaceSnapshot& snapshot : split.snapshots) faces.push_back(CornersOf(state, snapshot));
  std::vector<Plane> planes;
  std::vector<bool> fits;
  for (std::size_t k = 0; k < split.planes.size(); ++k) {
    Plane plane = split.planes[k];
    std::vector<cgmath::Point3<double>> held;
    for (EntityId id : split.near_edges) {
      if (!EdgeLiesInPlane(split, plane, id)) continue;
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      held.push_back(PayloadOf<VertexData>(state, edge.start).position);
      held.push_back(PayloadOf<VertexData>(state, edge.end).position);
    }
    std::vector<bool> holds(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      holds[f] = HoldsAll(plane, faces[f].corners);
      if (holds[f]) held.insert(held.end(), faces[f].corners.begin(), faces[f].corners.end());
    }
    bool fitted = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const FaceCorners& face = faces[f];
      if (holds[f]) continue;
      if (HoldsAll(plane, face.corners)) {
        held.insert(held.end(), face.corners.begin(), face.corners.end());
        continue;
      }
      // Along the face's normal, or along the candidate's own where the face is a sliver
      // whose normal tilts by far more than its corners lie off a plane.
      std::vector<cgmath::Vector3<double>> normals;
      if (face.normal) {
        const double cosine = cgmath::Dot(*face.normal, plane.normal);
        if (std::abs(cosine) >= cgmath::kParallelCosine) normals.push_back(cosine < 0.0 ? -*face.normal : *face.normal);
      }
      normals.push_back(plane.normal);
      std::vector<cgmath::Point3<double>> points = held;
      points.insert(points.end(), face.corners.begin(), face.corners.end());
      for (const cgmath::Vector3<double>& normal : normals) {
        if (std::optional<Plane> fit = PlaneAlong(split, normal, points)) {
          plane = *fit;
          held = std::move(points);
          fitted = true;
          break;
        }
      }
    }
    bool covered = false;
    for (std::size_t j = 0; j < planes.size() && !covered; ++j) {
      covered = (fitted || fits[j]) && HoldsAll(planes[j], held);
    }
    if (covered) continue;
    planes.push_back(plane);
    fits.push_back(fitted);
  }
  split.planes = std::move(planes);
}

}  // namespace model::detail
