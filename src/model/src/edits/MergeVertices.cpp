// Merging one vertex of a context into another: edges rewired or joined, faces repaired, and
// the merge refused, with nothing left of it, when a face would pinch, bend, degenerate,
// cross itself, get bad holes or coincide with another.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/ChangeCategories.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/edits/VertexMerge.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/PluginDataMerge.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model {
namespace {

using detail::EdgeData;
using detail::EdgeUseData;
using detail::FaceData;
using detail::LoopData;
using detail::ModelState;
using detail::MutationWriter;

/// What the merge will do, gathered before anything is written.
struct MergePlan {
  // Edges running between the two vertices; merging leaves them without length, so they and their
  // uses go.
  std::set<EntityId> joining;
  std::map<EntityId, EntityId> duplicates;  // merged vertex's edge → the kept edge it repeats
  // Edges that survive and merely change the end at the merged vertex to the kept one.
  std::vector<EntityId> moved;
  // Uses of every edge at the merged vertex, noted before rewiring changes which edge a use names.
  std::map<EntityId, std::vector<EntityId>> usesByEdge;
  std::set<EntityId> touchedFaces;
  std::set<EntityId> dissolvedCurves;
  // From the merged vertex to the kept one; near zero means that no corner really moves.
  cgmath::Vector3<double> offset;
};

const EdgeData& EdgeOf(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<EdgeData>();
}

// Expects near to be one of the edge's ends; for any other vertex it returns the start.
EntityId FarVertex(const EdgeData& edge, EntityId near) {
  return edge.start == near ? edge.end : edge.start;
}

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

/// Steps 4 to 8.
std::expected<MergePlan, ModelError> Gather(ModelState& state, std::uint64_t context, EntityId kept,
                                            EntityId merged) {
  MergePlan plan;
  std::map<EntityId, EntityId> keptNeighbours;
  const std::span<const EntityId> atKept = state.EdgesAtVertex(context, kept);
  // Copied out of the span, so the loop doesn't depend on the index staying put.
  for (EntityId edge : std::vector<EntityId>(atKept.begin(), atKept.end())) {
    // If two edges lead to the same neighbour, the first one found stands for both.
    keptNeighbours.try_emplace(FarVertex(EdgeOf(state, edge), kept), edge);
  }
  const std::span<const EntityId> atMerged = state.EdgesAtVertex(context, merged);
  const std::vector<EntityId> mergedEdges(atMerged.begin(), atMerged.end());
  const cgmath::Point3<double> keptPosition = PositionOf(state, kept);
  for (EntityId edge : mergedEdges) {
    const EntityId far = FarVertex(EdgeOf(state, edge), merged);
    // Suppose kept K has an edge to A, and merged M has edges to K, A and C. Then M-K is joining,
    // M-A duplicates K-A, and M-C is moved unless C lies at K's position.
    if (far == kept) {
      plan.joining.insert(edge);
    } else if (const auto it = keptNeighbours.find(far); it != keptNeighbours.end()) {
      plan.duplicates.emplace(edge, it->second);
    } else if (cgmath::DistanceSquared(keptPosition, PositionOf(state, far)) <=
               cgmath::kSquaredDistanceTolerance) {
      return std::unexpected(ModelError(ModelError::kGeometry, "merging would collapse an edge", {edge}));
    } else {
      plan.moved.push_back(edge);
    }
  }
  for (EntityId edge : mergedEdges) {
    const std::span<const EntityId> uses = state.EdgeUsesOfEdge(context, edge);
    std::vector<EntityId>& stored = plan.usesByEdge[edge];
    stored.assign(uses.begin(), uses.end());
    // A set, since a face usually uses two edges at a corner but is to be repaired and checked
    // once.
    for (EntityId use : stored) plan.touchedFaces.insert(state.RecordAt(use).As<EdgeUseData>().face);
  }
  plan.offset = keptPosition - PositionOf(state, merged);
  // A curve with an edge at the merged vertex loses its shape, even where that edge is just moved.
  for (EntityId edge : mergedEdges) {
    if (const std::optional<EntityId> curve = EdgeOf(state, edge).Curve()) plan.dissolvedCurves.insert(*curve);
  }
  return plan;
}

void RemoveUseFromLoop(MutationWriter& writer, EntityId use) {
  // The loop is read from the use before the use is deleted, and the loop drops the id first so
  // that it never lists a deleted use.
  const EntityId loop = writer.Record(use).As<EdgeUseData>().loop;
  erase(writer.Modify(loop).As<LoopData>().edge_uses, use);
  writer.DeleteEntity(use);
}

/// Steps 9 to 13.
void Rewire(MutationWriter& writer, const MergePlan& plan, EntityId kept, EntityId merged) {
  // Order matters throughout: uses and curves are detached while their edges still exist, and the
  // deletions come last.
  for (EntityId edge : plan.moved) {
    EdgeData& data = writer.Modify(edge).As<EdgeData>();
    (data.start == merged ? data.start : data.end) = kept;
  }
  for (EntityId edge : plan.joining) {
    // Taking the use out closes the loop by one corner, as both ends of the edge are now the same
    // vertex.
    for (EntityId use : plan.usesByEdge.at(edge)) RemoveUseFromLoop(writer, use);
  }
  for (const auto& [edge, keptEdge] : plan.duplicates) {
    const EdgeData& data = writer.Record(edge).As<EdgeData>();
    // The start this edge would have after the merge, which makes it comparable with the kept
    // edge.
    const EntityId start = data.start == merged ? kept : EntityId(data.start);
    // For M to A repeating a kept edge A to K, start becomes K while the kept edge starts at A.
    // They run against each other, so the uses are flipped and still walk from K to A.
    const bool against = start != writer.Record(keptEdge).As<EdgeData>().start;
    // Held as a copy, because the writes below may invalidate the reference to the edge.
    const detail::SharedPluginData otherData = data.PluginData();
    for (EntityId use : plan.usesByEdge.at(edge)) {
      EdgeUseData& useData = writer.Modify(use).As<EdgeUseData>();
      useData.edge = keptEdge;
      if (against) useData.reversed = !useData.reversed;
    }
    const detail::SharedPluginData& keptData =
        writer.Record(keptEdge).As<EdgeData>().PluginData();
    detail::SharedPluginData mergedData = detail::MergePluginData(keptData, otherData);
    // The kept edge is written to only if the duplicate added something.
    if (mergedData != keptData) {
      writer.Modify(keptEdge).As<EdgeData>().SetPluginData(std::move(mergedData));
    }
  }
  for (EntityId curve : plan.dissolvedCurves) {
    detail::ConstRecordRef record = writer.Record(curve);
    // Arc curves and other curves are different payloads, and both list their edges. The list is
    // copied since the curve is deleted below.
    const std::vector<EntityId> edges = record.Kind() == EntityKind::ArcCurve ? record.As<detail::ArcCurveData>().edges
                                                                              : record.As<detail::CurveData>().edges;
    // Every edge of the curve lets go of it, not just those at the merged vertex. This includes
    // edges about to be deleted, so it has to come before the deletions.
    for (EntityId edge : edges) writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
    writer.DeleteEntity(curve);
  }
  for (EntityId edge : plan.joining) writer.DeleteEntity(edge);
  for (const auto& [edge, keptEdge] : plan.duplicates) writer.DeleteEntity(edge);
  // The vertex goes last, when no edge ends at it any more.
  writer.DeleteEntity(merged);
}

// Reads the records as rewired, so a corner at the merged vertex now shows as the kept one.
EntityId UseStart(MutationWriter& writer, EntityId use) {
  const EdgeUseData& data = writer.Record(use).As<EdgeUseData>();
  const EdgeData& edge = writer.Record(data.edge).As<EdgeData>();
  return data.reversed ? edge.end : edge.start;
}

/// Steps 14 to 16: the faces that survive, or the pinch refusal.
std::expected<std::vector<EntityId>, ModelError> RepairFaces(MutationWriter& writer,
                                                             const MergePlan& plan, EntityId kept) {
  std::vector<EntityId> survivors;
  for (EntityId face : plan.touchedFaces) {
    const std::vector<EntityId> loops = writer.Record(face).As<FaceData>().loops.ToVector();
    // The outer loop decides first. Merging two corners of a triangle removes one use and leaves
    // two on the same edge, which encloses nothing, so the face is deleted with its holes.
    if (writer.Record(loops.front()).As<LoopData>().edge_uses.size() <= 2) {
      writer.DeleteFace(face);
      continue;
    }
    for (EntityId loop : loops) {
      const std::vector<EntityId> uses = writer.Record(loop).As<LoopData>().edge_uses.ToVector();
      // Can only be a hole here, as the outer loop passed the test above. The face lives on
      // without it.
      if (uses.size() <= 2) {
        for (EntityId use : uses) writer.DeleteEntity(use);
        erase(writer.Modify(face).As<FaceData>().loops, loop);
        writer.DeleteEntity(loop);
        continue;
      }
      // A new set for every loop, so this finds a corner repeated within one loop. Merging
      // opposite corners K and M of K, A, M, B gives K, A, K, B, and the second K is refused.
      std::set<EntityId> starts;
      for (EntityId use : uses) {
        if (!starts.insert(UseStart(writer, use)).second) {
          return std::unexpected(
              ModelError(ModelError::kGeometry, "merging would pinch a face", {kept, face}));
        }
      }
    }
    survivors.push_back(face);
  }
  return survivors;
}

// One point loop per face loop, outer loop first, at the positions after the merge.
detail::PolygonSet FacePolygon(MutationWriter& writer, EntityId face) {
  detail::PolygonSet polygon;
  for (EntityId loop : writer.Record(face).As<FaceData>().loops) {
    detail::PointLoop& points = polygon.emplace_back();
    for (EntityId use : writer.Record(loop).As<LoopData>().edge_uses) {
      points.push_back(writer.Record(UseStart(writer, use)).As<detail::VertexData>().position);
    }
  }
  return polygon;
}

/// Steps 17 to 21 for one surviving face.
std::expected<void, ModelError> CheckFace(MutationWriter& writer, ModelState& state,
                                          const std::weak_ptr<ModelState>& weak, std::uint64_t context,
                                          const MergePlan& plan, EntityId kept, EntityId face) {
  const auto refuse = [&](const char* message) {
    return std::unexpected(ModelError(ModelError::kGeometry, message, {kept, face}));
  };
  // The state already shows the uncommitted rewiring, so these checks judge the merged model. A
  // refusal leads the caller to return without a commit.
  if (!detail::IsFacePlanar(state, face)) return refuse("merging would bend a face out of its plane");
  if (!Face(weak, face).Normal()) return refuse("merging would degenerate a face");
  // If both vertices lay at the same place, no outline changed shape and the crossing test is
  // skipped.
  if (cgmath::Dot(plan.offset, plan.offset) > cgmath::kSquaredDistanceTolerance) {
    const detail::PolygonSet polygon = FacePolygon(writer, face);
    if (!detail::IsSimplePolygonSet(polygon, detail::PlaneOfPolygon(polygon))) {
      return refuse("merging would make a face cross itself");
    }
  }
  // The hole check reports in its own words, unlike the refusals above.
  if (std::optional<ModelError> holes =
          detail::ValidateFaceHoles(state, face, context, detail::HoleCheck::Complete)) {
    return std::unexpected(std::move(*holes));
  }
  const std::set<EntityId> outer = detail::OuterLoopEdgeIds(writer, face);
  // A face with the same outer edges must also use the first of them, so looking at the faces on
  // that one edge is enough. The set isn't empty, since a surviving outer loop has more than two
  // uses.
  const std::span<const EntityId> uses = state.EdgeUsesOfEdge(context, *outer.begin());
  for (EntityId use : std::vector<EntityId>(uses.begin(), uses.end())) {
    const EntityId other = state.RecordAt(use).As<EdgeUseData>().face;
    // Compared as sets, so neither the direction nor the starting corner of the loops counts, and
    // holes are left out.
    if (other != face && detail::OuterLoopEdgeIds(writer, other) == outer) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "merging would make two faces coincide", {face, other}));
    }
  }
  return {};
}

}  // namespace

