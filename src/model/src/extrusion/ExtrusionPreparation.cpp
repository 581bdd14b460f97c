// Preparing a face for push/pull.
#include "model/src/extrusion/ExtrusionPreparation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/TopologyPublication.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// Examines a face before push/pull and packs what it learns into a preparation that can be kept.
// PrepareExtrusion holds the model state alive while AnalyzeExtrusionFace checks the transform,
// reads the outline, classifies the neighbours along the boundary edges and collects the parallel
// faces in the way. Each step fills fields of the shared planner state that later steps read, so
// their order matters, and the first error ends the analysis. WorldPolygon keeps the world-space
// polygons that the steps have in common. At the end the working pointers are cleared and the
// result is stamped.
constexpr double kPerpendicularCosine = cgmath::kDistanceTolerance;

ModelError ExpiredFace() {
  return ModelError(ModelErrorCode::kInvalidEntity, "extrusion face is deleted or expired");
}

// Faces at a junction edge parallel and perpendicular to the source.
struct JunctionCounts {
  int parallel = 0;
  int perpendicular = 0;
};

// A face may have several junction edges, but they must be of one kind. Setting the same kind
// again is harmless; a tee after a crossing, or the reverse, is refused.
std::expected<void, ModelError> SetJunction(ExtrudePlannerState& analysis, EdgeJunction kind) {
  bool& mine = kind == EdgeJunction::Tee ? analysis.teeJunction : analysis.crossingJunction;
  const bool other = kind == EdgeJunction::Tee ? analysis.crossingJunction : analysis.teeJunction;
  if (other) return std::unexpected(GeometryError("extrusion does not support mixed shell junctions"));
  mine = true;
  return {};
}

// An edge that three or more face uses share: a tee or a crossing of flat surfaces, or refused.
std::expected<void, ModelError> ClassifyJunction(ExtrudePlannerState& analysis, EntityId edge,
                                                 const std::vector<EntityId>& faces) {
  ModelState& state = *analysis.state;
  const cgmath::Vector3<double>& normal = analysis.plane.normal;
  JunctionCounts counts;
  for (EntityId f : faces) {
    if (f == analysis.face.Id()) continue;
    const std::optional<cgmath::Vector3<double>> n = NewellNormal(WorldPolygon(analysis, f).loops.front());
    if (!n) continue;
    // The absolute value makes normals facing either way count alike. A slanted face adds to
    // neither count, so the exact counts required below are not met.
    const double c = std::abs(cgmath::Dot(*n, normal));
    if (c > cgmath::kParallelCosine) ++counts.parallel;
    if (c < kPerpendicularCosine) ++counts.perpendicular;
  }

  const EdgeData& record = state.RecordAt(edge).As<EdgeData>();
  const auto position = [&](EntityId vertex) {
    return analysis.toWorld.ApplyPoint(state.RecordAt(vertex).As<VertexData>().position);
  };
  const std::optional<cgmath::Vector3<double>> s = cgmath::Normalized(position(record.end) - position(record.start));
  const std::span<const EntityId> useSpan = state.EdgeUsesOfEdge(analysis.plan.context, edge);
  const std::vector<EntityId> edgeUses(useSpan.begin(), useSpan.end());
  std::vector<cgmath::Vector3<double>> directions;
  int orientationSum = 0;
  EdgeJunction kind = EdgeJunction::Irregular;
  // A zero-length edge has no direction. The loop then stops before s is dereferenced, and the
  // kind stays Irregular.
  bool supported = s.has_value();
  for (EntityId use : edgeUses) {
    if (!supported) break;
    const EdgeUseData& data = state.RecordAt(use).As<EdgeUseData>();
    const PolygonSet& loops =
        data.face == analysis.face.Id() ? analysis.outline : WorldPolygon(analysis, data.face).loops;
    const std::optional<cgmath::Vector3<double>> n = loops.empty() ? std::nullopt : NewellNormal(loops.front());
    if (!n) {
      supported = false;
      break;
    }
    // For an outer loop, normal cross travel points from the edge into the face. With normal
    // (0,0,1) and s (1,0,0) a forward use gives (0,1,0) and a reversed one (0,-1,0).
    directions.push_back(cgmath::Cross(*n, data.reversed ? -*s : *s));
    // Forward uses minus reversed uses: two forward and one reversed give 1, an evenly paired edge
    // gives 0.
    orientationSum += data.reversed ? -1 : 1;
  }
  if (supported) kind = ClassifyEdgeJunction(directions, orientationSum);

  // The source is not counted. A tee is thus the source, its flat continuation and one upright
  // face; a crossing has two upright faces. The direction pattern and the counts must both agree.
  if (kind == EdgeJunction::Tee && counts.parallel == 1 && counts.perpendicular == 1) {
    return SetJunction(analysis, EdgeJunction::Tee);
  }
  if (kind == EdgeJunction::Crossing && counts.parallel == 1 && counts.perpendicular == 2) {
    return SetJunction(analysis, EdgeJunction::Crossing);
  }
  return std::unexpected(GeometryError("extrusion does not support nonmanifold face boundaries"));
}

