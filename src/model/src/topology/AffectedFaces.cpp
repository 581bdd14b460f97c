// The faces a new segment can change, snapshotted before any face is replaced: faces of
// divided edges, faces at the touched vertices, and faces of a candidate plane that enclose
// the segment without touching it.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

using VertexFaceMap = std::unordered_map<EntityId, std::set<EntityId>, IdHash>;

void CollectEdgeFaces(const SplitFacesState& split, std::set<EntityId>& faces,
                      VertexFaceMap& vertexFaces, EntityId edge, std::span<const EntityId> keys) {
  ModelState& state = *split.state;
  const std::span<const EntityId> found = state.EdgeUsesOfEdge(split.context, edge);
  const std::vector<EntityId> uses(found.begin(), found.end());
  for (EntityId use : uses) {
    ConstRecordRef record = state.RecordAt(use);
    if (record.IsDeleted()) continue;
    const EntityId face = record.As<EdgeUseData>().face;
    faces.insert(face);
    for (EntityId key : keys) vertexFaces[key].insert(face);
  }
}

// The edges of the face's first loop; empty when the face has no loop.
std::optional<std::vector<EntityId>> OuterLoopEdges(const ModelState& state, EntityId face) {
  const FaceData& data = PayloadOf<FaceData>(state, face);
  if (data.loops.empty()) return std::nullopt;
  std::vector<EntityId> edges;
  for (EntityId use : PayloadOf<LoopData>(state, data.loops.front()).edge_uses) {
    edges.push_back(PayloadOf<EdgeUseData>(state, use).edge);
  }
  return edges;
}

bool HasFaceInPlane(const VertexFaceMap& vertexFaces, const ModelState& state, EntityId vertex,
                    const Plane& plane) {
  const auto it = vertexFaces.find(vertex);
  if (it == vertexFaces.end()) return false;
  for (EntityId face : it->second) {
    const std::optional<std::vector<EntityId>> edges = OuterLoopEdges(state, face);
    if (!edges) continue;
    const bool inPlane = std::all_of(edges->begin(), edges->end(), [&](EntityId id) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      return plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
             plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
    });
    if (inPlane) return true;
  }
  return false;
}

cgmath::BBox3<double> OuterBox(const ModelState& state, EntityId face) {
  cgmath::BBox3<double> box;
  const std::optional<std::vector<EntityId>> edges = OuterLoopEdges(state, face);
  if (!edges) return box;
  for (EntityId id : *edges) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    box.Extend(PayloadOf<VertexData>(state, edge.start).position);
    box.Extend(PayloadOf<VertexData>(state, edge.end).position);
  }
  return box;
}

}  // namespace

