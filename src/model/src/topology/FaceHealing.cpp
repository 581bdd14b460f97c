// Healing faces after edge erasure: face records, the rebuild of every plane in which an
// erased edge bounded a face, and the erasure of the edges and curves.
//
// Only the faces along the erased edges are recorded, and each plane's region grows through
// the context's indexes, so the work follows the erased edges, not the context.
//
// Coplanarity within tolerance is not transitive, so a face can pass the test against two
// listed planes; it is rebuilt with the first of them and never deleted a second time.
#include "model/src/topology/FaceHealing.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cgmath/Tolerance.h"
#include "model/src/state/Resolve.h"
#include "model/src/topology/PluginDataMerge.h"

namespace model::detail {

HealFacesState::HealFacesState(const std::shared_ptr<ModelState>& modelState, std::uint64_t contextIndex,
                               std::uint64_t operationSerial, std::span<const EntityId> erasedEdges)
    : state(modelState),
      context(contextIndex),
      serial(operationSerial),
      edges(erasedEdges),
      writer(*modelState),
      contents(&modelState->contexts[contextIndex]) {}

namespace {

const std::vector<EntityId>& CurveEdgesOf(ConstRecordRef record) {
  if (const auto* curve = record.If<CurveData>()) return curve->edges;
  return record.As<ArcCurveData>().edges;
}

cgmath::Point3<double> CornerPosition(const ModelState& state, const LoopRecord& loop, std::size_t i) {
  const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
  return PayloadOf<VertexData>(state, loop.reversed[i] ? edge.end : edge.start).position;
}

// The plane of the outer loop from its first corner and the first two corners that span one,
// kept only when every outer corner lies on it.
std::optional<Plane> OuterLoopPlane(const ModelState& state, const LoopRecord& outer) {
  const std::size_t n = outer.edges.size();
  if (n < 3) return std::nullopt;
  std::vector<cgmath::Point3<double>> corners;
  corners.reserve(n);
  for (std::size_t i = 0; i < n; ++i) corners.push_back(CornerPosition(state, outer, i));
  std::optional<Plane> plane;
  for (std::size_t i = 2; i < n && !plane; ++i) {
    plane = MakePlane(corners[0], corners[1] - corners[0], corners[i] - corners[0]);
  }
  if (!plane) return std::nullopt;
  for (const cgmath::Point3<double>& corner : corners) {
    if (!plane->Contains(corner)) return std::nullopt;
  }
  return plane;
}

HealFaceRecord RecordFace(const HealFacesState& heal, EntityId id, const FaceData& data) {
  const ModelState& state = *heal.state;
  HealFaceRecord record;
  record.face = id;
  record.loops = FaceLoopRecords(state, data);
  record.affected = std::ranges::any_of(record.loops, [&](const LoopRecord& loop) {
    return std::ranges::any_of(loop.edges, [&](EntityId edge) { return heal.erased.contains(edge); });
  });
  record.material = data.Material();
  record.hidden = data.hidden;
  record.texture_placement = data.TexturePlacement();
  record.plugin_data = data.PluginData();
  record.layer = data.Layer();
  if (record.affected && !record.loops.empty()) {
    record.plane = OuterLoopPlane(state, record.loops.front());
    if (record.plane) {
      for (std::size_t i = 0; i < record.loops.size(); ++i) {
        const double area = std::abs(SignedArea2D(ProjectLoop(state, *record.plane, record.loops[i])));
        record.area += i == 0 ? area : -area;
      }
    }
  }
  return record;
}

bool IsLiveEdge(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record != nullptr && !record->IsDeleted() && record->Kind() == EntityKind::Edge;
}

// The largest of the swallowed faces; among equal areas (relative 1e-9) the smallest id.
const HealFaceRecord* Representative(const std::vector<const HealFaceRecord*>& swallowed) {
  const HealFaceRecord* choice = swallowed.front();
  for (std::size_t i = 1; i < swallowed.size(); ++i) {
    const HealFaceRecord* next = swallowed[i];
    const double a = choice->area;
    const double b = next->area;
    const double tolerance = cgmath::kDistanceTolerance * std::max(std::abs(a), std::abs(b));
    if (b > a + tolerance || (std::abs(b - a) <= tolerance && next->face < choice->face)) {
      choice = next;
    }
  }
  return choice;
}

[[nodiscard]] std::expected<void, ModelError> RebuildPlane(HealFacesState& heal, const Plane& plane) {
  const ModelState& state = *heal.state;

  // Faces already rebuilt with an earlier plane are gone; they are not grouped again.
  std::vector<const HealFaceRecord*> group;
  for (const HealFaceRecord& record : heal.faces) {
    if (record.affected && record.plane && plane.IsCoplanar(*record.plane) && !heal.replaced.contains(record.face)) {
      group.push_back(&record);
    }
  }
  if (group.empty()) return {};

  std::unordered_set<EntityId, IdHash> kept;
  std::unordered_set<EntityId, IdHash> regionVertices;
  for (const HealFaceRecord* record : group) {
    for (const LoopRecord& loop : record->loops) {
      for (EntityId id : loop.edges) {
        if (heal.erased.contains(id)) {
          const EdgeData& edge = PayloadOf<EdgeData>(state, id);
          regionVertices.insert(edge.start);
          regionVertices.insert(edge.end);
        } else {
          kept.insert(id);
        }
      }
    }
  }
  for (EntityId id : kept) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    regionVertices.insert(edge.start);
    regionVertices.insert(edge.end);
  }