std::expected<void, ModelError> CheckTransform(ExtrudePlannerState& analysis) {
  const cgmath::Affine3<double>& t = analysis.toWorld;
  if (!IsFinitePoint(t.x_axis) || !IsFinitePoint(t.y_axis) || !IsFinitePoint(t.z_axis)) {
    return std::unexpected(ModelError(ModelErrorCode::kTransform, "extrusion transform must be finite"));
  }
  // fromWorld is written before it is tested, so it may be used only when this method returns
  // without error.
  analysis.fromWorld = t.Inverse();
  if (!IsFinitePoint(t.translation) || !IsFinitePoint(analysis.fromWorld.translation)) {
    return std::unexpected(
        ModelError(ModelErrorCode::kTransform, "extrusion transform must be finite and invertible"));
  }
  return {};
}

// The face's loops in world coordinates, its plane, and holes turned against the outer loop.
std::expected<void, ModelError> ReadOutline(ExtrudePlannerState& analysis) {
  auto boundary = FaceBoundary(analysis.face, analysis.toWorld);
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  analysis.outline = std::move(*boundary);
  if (analysis.outline.empty() || !NewellNormal(analysis.outline.front())) {
    return std::unexpected(GeometryError("extrusion requires a nondegenerate planar face"));
  }
  // The plane comes from the outline before any loop is turned, and the point and winding tests
  // below are measured against it.
  analysis.plane = PlaneOfPolygon(analysis.outline);
  for (std::size_t i = 0; i < analysis.outline.size(); ++i) {
    PointLoop& loop = analysis.outline[i];
    const std::optional<cgmath::Vector3<double>> n = NewellNormal(loop);
    if (!n) return std::unexpected(GeometryError("extrusion requires nondegenerate boundary loops"));
    for (const cgmath::Point3<double>& p : loop) {
      if (!IsFinitePoint(p) || !analysis.plane.Contains(p)) {
        return std::unexpected(GeometryError("extrusion requires a finite planar face"));
      }
    }
    // After this, hole normals point against the plane normal: a hole whose normal has dot product
    // 1 with it is reversed to -1. A reversed loop no longer runs in the order of its recorded
    // edge uses.
    if (i > 0 && cgmath::Dot(*n, analysis.plane.normal) > 0.0) std::reverse(loop.begin(), loop.end());
  }
  if (!IsSimplePolygonSet(analysis.outline, analysis.plane)) {
    return std::unexpected(GeometryError("extrusion requires simple, disjoint boundaries with contained holes"));
  }
  return {};
}

// One neighbour across a boundary edge of loop `loopIndex`.
std::expected<void, ModelError> AddNeighbour(ExtrudePlannerState& analysis, EntityId f,
                                             std::size_t loopIndex, bool& islandCandidate) {
  // Cleared at the first neighbour of any kind. ReadParallelFaces later sets distance limits only
  // for a face that is not isolated.
  analysis.isolated = false;
  analysis.adjacentFaces.insert(f);
  const PolygonSet& loops = WorldPolygon(analysis, f).loops;
  const std::optional<cgmath::Vector3<double>> n = loops.empty() ? std::nullopt : NewellNormal(loops.front());
  if (!n) return std::unexpected(GeometryError("extrusion encountered a degenerate adjacent face"));
  // The neighbour is tested against its own plane, not the source's, so a slanted neighbour passes
  // as long as it is flat.
  const Plane plane = PlaneOfPolygon(loops);
  for (const PointLoop& loop : loops) {
    for (const cgmath::Point3<double>& p : loop) {
      if (!plane.Contains(p)) {
        return std::unexpected(GeometryError("extrusion encountered a nonplanar adjacent face"));
      }
    }
  }
  const double c = std::abs(cgmath::Dot(*n, analysis.plane.normal));
  // The flag survives only if every neighbour is parallel to the source and reached across a hole
  // loop; one neighbour on the outer loop ends it.
  if (loopIndex == 0 || c < cgmath::kParallelCosine) islandCandidate = false;
  // A cosine of 0 makes a side face and 0.7 an oblique one, while a parallel neighbour enters
  // neither set. The method runs once per shared edge, and the sets absorb the repeats.
  if (c < kPerpendicularCosine) {
    analysis.sideFaces.insert(f);
  } else if (c < cgmath::kParallelCosine) {
    analysis.obliqueFaces.insert(f);
  }
  return {};
}

