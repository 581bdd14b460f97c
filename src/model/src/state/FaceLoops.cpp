// Face loops read straight from the entity records.
#include "model/src/state/FaceLoops.h"

#include <algorithm>
#include <variant>

#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// A broken reference inside a face is a programming error: stop instead of reading past the
// table.
template <typename Payload>
const Payload& PayloadOf(const ModelState& state, EntityId id) {
  // A missing id gives a null record and an id of another kind fails Holds, so both end in the
  // check below; it has to come before the dereference in the return.
  ConstRecordPtr record = state.entity_table.Find(id);
  const bool valid = record != nullptr && record->Holds<Payload>();
  CheckEntityResolves(valid, id);
  return record->As<Payload>();
}

// A use has no vertex of its own: it names an edge and a direction. For an edge from vertex 5 to
// vertex 7, a plain use starts at 5 and a reversed one at 7.
EntityId StartOf(const ModelState& state, EntityId useId) {
  const EdgeUseData& use = PayloadOf<EdgeUseData>(state, useId);
  const EdgeData& edge = PayloadOf<EdgeData>(state, use.edge);
  return use.reversed ? edge.end : edge.start;
}

/// Visits the loop starts under the repeated-vertex rule. Trailing uses that start where the
/// first one does close the loop again and are skipped; a vertex that starts consecutive
/// uses is visited once. Each loop is announced first by `begin(loop, uses)`, with its count
/// of edge uses: the most starts it can have.
template <typename Begin, typename Visit>
void ForEachSizedLoopStart(const ModelState& state, EntityId face, Begin&& begin, Visit&& visit,
                           bool outerOnly = false) {
  const FaceData& faceData = PayloadOf<FaceData>(state, face);
  // The outer loop stands at index 0, so capping the count at one selects it; a face without loops
  // still gives zero.
  const std::size_t loopCount = outerOnly ? std::min<std::size_t>(faceData.loops.size(), 1) : faceData.loops.size();
  for (std::size_t l = 0; l < loopCount; ++l) {
    const auto& uses = PayloadOf<LoopData>(state, faceData.loops[l]).edge_uses;
    // Announced before the empty check, so a loop without uses still gets its turn and callers
    // that record one entry per loop stay aligned with the face.
    begin(l, uses.size());
    if (uses.empty()) continue;
    const EntityId first = StartOf(state, uses.front());
    // Stopping at one keeps the first start even when every use starts at the same vertex. With
    // starts 4 4 6 6 9 4, end drops from 6 to 5 and the visits are 4, 6, 9.
    std::size_t end = uses.size();
    while (end > 1 && StartOf(state, uses[end - 1]) == first) --end;
    EntityId previous = first;
    visit(l, first);
    for (std::size_t i = 1; i < end; ++i) {
      const EntityId start = StartOf(state, uses[i]);
      // Compares ids, not positions, and only with the neighbour before: distinct vertices at one
      // point both stay, and a vertex met again later in the loop is visited again.
      if (start == previous) continue;
      visit(l, start);
      previous = start;
    }
  }
}

template <typename Visit>
void ForEachLoopStart(const ModelState& state, EntityId face, Visit&& visit, bool outerOnly = false) {
  ForEachSizedLoopStart(state, face, [](std::size_t, std::size_t) {}, visit, outerOnly);
}

}  // namespace

std::vector<std::vector<EntityId>> FaceLoopVertices(const ModelState& state, EntityId face) {
  // Sized up front because the callbacks index by loop; a loop without uses stays as an empty
  // entry.
  std::vector<std::vector<EntityId>> loops(PayloadOf<FaceData>(state, face).loops.size());
  ForEachSizedLoopStart(
      state, face, [&](std::size_t loop, std::size_t uses) { loops[loop].reserve(uses); },
      [&](std::size_t loop, EntityId vertex) { loops[loop].push_back(vertex); });
  return loops;
}

void FaceLoopPositions(const ModelState& state, EntityId face,
                       std::vector<std::vector<cgmath::Point3<double>>>& loops) {
  loops.resize(PayloadOf<FaceData>(state, face).loops.size());
  // The visits append, so old points must go first; clearing keeps the capacity of each inner
  // vector that survived the resize.
  for (auto& loop : loops) loop.clear();
  ForEachSizedLoopStart(
      state, face, [&](std::size_t loop, std::size_t uses) { loops[loop].reserve(uses); },
      [&](std::size_t loop, EntityId vertex) { loops[loop].push_back(PayloadOf<VertexData>(state, vertex).position); });
}

void OuterLoopPositions(const ModelState& state, EntityId face, std::vector<cgmath::Point3<double>>& points) {
  points.clear();
  ForEachLoopStart(
      state, face,
      [&](std::size_t, EntityId vertex) { points.push_back(PayloadOf<VertexData>(state, vertex).position); }, true);
}

std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(
    const ModelState& state, EntityId face, const cgmath::Affine3<double>& transformation) {
  std::vector<std::vector<cgmath::Point3<double>>> loops(
      PayloadOf<FaceData>(state, face).loops.size());
  ForEachSizedLoopStart(
      state, face, [&](std::size_t loop, std::size_t uses) { loops[loop].reserve(uses); },
      [&](std::size_t loop, EntityId vertex) {
        loops[loop].push_back(transformation.ApplyPoint(PayloadOf<VertexData>(state, vertex).position));
      });
  return loops;
}

void FaceLoopPositions(const ModelState& state, EntityId face, FlatLoopPoints& loops) {
  const FaceData& faceData = PayloadOf<FaceData>(state, face);
  // An upper bound, since the repeated-vertex rule can only drop starts.
  std::size_t room = 0;
  for (const EntityId loop : faceData.loops) room += PayloadOf<LoopData>(state, loop).edge_uses.size();
  loops.points.clear();
  loops.starts.clear();
  loops.points.reserve(room);
  loops.starts.reserve(faceData.loops.size() + 1);
  // Each loop is announced before its first vertex, so the point count at that moment is where it
  // begins. Loops of 4 and 3 points give starts 0, 4 and, with the closing entry, 7.
  ForEachSizedLoopStart(
      state, face, [&](std::size_t, std::size_t) { loops.starts.push_back(loops.points.size()); },
      [&](std::size_t, EntityId vertex) { loops.points.push_back(PayloadOf<VertexData>(state, vertex).position); });
  // Ends the last loop; a face without loops gets the single entry 0, which LoopCount reads as
  // none.
  loops.starts.push_back(loops.points.size());
}

FlatLoopPoints FaceLoopPointsFlat(const ModelState& state, EntityId face,
                                  const cgmath::Affine3<double>& transformation) {
  FlatLoopPoints loops;
  FaceLoopPositions(state, face, loops);
  // Moving points in place leaves the starts valid, as repeats were already dropped by id.
  for (cgmath::Point3<double>& point : loops.points) point = transformation.ApplyPoint(point);
  return loops;
}

}  // namespace model::detail