  const std::unordered_set<EntityId, IdHash> own = kept;
  // The region grows from the group's vertices along live coplanar edges that are not
  // erased, through the context's edges-at-vertex index; ascending ids as in the edge list.
  ModelState& model = *heal.state;
  auto isCandidate = [&](EntityId id) {
    if (heal.erased.contains(id) || !IsLiveEdge(state, id)) return false;
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    return plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
           plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
  };
  std::vector<EntityId> regionEdges;
  for (EntityId id : kept) {
    if (isCandidate(id)) regionEdges.push_back(id);
  }
  std::vector<EntityId> frontier(regionVertices.begin(), regionVertices.end());
  std::vector<EntityId> atVertex;
  while (!frontier.empty()) {
    const EntityId vertex = frontier.back();
    frontier.pop_back();
    const std::span<const EntityId> found = model.EdgesAtVertex(heal.context, vertex);
    atVertex.assign(found.begin(), found.end());
    for (EntityId id : atVertex) {
      if (kept.contains(id) || !isCandidate(id)) continue;
      kept.insert(id);
      regionEdges.push_back(id);
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      for (EntityId end : {edge.start, edge.end}) {
        if (regionVertices.insert(end).second) frontier.push_back(end);
      }
    }
  }
  std::sort(regionEdges.begin(), regionEdges.end());
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(state, regionEdges, plane);

  std::vector<const std::vector<LoopRecord>*> loopSets;
  loopSets.reserve(group.size());
  for (const HealFaceRecord* record : group) loopSets.push_back(&record->loops);
  const LoopSetLocator locator(state, plane, std::move(loopSets));
  std::vector<std::optional<cgmath::Point2<double>>> interiorPoints;
  interiorPoints.reserve(group.size());
  for (const HealFaceRecord* record : group) {
    const std::vector<cgmath::Point2<double>> outline = ProjectLoop(state, plane, record->loops.front());
    if (outline.size() >= 2 && LengthSquared(outline[1] - outline[0]) > 0.0) {
      interiorPoints.push_back(InteriorPoint2D(outline));
    } else {
      interiorPoints.push_back(std::nullopt);
    }
  }

  for (const PlanarRegion& region : regions) {
    const std::vector<std::size_t> sources = locator.Containing(region.interiorPoint, 2);
    if (sources.empty()) continue;
    if (sources.size() >= 2) {
      return std::unexpected(ModelError(ModelError::kGeometry, "affected coplanar faces have overlapping interiors",
                                        {group[sources[0]]->face, group[sources[1]]->face}, {heal.context}));
    }
    // An edge of the region that is not the group's lies inside one of the group's faces; a
    // region along one outside them runs on past a face's edge that the plane does not hold
    // (a face of the group that tilts away there, or one left out of it), over other faces.
    const bool overflows = std::ranges::any_of(region.boundary.edges, [&](EntityId id) {
      if (own.contains(id)) return false;
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      const cgmath::Point2<double> middle = plane.Project(cgmath::Midpoint(
          PayloadOf<VertexData>(state, edge.start).position, PayloadOf<VertexData>(state, edge.end).position));
      return locator.Containing(middle, 1).empty();
    });
    if (overflows) continue;
    std::vector<const HealFaceRecord*> swallowed;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (interiorPoints[i] && PointInPolygon2D(region.points, *interiorPoints[i])) {
        swallowed.push_back(group[i]);
      }
    }
    if (swallowed.empty()) swallowed.push_back(group[sources.front()]);
    const HealFaceRecord* representative = Representative(swallowed);
    SharedPluginData pluginData = representative->plugin_data;
    for (const HealFaceRecord* record : swallowed) {
      pluginData = MergePluginData(pluginData, record->plugin_data);
    }
    std::vector<LoopRecord> loops{region.boundary};
    loops.insert(loops.end(), region.holes.begin(), region.holes.end());
    if (SignedArea2D(ProjectLoop(state, plane, representative->loops.front())) < 0.0) {
      for (LoopRecord& loop : loops) ReverseLoop(loop);
    }
    heal.writer.CreateFace(heal.context, ToFaceLoopSpecs(loops), representative->material, representative->hidden,
                           representative->texture_placement, std::move(pluginData), representative->layer);
  }