std::expected<void, ModelError> ReadBoundaryEdges(ExtrudePlannerState& analysis) {
  ModelState& state = *analysis.state;
  const EntityId source = analysis.face.Id();
  bool islandCandidate = true;
  const std::vector<EntityId> loops = state.RecordAt(source).As<FaceData>().loops.ToVector();
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const std::vector<EntityId> uses = state.RecordAt(loops[i]).As<LoopData>().edge_uses.ToVector();
    for (EntityId use : uses) {
      const EntityId edge = state.RecordAt(use).As<EdgeUseData>().edge;
      const std::vector<EntityId> faces = FacesAtEdge(analysis.cacheHandle, edge);
      if (faces.size() >= 3) {
        // The junction is judged before its faces are recorded as neighbours, so an unsupported
        // edge is reported ahead of any flaw in the faces around it.
        if (auto junction = ClassifyJunction(analysis, edge, faces); !junction) return junction;
      }
      for (EntityId f : faces) {
        if (f == source) continue;
        if (auto added = AddNeighbour(analysis, f, i, islandCandidate); !added) return added;
      }
    }
  }
  // This waits until every edge has been read, because the check looks at all junction edges of
  // the face together. It may clear teeJunction again, and coplanarSurround is left untouched on
  // this path.
  if (analysis.teeJunction) return CheckClosedShellJunctions(analysis);
  analysis.coplanarSurround = !analysis.isolated && islandCandidate && !analysis.crossingJunction;
  return {};
}

// Coplanar faces overlapping the source are refused; parallel ones over it become stops, and
// the nearest covering stop on each side limits a face that has neighbours.
std::expected<void, ModelError> ReadParallelFaces(ExtrudePlannerState& analysis) {
  const EntityId source = analysis.face.Id();
  const cgmath::Vector3<double>& normal = analysis.plane.normal;
  const std::vector<EntityId> candidates =
      QueryFacesProjected(*analysis.faceCache, analysis.outline, analysis.plane, analysis.toWorld);
  for (EntityId c : candidates) {
    // Side faces stand at right angles to the source and cannot be stops, so their polygons are
    // not examined here.
    if (c == source || analysis.sideFaces.contains(c)) continue;
    const PolygonSet& loops = WorldPolygon(analysis, c).loops;
    const std::optional<cgmath::Vector3<double>> n = loops.empty() ? std::nullopt : NewellNormal(loops.front());
    if (!n || std::abs(cgmath::Dot(*n, normal)) < cgmath::kParallelCosine) continue;
    // One point is enough because the face is parallel. The sign tells the side: positive lies
    // along the source normal, negative behind it.
    const double d = cgmath::Dot(loops.front().front() - analysis.plane.origin, normal);
    if (std::abs(d) <= cgmath::kDistanceTolerance) {
      // In-plane faces that merely touch the source or lie apart from it are skipped: at distance
      // zero they are no stop.
      if (extrusion::Overlap(analysis.outline, loops, analysis.plane)) {
        return std::unexpected(GeometryError("extrusion source overlaps another coplanar face"));
      }
      continue;
    }
    // Moves the face into the source plane so that the two can be compared there; a face at d = -3
    // is shifted by 3 along the normal.
    const PolygonSet projected = TranslatePolygonSet(loops, normal * -d);
    if (!extrusion::Overlap(analysis.outline, projected, analysis.plane)) continue;
    const bool covering = extrusion::Covered(analysis.outline, projected, analysis.plane);
    analysis.stops.push_back(ExtrusionStop{c, d, covering});
    // A face that covers the source only in part is still recorded as a stop but sets no limit,
    // and an isolated face gets no limits at all.
    if (!covering || analysis.isolated) continue;
    std::optional<double>& limit = d < 0.0 ? analysis.plan.minDistance : analysis.plan.maxDistance;
    // The nearest stop on each side wins: -5 followed by -2 leaves minDistance at -2, while 4 goes
    // to maxDistance.
    if (!limit || std::abs(*limit) > std::abs(d)) limit = d;
  }
  return {};
}

}  // namespace

