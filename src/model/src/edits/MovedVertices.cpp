// The follow-up of moved vertices shared by transforming and moving vertices.
#include "model/src/edits/MovedVertices.h"

#include <algorithm>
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

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return std::get<VertexData>(state.RecordAt(vertex).payload).position;
}

/// Membership of ascending ids as one bit per id between the lowest and the highest: a pass
/// over a whole list asks it once per entry, which a bisection would answer from memory.
class DenseIdSet {
 public:
  explicit DenseIdSet(const SortedIds& ids) {
    if (ids.empty()) return;
    low_ = ids.front().GetValue();
    bits_.resize((ids.back().GetValue() - low_) / 64 + 1, 0);
    for (EntityId id : ids) {
      const std::uint64_t offset = id.GetValue() - low_;
      bits_[offset / 64] |= std::uint64_t{1} << (offset % 64);
    }
  }
  [[nodiscard]] bool Has(EntityId id) const {
    if (id.GetValue() < low_) return false;
    const std::uint64_t offset = id.GetValue() - low_;
    return offset / 64 < bits_.size() && ((bits_[offset / 64] >> (offset % 64)) & 1) != 0;
  }

 private:
  std::uint64_t low_ = 0;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state, EntityId face) {
  const FaceData& data = std::get<FaceData>(state.RecordAt(face).payload);
  if (data.loops.empty()) return std::nullopt;
  const LoopData& outer = std::get<LoopData>(state.RecordAt(data.loops.front()).payload);
  std::vector<cgmath::Point3<double>> points;
  points.reserve(outer.edge_uses.size());
  for (EntityId use : outer.edge_uses) {
    const EdgeUseData& useData = std::get<EdgeUseData>(state.RecordAt(use).payload);
    const EdgeData& edge = std::get<EdgeData>(state.RecordAt(useData.edge).payload);
    points.push_back(PositionOf(state, useData.reversed ? edge.end : edge.start));
  }
  return NewellNormal(points);
}

void SortIds(SortedIds& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// A large share of the context is cheaper to find by one pass over its lists than by one
// index lookup per item; both give the live listed edges at the vertices and their uses.
constexpr std::size_t kScanShare = 4;

TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context, const SortedIds& vertices) {
  TouchedGeometry touched;
  const DrawingContextData& data = state.contexts[context];
  if (vertices.size() * kScanShare >= data.edges.size()) {
    const DenseIdSet moved(vertices);
    const std::span<const EntityId> slots = data.edges.Slots();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      FetchAhead(state.entity_table, slots, slot, slots.size(), FetchDepth::Record);
      if (data.edges.IsRemovedSlot(slot)) continue;
      const EntityId id = slots[slot];
      const EntityRecord& record = state.RecordAt(id);
      if (record.IsDeleted()) continue;
      const EdgeData& edge = std::get<EdgeData>(record.payload);
      if (moved.Has(edge.start) || moved.Has(edge.end)) touched.edges.push_back(id);
    }
  } else {
    for (EntityId vertex : vertices) {
      const std::span<const EntityId> edges = state.EdgesAtVertex(context, vertex);
      touched.edges.insert(touched.edges.end(), edges.begin(), edges.end());
    }
    SortIds(touched.edges);
  }
  if (touched.edges.size() * kScanShare >= data.edge_uses.size()) {
    const DenseIdSet edges(touched.edges);
    const std::span<const EntityId> slots = data.edge_uses.Slots();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      FetchAhead(state.entity_table, slots, slot, slots.size(), FetchDepth::Record);
      if (data.edge_uses.IsRemovedSlot(slot)) continue;
      const EntityRecord& record = state.RecordAt(slots[slot]);
      if (record.IsDeleted()) continue;
      const EdgeUseData& useData = std::get<EdgeUseData>(record.payload);
      if (edges.Has(useData.edge)) touched.faces.push_back(useData.face);
    }
  } else {
    for (EntityId edge : touched.edges) {
      for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
        const EntityRecord& record = state.RecordAt(use);
        if (!record.IsDeleted()) touched.faces.push_back(std::get<EdgeUseData>(record.payload).face);
      }
    }
  }
  SortIds(touched.faces);
  return touched;
}

OldPositions PriorPositions(const ModelState& state, const SortedIds& vertices) {
  OldPositions prior;
  for (EntityId vertex : vertices) prior.emplace_hint(prior.end(), vertex, PositionOf(state, vertex));
  return prior;
}

std::expected<SortedIds, ModelError> ArcsOfMovedEdges(const ModelState& state,
                                                     const SortedIds& edges) {
  SortedIds arcs;
  for (EntityId id : edges) {
    const EdgeData& edge = std::get<EdgeData>(state.RecordAt(id).payload);
    if (cgmath::DistanceSquared(PositionOf(state, edge.end), PositionOf(state, edge.start)) <=
        cgmath::kSquaredDistanceTolerance) {
      return std::unexpected(ModelError(ModelError::kGeometry, "move would collapse an edge"));
    }
    if (edge.curve && state.RecordAt(*edge.curve).kind == EntityKind::ArcCurve) {
      arcs.push_back(*edge.curve);
    }
  }
  SortIds(arcs);
  return arcs;
}

std::expected<void, ModelError> CheckMovedFaces(const ModelState& state, std::uint64_t context,
                                                const SortedIds& faces) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    FetchAhead(state.entity_table, faces, i, faces.size(), FetchDepth::FaceBoundary);
    const EntityId face = faces[i];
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
  const std::vector<EntityId> edges = PayloadAs<ArcCurveData>(writer.Record(arc).payload).edges;
  for (EntityId edge : edges) std::get<EdgeData>(writer.Modify(edge).payload).curve.reset();
  writer.DeleteEntity(arc);
}

}  // namespace model::detail