  for (const HealFaceRecord* record : group) {
    if (heal.replaced.insert(record->face).second) heal.writer.DeleteFace(record->face);
  }
  return {};
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> RebuildHealedCoplanarFaces(HealFacesState& heal) {
  std::vector<Plane> planes;
  for (const HealFaceRecord& record : heal.faces) {
    if (!record.affected || !record.plane) continue;
    const bool listed =
        std::any_of(planes.begin(), planes.end(), [&](const Plane& plane) { return plane.IsCoplanar(*record.plane); });
    if (!listed) planes.push_back(*record.plane);
  }
  for (const Plane& plane : planes) {
    if (auto rebuilt = RebuildPlane(heal, plane); !rebuilt) return rebuilt;
  }
  return {};
}

[[nodiscard]] std::expected<std::vector<EntityId>, ModelError> HealFacesAfterErase(
    const std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t serial,
    std::span<const EntityId> edges) {
  if (edges.empty()) return std::vector<EntityId>{};
  HealFacesState heal(state, context, serial, edges);
  const ModelState& model = *state;

  heal.erased.insert(edges.begin(), edges.end());
  for (EntityId id : edges) {
    const std::optional<EntityId> curve = PayloadOf<EdgeData>(model, id).Curve();
    if (!curve || !heal.curves.insert(*curve).second) continue;
    const std::vector<EntityId>& curveEdges = CurveEdgesOf(model.RecordAt(*curve));
    heal.erased.insert(curveEdges.begin(), curveEdges.end());
  }

  // Only faces that run along an erased edge take part; they are found through the edge
  // uses of the erased edges and kept in the ascending order of the face list.
  std::vector<EntityId> faces;
  for (EntityId edge : heal.erased) {
    for (EntityId use : state->EdgeUsesOfEdge(context, edge)) {
      faces.push_back(PayloadOf<EdgeUseData>(model, use).face);
    }
  }
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  heal.faces.reserve(faces.size());
  for (EntityId id : faces) {
    ConstRecordPtr record = model.entity_table.Find(id);
    if (record == nullptr || record->IsDeleted()) continue;
    if (!heal.contents->faces.Contains(id)) continue;
    heal.faces.push_back(RecordFace(heal, id, record->As<FaceData>()));
  }

  if (auto rebuilt = RebuildHealedCoplanarFaces(heal); !rebuilt) {
    return std::unexpected(rebuilt.error());
  }
  std::vector<EntityId> doomedFaces;
  for (const HealFaceRecord& record : heal.faces) {
    if (record.affected && !heal.replaced.contains(record.face)) doomedFaces.push_back(record.face);
  }
  heal.writer.DeleteFaces(doomedFaces);

  std::vector<EntityId> curves;
  for (EntityId curve : heal.curves) {
    if (!model.RecordAt(curve).IsDeleted()) curves.push_back(curve);
  }
  std::sort(curves.begin(), curves.end());
  heal.writer.DeleteEntities(curves);
  std::vector<EntityId> erased(heal.erased.begin(), heal.erased.end());
  std::sort(erased.begin(), erased.end());
  std::set<EntityId> ends;
  std::vector<EntityId> doomedEdges;
  for (EntityId edge : erased) {
    ConstRecordRef record = model.RecordAt(edge);
    const EdgeData& data = record.As<EdgeData>();
    ends.insert(data.start);
    ends.insert(data.end);
    if (!record.IsDeleted()) doomedEdges.push_back(edge);
  }
  heal.writer.DeleteEntities(doomedEdges);
  state->MarkChanged(serial, context, 9);
  heal.writer.Commit();
  return std::vector<EntityId>(ends.begin(), ends.end());
}

}  // namespace model::detail