// Each face is converted once and then served from the map, so the entries hold for a single
// toWorld. Loops keep their cached order and winding; unlike the outline, holes are not turned
// here. The face cache must be set before a face is first asked for.
const TopologyPolygon& WorldPolygon(ExtrudePlannerState& state, EntityId face) {
  if (const auto found = state.worldPolygons.find(face); found != state.worldPolygons.end()) {
    return found->second;
  }
  // Counts conversions, not calls, since a face found in the map has already returned.
  ++state.state->face_polygon_build_count;
  TopologyPolygon polygon;
  polygon.loops = state.faceCache->loops.At(face).ToPolygonSet();
  for (PointLoop& loop : polygon.loops) {
    for (cgmath::Point3<double>& p : loop) p = state.toWorld.ApplyPoint(p);
  }
  const FaceData& record = state.state->RecordAt(face).As<FaceData>();
  polygon.material = record.Material();
  polygon.hidden = record.hidden;
  polygon.texturePlacement = record.TexturePlacement();
  polygon.pluginData = record.PluginData();
  polygon.layer = record.Layer();
  return state.worldPolygons.emplace(face, std::move(polygon)).first->second;
}

std::expected<void, ModelError> AnalyzeExtrusionFace(ExtrudePlannerState& analysis) {
  ModelState& state = *analysis.state;
  ++state.extrusion_analysis_count;
  if (!analysis.face.IsValid()) return std::unexpected(ExpiredFace());
  if (auto transform = CheckTransform(analysis); !transform) return transform;
  const std::optional<std::uint64_t> context = state.FindOwnerContext(analysis.face.Id());
  if (!context) {
    return std::unexpected(ModelError(ModelErrorCode::kInvalidEntity, "extrusion face has no drawing context"));
  }
  // Must be set before the boundary edges are read, because ClassifyJunction looks up edge uses in
  // this context.
  analysis.plan.context = *context;
  if (auto outline = ReadOutline(analysis); !outline) return outline;
  // The cache and its handle are needed from here on; ReadBoundaryEdges is the first step to use
  // WorldPolygon and FacesAtEdge.
  analysis.faceCache = &GetFaceCache(state, *context);
  analysis.cacheHandle = FaceCacheHandle{&state, *context, true};
  if (auto edges = ReadBoundaryEdges(analysis); !edges) return edges;
  if (auto parallel = ReadParallelFaces(analysis); !parallel) return parallel;
  // Called for its effect: it puts the source's own polygon, with its material, layer and other
  // attributes, in the map even when no earlier step asked for it.
  WorldPolygon(analysis, analysis.face.Id());
  return {};
}

}  // namespace model::detail

namespace model {

std::expected<std::shared_ptr<const detail::ExtrudePreparationData>, ModelError> PrepareExtrusion(
    const Face& face, const cgmath::Affine3<double>& toWorld) {
  // The lock keeps the model state alive for the whole call, which the raw pointer in
  // analysis.state relies on.
  const std::shared_ptr<detail::ModelState> state = face.State().lock();
  if (!state || !face.IsValid()) return std::unexpected(detail::ExpiredFace());
  detail::ExtrudePlannerState analysis;
  analysis.state = state.get();
  analysis.model = state;
  analysis.face = face;
  analysis.toWorld = toWorld;
  // Starts true and is cleared by AddNeighbour, so it stays true only for a face without
  // neighbours.
  analysis.isolated = true;
  try {
    if (auto analysed = detail::AnalyzeExtrusionFace(analysis); !analysed) {
      return std::unexpected(std::move(analysed.error()));
    }
  } catch (const std::out_of_range&) {
    // A face the face cache lacks: the cache and the entity records disagree.
    return std::unexpected(detail::GeometryError("extrusion face cache lacks a face of the context"));
  }
  // The preparation can outlive this call, so it must not carry raw pointers to the state or its
  // cache. They have to be set again before new polygons or edge lists are read through this
  // analysis; polygons already in the map remain.
  analysis.state = nullptr;
  analysis.faceCache = nullptr;
  analysis.cacheHandle.state = nullptr;
  auto data = std::make_shared<detail::ExtrudePreparationData>();
  data->faceId = face.Id();
  // Reads the context from the analysis, so it has to come before the move on the next line.
  data->stamp = detail::StampPreparation(state, analysis.plan.context);
  data->analysis = std::move(analysis);
  return std::shared_ptr<const detail::ExtrudePreparationData>(std::move(data));
}

}  // namespace model
