// The follow-up of moved vertices shared by transforming and moving vertices.
#include "model/src/edits/MovedVertices.h"

#include <optional>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return std::get<VertexData>(state.RecordAt(vertex).payload).position;
}

}  // namespace

std::vector<std::vector<EntityId>> LoopStartVertices(const ModelState& state, EntityId face) {
  std::vector<std::vector<EntityId>> loops;
  for (EntityId loop : std::get<FaceData>(state.RecordAt(face).payload).loops) {
    std::vector<EntityId>& starts = loops.emplace_back();
    for (EntityId use : std::get<LoopData>(state.RecordAt(loop).payload).edge_uses) {
      const EdgeUseData& data = std::get<EdgeUseData>(state.RecordAt(use).payload);
      const EdgeData& edge = std::get<EdgeData>(state.RecordAt(data.edge).payload);
      starts.push_back(data.reversed ? edge.end : edge.start);
    }
  }
  return loops;
}

std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state, EntityId face) {
  const std::vector<std::vector<EntityId>> loops = LoopStartVertices(state, face);
  if (loops.empty()) return std::nullopt;
  std::vector<cgmath::Point3<double>> outer;
  outer.reserve(loops.front().size());
  for (EntityId vertex : loops.front()) outer.push_back(PositionOf(state, vertex));
  return NewellNormal(outer);
}

TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context,
                              const std::set<EntityId>& vertices) {
  TouchedGeometry touched;
  for (EntityId vertex : vertices) {
    for (EntityId edge : state.EdgesAtVertex(context, vertex)) touched.edges.insert(edge);
  }
  for (EntityId edge : touched.edges) {
    for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
      const EntityRecord& record = state.RecordAt(use);
      if (!record.IsDeleted()) touched.faces.insert(std::get<EdgeUseData>(record.payload).face);
    }
  }
  return touched;
}

OldPositions PriorPositions(const ModelState& state, const std::set<EntityId>& vertices) {
  OldPositions prior;
  for (EntityId vertex : vertices) prior.emplace_hint(prior.end(), vertex, PositionOf(state, vertex));
  return prior;
}

std::expected<std::set<EntityId>, ModelError> ArcsOfMovedEdges(const ModelState& state,
                                                               const std::set<EntityId>& edges) {
  std::set<EntityId> arcs;
  for (EntityId id : edges) {
    const EdgeData& edge = std::get<EdgeData>(state.RecordAt(id).payload);
    if (cgmath::DistanceSquared(PositionOf(state, edge.end), PositionOf(state, edge.start)) <=
        cgmath::kSquaredDistanceTolerance) {
      return std::unexpected(ModelError(ModelError::kGeometry, "move would collapse an edge"));
    }
    if (edge.curve && state.RecordAt(*edge.curve).kind == EntityKind::ArcCurve) {
      arcs.insert(*edge.curve);
    }
  }
  return arcs;
}

std::expected<void, ModelError> CheckMovedFaces(const ModelState& state, std::uint64_t context,
                                                const std::set<EntityId>& faces) {
  for (EntityId face : faces) {
    if (!OuterLoopNormal(state, face)) {
      return std::unexpected(ModelError(ModelError::kGeometry, "move would degenerate a face"));
    }
    if (std::optional<ModelError> error =
            ValidateFaceHoles(state, face, context, HoleCheck::Complete)) {
      return std::unexpected(std::move(*error));
    }
  }
  return {};
}

std::expected<void, ModelError> SplitWarpedFaces(ModelState& state, MutationWriter& writer,
                                                 std::uint64_t context,
                                                 const std::vector<EntityId>& candidates,
                                                 const OldPositions& prior) {
  for (EntityId face : candidates) {
    if (IsFacePlanar(state, face)) continue;
    if (auto split = MoveVerticesSplittingWarpedFaces(state, writer, context, face, prior);
        !split) {
      return split;
    }
  }
  return {};
}

void DissolveArcCurve(MutationWriter& writer, EntityId arc) {
  const std::vector<EntityId> edges = std::get<ArcCurveData>(writer.Record(arc).payload).edges;
  for (EntityId edge : edges) std::get<EdgeData>(writer.Modify(edge).payload).curve.reset();
  writer.DeleteEntity(arc);
}

}  // namespace model::detail
