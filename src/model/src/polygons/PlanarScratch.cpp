// The planar selection's private model state: created empty, written, rolled back, destroyed.
#include "model/src/polygons/PlanarScratch.h"

#include <variant>

#include "model/src/state/EntityRecord.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

// Collects vertices and edges in a state that belongs to this object alone, through one writer
// that stays open for the object's whole life and is never committed here. Positions are also kept
// in a list beside the state, so edges that meet at a point can share one vertex id.
PlanarScratch::PlanarScratch() : state_(std::make_unique<ModelState>()) {
  // An unnamed operation placed directly, so that a writer may be opened on the state.
  state_->history->active.emplace();
  writer_ = std::make_unique<MutationWriter>(*state_);
}

PlanarScratch::~PlanarScratch() {
  // The writer was opened on the state by reference, so it has to go while the state still exists.
  writer_.reset();
  state_.reset();
}

EntityId PlanarScratch::FindOrMakeVertex(const cgmath::Point3<double>& point) {
  // Scans in creation order, so the earliest vertex wins when several lie within tolerance. Cost
  // grows with the number of vertices.
  for (const auto& [id, position] : vertices_) {
    if (SamePoint(position, point)) return id;
  }
  const EntityId id = writer_->CreateEntity(EntityKind::Vertex, VertexData{point});
  vertices_.emplace_back(id, point);
  return id;
}

EntityId PlanarScratch::MakeEdge(EntityId start, EntityId end) {
  EdgeData edge;
  edge.start = start;
  edge.end = end;
  return writer_->CreateEntity(EntityKind::Edge, std::move(edge));
}

std::pair<cgmath::Point3<double>, cgmath::Point3<double>> PlanarScratch::EdgeEnds(EntityId edge) const {
  return EdgeEnds(*state_, edge);
}

std::pair<cgmath::Point3<double>, cgmath::Point3<double>> PlanarScratch::EdgeEnds(
    const ModelState& state, EntityId edge) {
  const EdgeData& data = std::get<EdgeData>(state.RecordAt(edge).payload);
  return {std::get<VertexData>(state.RecordAt(data.start).payload).position,
          std::get<VertexData>(state.RecordAt(data.end).payload).position};
}

}  // namespace model::detail