std::optional<ContextRay> RayAcrossContext(ModelState& state, std::uint64_t context, const Plane& plane,
                                           const cgmath::Point3<double>& m) {
  const cgmath::BBox3<double> contextBox = state.ContextBoxOf(context);
  if (contextBox.IsEmpty() || !contextBox.Contains(m)) return std::nullopt;

  const cgmath::Vector3<double> axes[] = {cgmath::Vector3<double>{1, 0, 0}, cgmath::Vector3<double>{0, 1, 0},
                                          cgmath::Vector3<double>{0, 0, 1}};
  double longest = 0.0;
  for (const cgmath::Vector3<double>& axis : axes) {
    longest = std::max(longest, cgmath::Length(axis - cgmath::Dot(axis, plane.normal) * plane.normal));
  }
  if (!(longest > 0.0)) return std::nullopt;
  // Any direction in the plane crosses the outline of a face around m. Of the axes that lie
  // furthest in the plane, each way, the one leaving the context soonest crosses fewest edges.
  const auto exit = [&](const cgmath::Vector3<double>& d) {
    double t = std::numeric_limits<double>::infinity();
    const double from[] = {m.x, m.y, m.z};
    const double low[] = {contextBox.min.x, contextBox.min.y, contextBox.min.z};
    const double high[] = {contextBox.max.x, contextBox.max.y, contextBox.max.z};
    const double along[] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; ++k) {
      if (along[k] > 0) t = std::min(t, (high[k] - from[k]) / along[k]);
      if (along[k] < 0) t = std::min(t, (low[k] - from[k]) / along[k]);
    }
    return t;
  };
  cgmath::Vector3<double> direction{0.0, 0.0, 0.0};
  double shortest = std::numeric_limits<double>::infinity();
  for (const cgmath::Vector3<double>& axis : axes) {
    const cgmath::Vector3<double> projected = axis - cgmath::Dot(axis, plane.normal) * plane.normal;
    const double length = cgmath::Length(projected);
    if (length < longest * (1 - 1e-12)) continue;
    for (const double sign : {1.0, -1.0}) {
      const cgmath::Vector3<double> d = (sign / length) * projected;
      if (const double t = exit(d); t < shortest) {
        shortest = t;
        direction = d;
      }
    }
  }
  if (!std::isfinite(shortest)) return std::nullopt;

  const double reach =
      cgmath::Distance(m, contextBox.min) + cgmath::Distance(contextBox.max, contextBox.min);
  const cgmath::Point3<double> r = m + reach * direction;
  cgmath::BBox3<double> rayBox;
  rayBox.Extend(m);
  rayBox.Extend(r);
  rayBox.min = {std::max(rayBox.min.x, contextBox.min.x), std::max(rayBox.min.y, contextBox.min.y),
                std::max(rayBox.min.z, contextBox.min.z)};
  rayBox.max = {std::min(rayBox.max.x, contextBox.max.x), std::min(rayBox.max.y, contextBox.max.y),
                std::min(rayBox.max.z, contextBox.max.z)};
  rayBox = rayBox.Widened(cgmath::kDistanceTolerance);
  return ContextRay{m, r, rayBox};
}

namespace {

// Faces of the lonely plane whose outer box holds the segment's midpoint, found through the
// edges along a ray from the midpoint across the context; also such faces off the plane that
// face along it or whose own plane holds the plane's created edges.
void FindEnclosingFaces(const SplitFacesState& split, const Plane& plane,
                        std::set<EntityId>& faces) {
  ModelState& state = *split.state;
  const cgmath::Point3<double> m = cgmath::Midpoint(split.start, split.end);
  const std::optional<ContextRay> ray = RayAcrossContext(state, split.context, plane, m);
  if (!ray) return;
  const cgmath::BBox3<double>& rayBox = ray->box;

  // Faces through edges in the plane, and faces through other edges that face along the
  // plane or whose own plane holds the plane's created edges: a plane through the segment's
  // line can tilt against a face the segment lies in, or one around a short segment drawn at
  // a shallow angle to an edge, by more than the tolerance at the face's far edges.
  std::set<EntityId> nearby;
  std::set<EntityId> alongside;
  for (EntityId id : state.EdgesInBox(split.context, rayBox)) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    const bool inPlane = plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
                         plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
    const std::span<const EntityId> found = state.EdgeUsesOfEdge(split.context, id);
    for (EntityId use : found) {
      ConstRecordRef record = state.RecordAt(use);
      if (record.IsDeleted()) continue;
      std::set<EntityId>& into = inPlane ? nearby : alongside;
      into.insert(record.As<EdgeUseData>().face);
    }
  }
  cgmath::BBox3<double> around;
  around.Extend(m);
  around = around.Widened(cgmath::kDistanceTolerance);
  const auto encloses = [&](EntityId face) {
    const cgmath::BBox3<double> outer = OuterBox(state, face);
    return !outer.IsEmpty() && outer.Overlaps(around);
  };
  for (EntityId face : nearby) {
    if (!faces.contains(face) && encloses(face)) faces.insert(face);
  }
  for (EntityId face : alongside) {
    if (faces.contains(face) || nearby.contains(face) || !encloses(face)) continue;
    const std::vector<std::vector<cgmath::Point3<double>>> loops =
        FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    if (loops.empty()) continue;
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(loops.front());
    const bool facing = normal && std::abs(cgmath::Dot(*normal, plane.normal)) >= cgmath::kParallelCosine;
    const std::optional<Plane> own = FacePlane(state, face);
    const bool holds = own && std::all_of(split.created.begin(), split.created.end(), [&](EntityId id) {
      return !EdgeLiesInPlane(split, plane, id) || EdgeLiesInPlane(split, *own, id);
    });
    if (facing || holds) faces.insert(face);
  }
}

}  // namespace