namespace detail {

// Needs a face with at least one loop. An edge that the loop uses twice appears once.
std::set<EntityId> OuterLoopEdgeIds(MutationWriter& writer, EntityId face) {
  std::set<EntityId> edges;
  const EntityId loop = writer.Record(face).As<FaceData>().loops.front();
  for (EntityId use : writer.Record(loop).As<LoopData>().edge_uses) {
    edges.insert(writer.Record(use).As<EdgeUseData>().edge);
  }
  return edges;
}

}  // namespace detail

std::expected<void, ModelError> Entities::MergeVertices(ModelOperation& operation, const Vertex& kept,
                                                        const Vertex& merged) {
  auto locked = detail::LockContextForEdit(*this, operation, "merging vertices");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("merging vertices", [&]() -> std::expected<void, ModelError> {
    for (const Vertex& vertex : {kept, merged}) {
      const DrawingElement element(vertex.State(), vertex.Id(), EntityKind::Vertex);
      // Both handles must be valid, belong to this very model and lie in this context. A vertex of
      // another model could otherwise match by its id alone.
      if (!vertex.IsValid() || vertex.State().lock() != state || !Contains(element)) {
        return std::unexpected(
            ModelError(ModelError::kInvalidEntity, "vertex is outside the drawing context"));
      }
    }
    if (kept.Id() == merged.Id()) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "a vertex can't merge with itself", {kept.Id()}));
    }
    // Gathering comes before the writer exists, so a collapse is refused with nothing written.
    auto plan = Gather(*state, context_, kept.Id(), merged.Id());
    if (!plan) return std::unexpected(std::move(plan.error()));

    MutationWriter writer(*state);
    Rewire(writer, *plan, kept.Id(), merged.Id());
    auto survivors = RepairFaces(writer, *plan, kept.Id());
    if (!survivors) return std::unexpected(std::move(survivors.error()));
    // Runs after all touched faces are repaired, because the test for coinciding faces also reads
    // the neighbours' loops.
    for (EntityId face : *survivors) {
      if (auto checked = CheckFace(writer, *state, state_, context_, *plan, kept.Id(), face); !checked) {
        return checked;
      }
    }
    // Reached only when every surviving face passed; an earlier return drops the writer
    // uncommitted and undoes the merge.
    writer.Commit();
    state->MarkChanged(operation.Serial(), context_, kGeometryChange | kTransformChange);
    return {};
  });
}

}  // namespace model
