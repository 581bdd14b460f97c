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

}  // namespace model::detail
