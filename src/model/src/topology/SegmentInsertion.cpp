// Dividing the edges a new segment crosses (keeping their curves consistent) and inserting
// the segment as a chain of created or reused edges.
//
// Two parameters whose points match one vertex would make an edge from that vertex to itself,
// which no valid model holds: such pieces are skipped, for divided edges and for the segment.
#include <algorithm>
#include <utility>

#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

struct FoundVertex {
  EntityId id;
  bool created = false;
};

// The first vertex of `vertices` within 1e-9 of `point`, or a new one there.
FoundVertex FindOrCreateVertex(SplitFacesState& split, const cgmath::Point3<double>& point) {
  const std::vector<std::size_t> matching = MatchingVertices(split, point);
  if (!matching.empty()) return {split.vertices[matching.front()], false};
  const EntityId vertex = split.writer.CreateEntity(EntityKind::Vertex, VertexData{point});
  split.writer.AddToContext(split.context, vertex);
  AddNearbyVertex(split, vertex);
  return {vertex, true};
}

EntityId CreateEdge(SplitFacesState& split, EdgeData data) {
  const EntityId edge = split.writer.CreateEntity(EntityKind::Edge, std::move(data));
  split.writer.AddToContext(split.context, edge);
  return edge;
}

std::vector<EntityId>& CurveEdges(EntityRecord& record) {
  if (auto* curve = std::get_if<CurveData>(&record.payload)) return curve->edges;
  return std::get<ArcCurveData>(record.payload).edges;
}

// An arc curve whose edges were divided keeps its edges but not its arc description.
void TurnIntoPlainCurve(SplitFacesState& split, EntityId arc) {
  std::vector<EntityId> edges = std::get<ArcCurveData>(split.writer.Record(arc).payload).edges;
  const EntityId curve = split.writer.CreateEntity(EntityKind::Curve, CurveData{edges});
  split.writer.SetMember(split.context, ContextList::Curves, curve, true);
  for (EntityId edge : edges) std::get<EdgeData>(split.writer.Modify(edge).payload).curve = curve;
  split.writer.DeleteEntity(arc);
}

}  // namespace

void DivideCrossedEdges(SplitFacesState& split) {
  std::vector<EntityId> touchedArcs;
  for (EdgeSplit& crossing : split.crossings) {
    std::sort(crossing.params.begin(), crossing.params.end());
    if (crossing.params.size() <= 2) {
      split.pieces[crossing.edge] = {crossing.edge};
      continue;
    }
    const cgmath::Vector3<double> v = crossing.end_position - crossing.start_position;
    std::vector<EntityId> chain;
    for (double s : crossing.params) {
      const EntityId vertex = FindOrCreateVertex(split, crossing.start_position + s * v).id;
      if (chain.empty() || chain.back() != vertex) chain.push_back(vertex);
    }
    if (chain.size() < 2 ||
        (chain.size() == 2 && chain[0] == crossing.start_vertex &&
         chain[1] == crossing.end_vertex)) {
      split.pieces[crossing.edge] = {crossing.edge};
      continue;
    }
    split.split_vertices.insert(split.split_vertices.end(), chain.begin() + 1, chain.end() - 1);
    std::vector<EntityId>& pieces = split.pieces[crossing.edge];
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      EdgeData data;
      data.start = chain[i];
      data.end = chain[i + 1];
      data.material = crossing.material;
      data.curve = crossing.curve;
      data.soft = crossing.soft;
      data.smooth = crossing.smooth;
      data.hidden = crossing.hidden;
      data.plugin_data = crossing.plugin_data;
      data.layer = crossing.layer;
      pieces.push_back(CreateEdge(split, std::move(data)));
    }
    split.writer.DeleteEntity(crossing.edge);
    if (!crossing.curve) continue;
    EntityRecord& curve = split.writer.Modify(*crossing.curve);
    std::vector<EntityId>& edges = CurveEdges(curve);
    const auto at = std::find(edges.begin(), edges.end(), crossing.edge);
    if (at != edges.end()) {
      const auto position = edges.erase(at);
      edges.insert(position, pieces.begin(), pieces.end());
    }
    if (curve.kind == EntityKind::ArcCurve &&
        std::find(touchedArcs.begin(), touchedArcs.end(), *crossing.curve) == touchedArcs.end()) {
      touchedArcs.push_back(*crossing.curve);
    }
  }
  for (EntityId arc : touchedArcs) TurnIntoPlainCurve(split, arc);
}

void InsertSegmentEdges(SplitFacesState& split) {
  const cgmath::Vector3<double> u = split.end - split.start;
  bool havePrevious = false;
  bool previousCreated = false;
  for (std::size_t i = 0; i + 1 < split.params.size(); ++i) {
    const FoundVertex from = FindOrCreateVertex(split, split.start + split.params[i] * u);
    const FoundVertex to = FindOrCreateVertex(split, split.start + split.params[i + 1] * u);
    if (from.id == to.id) continue;
    std::optional<EntityId> reused;
    if (!from.created && !to.created) {
      const std::span<const EntityId> joining =
          split.state->EdgesBetween(split.context, from.id, to.id);
      if (!joining.empty()) reused = joining.front();
    }
    const bool created = !reused;
    if (!havePrevious) {
      split.first_created = created;
      split.last_created = created;
    } else {
      if (previousCreated || created) split.split_vertices.push_back(from.id);
      split.last_created = created;
    }
    havePrevious = true;
    previousCreated = created;
    if (created) {
      EdgeData data;
      data.start = from.id;
      data.end = to.id;
      data.material = split.material;
      data.soft = split.soft;
      data.smooth = split.smooth;
      data.hidden = split.hidden;
      data.layer = split.layer;
      const EntityId edge = CreateEdge(split, std::move(data));
      split.new_edges.push_back(edge);
      split.created.insert(edge);
    } else {
      split.new_edges.push_back(*reused);
      if (split.options.reuse_counts_as_created) split.created.insert(*reused);
    }
  }
}

}  // namespace model::detail
