// The follow-up of moved vertices shared by transforming and moving vertices.
#include "model/src/edits/MovedVertices.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

// Yields the position as the state holds it now, so the same call gives the old place before a
// move and the new one after it.
const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

}  // namespace

// A large share of the context is cheaper to find by one pass over its lists than by one
// index lookup per item; both give the live listed edges at the vertices and their uses.
constexpr std::size_t kScanShare = 4;

TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context, const SortedIds& vertices) {
  TouchedGeometry touched;
  const DrawingContextData& data = state.contexts[context];
  // With 100 edge slots, 25 vertices reach the limit (25 * 4 = 100) and cause a scan, while 24 use
  // the index. Only the scan fills `ends`.
  if (vertices.size() * kScanShare >= data.edges.size()) {
    const DenseIdSet moved(vertices);
    const detail::IdSlots slots = data.edges.Slots();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      FetchAhead(state.entity_table, slots, slot, slots.size(), FetchDepth::Record);
      // Removed slots stay in the list, so they are skipped before their record is read.
      if (data.edges.IsRemovedSlot(slot)) continue;
      const EntityId id = slots[slot];
      ConstRecordRef record = state.RecordAt(id);
      if (record.IsDeleted()) continue;
      const EdgeData& edge = record.As<EdgeData>();
      if (moved.Has(edge.start) || moved.Has(edge.end)) {
        // `edges` and `ends` grow together, and ArcsOfMovedEdges pairs them by index. Sorting
        // `edges` alone after this would match edges with the wrong ends.
        touched.edges.push_back(id);
        touched.ends.push_back({edge.start, edge.end, edge.Curve()});
      }
    }
  } else {
    for (EntityId vertex : vertices) {
      const std::span<const EntityId> edges = state.EdgesAtVertex(context, vertex);
      touched.edges.insert(touched.edges.end(), edges.begin(), edges.end());
    }
    // An edge with both ends moved is found once from each end, so the repeats must go.
    SortUniqueIds(touched.edges);
  }
  // Chosen anew from the number of edges found, so one half can scan while the other uses the
  // index.
  if (touched.edges.size() * kScanShare >= data.edge_uses.size()) {
    const DenseIdSet edges(touched.edges);
    const detail::IdSlots slots = data.edge_uses.Slots();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      FetchAhead(state.entity_table, slots, slot, slots.size(), FetchDepth::Record);
      if (data.edge_uses.IsRemovedSlot(slot)) continue;
      ConstRecordRef record = state.RecordAt(slots[slot]);
      if (record.IsDeleted()) continue;
      const EdgeUseData& useData = record.As<EdgeUseData>();
      if (edges.Has(useData.edge)) touched.faces.push_back(useData.face);
    }
  } else {
    for (EntityId edge : touched.edges) {
      for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
        ConstRecordRef record = state.RecordAt(use);
        if (!record.IsDeleted()) touched.faces.push_back(record.As<EdgeUseData>().face);
      }
    }
  }
  // A face is added once per touched edge it uses, typically twice for a single moved corner.
  // Removing repeats lets later steps handle each face once.
  SortUniqueIds(touched.faces);
  return touched;
}

OldPositions PriorPositions(const ModelState& state, const SortedIds& vertices) {
  OldPositions prior;
  // The ids ascend, so each entry belongs at the end, as the hint says. Callers must do this
  // before writing new positions.
  for (EntityId vertex : vertices) prior.emplace_hint(prior.end(), vertex, PositionOf(state, vertex));
  return prior;
}