std::vector<LoopRecord> FaceLoopRecords(const ModelState& state, const FaceData& face) {
  std::vector<LoopRecord> loops;
  loops.reserve(face.loops.size());
  for (EntityId loop : face.loops) {
    LoopRecord loopRecord;
    for (EntityId use : PayloadOf<LoopData>(state, loop).edge_uses) {
      const EdgeUseData& useData = PayloadOf<EdgeUseData>(state, use);
      loopRecord.edges.push_back(useData.edge);
      loopRecord.reversed.push_back(useData.reversed);
    }
    loops.push_back(std::move(loopRecord));
  }
  return loops;
}

std::optional<FaceSnapshot> TakeFaceSnapshot(const ModelState& state, EntityId face) {
  ConstRecordPtr record = state.entity_table.Find(face);
  if (record == nullptr || record->IsDeleted()) return std::nullopt;
  const FaceData& data = record->As<FaceData>();
  FaceSnapshot snapshot;
  snapshot.face = face;
  snapshot.loops = FaceLoopRecords(state, data);
  snapshot.material = data.Material();
  snapshot.hidden = data.hidden;
  snapshot.texture_placement = data.TexturePlacement();
  snapshot.plugin_data = data.PluginData();
  snapshot.layer = data.Layer();
  return snapshot;
}

void SnapshotAffectedFaces(SplitFacesState& split) {
  ModelState& state = *split.state;
  std::set<EntityId> faces;
  VertexFaceMap vertexFaces;

  // 1. Faces of divided edges, keyed by the ends of the pieces.
  for (const auto& [edge, pieces] : split.pieces) {
    if (pieces.size() < 2) continue;
    std::vector<EntityId> keys;
    for (EntityId piece : pieces) {
      const EdgeData& data = PayloadOf<EdgeData>(state, piece);
      keys.push_back(data.start);
      keys.push_back(data.end);
    }
    CollectEdgeFaces(split, faces, vertexFaces, edge, keys);
  }

  // 2. Faces at the touched vertices and at vertices coincident with them.
  for (EntityId vertex : CollectTouchedVertices(split)) {
    const cgmath::Point3<double> position = PayloadOf<VertexData>(state, vertex).position;
    std::vector<EntityId> coincident{vertex};
    for (std::size_t index : MatchingVertices(split, position)) {
      if (split.vertices[index] != vertex) coincident.push_back(split.vertices[index]);
    }
    const EntityId key[] = {vertex};
    for (EntityId w : coincident) {
      const std::span<const EntityId> at = state.EdgesAtVertex(split.context, w);
      const std::vector<EntityId> edges(at.begin(), at.end());
      for (EntityId edge : edges) CollectEdgeFaces(split, faces, vertexFaces, edge, key);
    }
  }

  // 3. Lonely planes: a created edge lies in them without touching a face of the plane.
  std::vector<const Plane*> lonely;
  if (!split.planes.empty() && !split.created.empty()) {
    std::vector<EntityId> created(split.created.begin(), split.created.end());
    std::sort(created.begin(), created.end());
    for (const Plane& plane : split.planes) {
      const bool isLonely = std::any_of(created.begin(), created.end(), [&](EntityId id) {
        if (!EdgeLiesInPlane(split, plane, id)) return false;
        const EdgeData& edge = PayloadOf<EdgeData>(state, id);
        return !HasFaceInPlane(vertexFaces, state, edge.start, plane) &&
               !HasFaceInPlane(vertexFaces, state, edge.end, plane);
      });
      if (isLonely) lonely.push_back(&plane);
    }
  }

  // 4. Faces of the lonely planes that enclose the segment.
  for (const Plane* plane : lonely) FindEnclosingFaces(split, *plane, faces);

  // 5.
  for (EntityId face : faces) {
    if (std::optional<FaceSnapshot> snapshot = TakeFaceSnapshot(state, face)) {
      split.snapshots.push_back(std::move(*snapshot));
    }
  }
}

}  // namespace model::detail
