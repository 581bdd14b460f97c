// Face loops read straight from the entity records.
#include "model/src/state/FaceLoops.h"

#include <variant>

#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// A broken reference inside a face is a programming error: stop instead of reading past the
// table.
template <typename Payload>
const Payload& PayloadOf(const ModelState& state, EntityId id) {
  const EntityRecord* record = state.entity_table.Find(id);
  const bool valid = record != nullptr && std::holds_alternative<Payload>(record->payload);
  CheckEntityResolves(valid, id);
  return std::get<Payload>(record->payload);
}

template <typename Visit>
void ForEachLoopStart(const ModelState& state, EntityId face, Visit&& visit) {
  const FaceData& faceData = PayloadOf<FaceData>(state, face);
  for (std::size_t l = 0; l < faceData.loops.size(); ++l) {
    const LoopData& loop = PayloadOf<LoopData>(state, faceData.loops[l]);
    for (EntityId useId : loop.edge_uses) {
      const EdgeUseData& use = PayloadOf<EdgeUseData>(state, useId);
      const EdgeData& edge = PayloadOf<EdgeData>(state, use.edge);
      visit(l, use.reversed ? edge.end : edge.start);
    }
  }
}

}  // namespace

std::vector<std::vector<EntityId>> FaceLoopVertices(const ModelState& state, EntityId face) {
  std::vector<std::vector<EntityId>> loops(PayloadOf<FaceData>(state, face).loops.size());
  ForEachLoopStart(state, face, [&](std::size_t loop, EntityId vertex) {
    loops[loop].push_back(vertex);
  });
  return loops;
}

std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(
    const ModelState& state, EntityId face, const cgmath::Affine3<double>& transformation) {
  std::vector<std::vector<cgmath::Point3<double>>> loops(
      PayloadOf<FaceData>(state, face).loops.size());
  ForEachLoopStart(state, face, [&](std::size_t loop, EntityId vertex) {
    loops[loop].push_back(transformation.ApplyPoint(PayloadOf<VertexData>(state, vertex).position));
  });
  return loops;
}

}  // namespace model::detail