std::expected<SortedIds, ModelError> ArcsOfMovedEdges(const ModelState& state,
                                                     const TouchedGeometry& touched) {
  const auto endsOf = [&](std::size_t i) -> TouchedEdgeEnds {
    // Only the ends and curve come from the gathering; positions are always looked up afresh, so
    // the lengths below are those after the move.
    if (!touched.ends.empty()) return touched.ends[i];
    const EdgeData& edge = state.RecordAt(touched.edges[i]).As<EdgeData>();
    return {edge.start, edge.end, edge.Curve()};
  };
  SortedIds arcs;
  for (std::size_t i = 0; i < touched.edges.size(); ++i) {
    // Without gathered ends, knowing which vertices to prefetch would itself require reading the
    // edge record.
    if (!touched.ends.empty() && i + kPrefetchDistance < touched.ends.size()) {
      PrefetchRecord(state.entity_table, touched.ends[i + kPrefetchDistance].start);
      PrefetchRecord(state.entity_table, touched.ends[i + kPrefetchDistance].end);
    }
    const TouchedEdgeEnds edge = endsOf(i);
    // Comparing squares avoids a root. An edge 5e-10 long gives 2.5e-19, below the squared
    // tolerance of 1e-18, and is refused; a length exactly at the tolerance is refused too.
    if (cgmath::DistanceSquared(PositionOf(state, edge.end), PositionOf(state, edge.start)) <=
        cgmath::kSquaredDistanceTolerance) {
      return std::unexpected(ModelError(ModelError::kGeometry, "move would collapse an edge"));
    }
    // An edge's curve can be of another kind, so the kind is tested before the id is taken for an
    // arc.
    if (edge.curve && state.RecordAt(*edge.curve).Kind() == EntityKind::ArcCurve) {
      arcs.push_back(*edge.curve);
    }
  }
  // An arc with 12 moved edges is pushed 12 times. CarryArcs shifts the centre once per listed id,
  // so a repeat would move it too far.
  SortUniqueIds(arcs);
  return arcs;
}

std::expected<std::vector<cgmath::Vector3<double>>, ModelError> CheckMovedFaces(
    const ModelState& state, std::uint64_t context, const FaceBoundaries& faces) {
  std::vector<cgmath::Vector3<double>> normals;
  normals.reserve(faces.FaceCount());
  std::vector<cgmath::Point3<double>> scratch;
  for (std::size_t i = 0; i < faces.FaceCount(); ++i) {
    // Tests the loop count because the prefetch asks for the corners of loop 0, which a face
    // without loops does not have.
    if (i + kPrefetchDistance < faces.FaceCount() && faces.LoopCount(i + kPrefetchDistance) != 0) {
      for (EntityId vertex : faces.Corners(i + kPrefetchDistance, 0)) {
        PrefetchRecord(state.entity_table, vertex);
      }
    }
    const std::optional<cgmath::Vector3<double>> normal = OuterLoopNormal(state, faces, i, scratch);
    if (!normal) {
      return std::unexpected(ModelError(ModelError::kGeometry, "move would degenerate a face"));
    }
    // A face without holes passes the hole check unread.
    if (faces.LoopCount(i) >= 2) {
      if (std::optional<ModelError> error =
              ValidateFaceHoles(state, faces.Face(i), context, HoleCheck::Complete)) {
        return std::unexpected(std::move(*error));
      }
    }
    // One normal per face keeps the result aligned with the faces' order; any failure returns the
    // error and drops the normals gathered so far.
    normals.push_back(*normal);
  }
  return normals;
}

std::expected<void, ModelError> CheckMovedFaces(const ModelState& state, std::uint64_t context,
                                                const SortedIds& faces) {
  // Reads the boundaries from the current state and drops the normals, which this caller does not
  // need.
  auto normals = CheckMovedFaces(state, context, GatherFaceBoundaries(state, faces));
  if (!normals) return std::unexpected(std::move(normals.error()));
  return {};
}

std::expected<void, ModelError> SplitWarpedFaces(ModelState& state, MutationWriter& writer,
                                                 std::uint64_t context,
                                                 const std::vector<EntityId>& candidates,
                                                 const OldPositions& prior) {
  for (EntityId face : candidates) {
    // Candidates were planar before the move, so one that fails here was warped by it.
    if (IsFacePlanar(state, face)) continue;
    if (auto split = MoveVerticesSplittingWarpedFaces(state, writer, context, face, prior);
        !split) {
      // Faces split earlier in the loop have already been written through `writer`, so the caller
      // must not commit it after an error.
      return split;
    }
  }
  return {};
}

void DissolveArcCurve(MutationWriter& writer, EntityId arc) {
  // Copied rather than referenced, so the loop does not rely on the arc's record while the writer
  // modifies others.
  const std::vector<EntityId> edges = writer.Record(arc).As<ArcCurveData>().edges;
  // The edges let go of the curve before it is deleted; otherwise they would still name a deleted
  // record, which ArcsOfMovedEdges looks up.
  for (EntityId edge : edges) writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
  writer.DeleteEntity(arc);
}

}  // namespace model::detail
