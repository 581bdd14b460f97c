// Re-inserting the input edges of the face-set merge, finding their pieces, carrying their
// plugin data over, and rebuilding their curves over the pieces.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <tuple>
#include <vector>

#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/topology/FaceSplit.h"
#include "model/src/state/ModelState.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/topology/PluginDataMerge.h"

namespace model::detail {
namespace {


cgmath::Point3<double> PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

/// Another live edge than the deleted input still ends at the vertex.
bool VertexStillUsed(ModelState& state, std::uint64_t context, EntityId vertex) {
  for (EntityId edge : state.EdgesAtVertex(context, vertex)) {
    ConstRecordRef record = state.RecordAt(edge);
    if (record.IsDeleted()) continue;
    const EdgeData& data = record.As<EdgeData>();
    if (data.start == vertex || data.end == vertex) return true;
  }
  return false;
}

const std::vector<EntityId>& CurveEdges(const EntityPayload& payload) {
  if (const auto* arc = PayloadIf<ArcCurveData>(&payload)) return arc->edges;
  return std::get<CurveData>(payload).edges;
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> ReinsertInputEdges(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  MutationWriter& writer = merge.writer;
  for (const InputFaceRecord& face : merge.faces) writer.DeleteFace(face.id);
  for (const InputEdgeRecord& edge : merge.edges) writer.DeleteEntity(edge.id);
  for (const auto& [curve, copy] : merge.curves) writer.DeleteEntity(curve);
  ExpectedGeometry expected;
  expected.edges = merge.edges.size();
  // An endpoint that an edge outside the input still ends at stays with that edge.
  for (EntityId vertex : merge.endpoint_vertices) {
    if (VertexStillUsed(state, merge.context, vertex)) continue;
    writer.DeleteEntity(vertex);
    ++expected.vertices;
  }
  for (const InputEdgeRecord& edge : merge.edges) expected.edge_length += cgmath::Distance(edge.start, edge.end);
  // The edges come back one at a time: the indexes are sized for all of them at once.
  state.PrepareIndexesFor(merge.context, expected);
  merge.first_new_id = state.EntityCount();

  SplitFacesOptions options;
  options.fill_regions = true;
  for (const InputEdgeRecord& edge : merge.edges) {
    std::expected<SplitFacesResult, ModelError> inserted = SplitFacesAtNewEdges(
        merge.state, merge.context, edge.start, edge.end, edge.data, options);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }

  for (const InputEdgeRecord& edge : merge.edges) {
    std::vector<EntityId>& pieces = merge.replacement[edge.id];
    pieces.clear();
    cgmath::BBox3<double> box;
    box.Extend(edge.start);
    box.Extend(edge.end);
    const cgmath::Vector3<double> d = edge.end - edge.start;
    std::vector<std::pair<double, EntityId>> keyed;
    for (EntityId candidate : state.EdgesInBox(merge.context, PadBox(box, cgmath::kBoxPad))) {
      const EdgeData& data = state.RecordAt(candidate).As<EdgeData>();
      const cgmath::Point3<double> a = PositionOf(state, data.start);
      const cgmath::Point3<double> b = PositionOf(state, data.end);
      if (!PointOnSegment(a, edge.start, edge.end) || !PointOnSegment(b, edge.start, edge.end)) {
        continue;
      }
      const cgmath::Point3<double> mid = a + (b - a) * 0.5;
      keyed.emplace_back(cgmath::Dot(mid - edge.start, d), candidate);
    }
    // Equal keys are ordered by id so that the result never depends on the index's order.
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [key, id] : keyed) pieces.push_back(id);
  }

  for (const InputEdgeRecord& edge : merge.edges) {
    if (!edge.data.PluginData() || edge.data.PluginData()->empty()) continue;
    for (EntityId piece : merge.replacement[edge.id]) {
      const SharedPluginData& current = state.RecordAt(piece).As<EdgeData>().PluginData();
      SharedPluginData merged = MergePluginData(current, edge.data.PluginData());
      if (merged.get() == current.get()) continue;
      writer.Modify(piece).As<EdgeData>().SetPluginData(std::move(merged));
    }
  }
  return {};
}

void RebuildCurves(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  for (const auto& [oldCurve, copy] : merge.curves) {
    std::vector<EntityId> pieces;
    bool whole = true;
    bool complete = true;
    for (EntityId edge : CurveEdges(copy.payload)) {
      const auto entry = merge.replacement.find(edge);
      // An edge of the curve that was not merged has no pieces to offer: the curve cannot be
      // rebuilt over the merged geometry alone and is dropped.
      if (entry == merge.replacement.end()) {
        complete = false;
        break;
      }
      if (entry->second.size() != 1) whole = false;
      pieces.insert(pieces.end(), entry->second.begin(), entry->second.end());
    }
    if (!complete) {
      // Its edges outside the merge (and pieces the insertion divided them into) are still
      // live and must not name the deleted curve.
      const std::vector<EntityId> contextEdges = state.contexts[merge.context].edges.ToVector();
      for (EntityId edge : contextEdges) {
        ConstRecordRef record = state.RecordAt(edge);
        if (record.IsDeleted() || record.As<EdgeData>().Curve() != oldCurve) continue;
        merge.writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
      }
      continue;
    }
    if (pieces.empty()) continue;
    bool chain = true;
    for (std::size_t i = 0; i < pieces.size() && chain; ++i) {
      const EdgeData& data = state.RecordAt(pieces[i]).As<EdgeData>();
      if (data.Curve()) chain = false;
      if (i > 0 && state.RecordAt(pieces[i - 1]).As<EdgeData>().end != data.start) {
        chain = false;
      }
    }
    if (!chain) continue;

    EntityPayload payload = copy.payload;
    EntityKind kind = EntityKind::Curve;
    if (copy.kind == EntityKind::ArcCurve && whole) {
      kind = EntityKind::ArcCurve;
      PayloadAs<ArcCurveData>(payload).edges = pieces;
    } else {
      payload = CurveData{pieces};
    }
    const EntityId curve = merge.writer.CreateEntity(kind, std::move(payload));
    merge.writer.SetMember(merge.context, ContextList::Curves, curve, true);
    for (EntityId piece : pieces) merge.writer.Modify(piece).As<EdgeData>().SetCurve(curve);
  }
}

}  // namespace model::detail
