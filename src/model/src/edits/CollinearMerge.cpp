// Merging collinear edges: planning one pass of merges at two-edge vertices, applying it,
// and repeating until a pass merges nothing, all in one writer.
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "cgmath/Tolerance.h"
#include "model/src/edits/EdgeErasure.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::EdgeData;
using detail::ModelState;
using detail::MutationWriter;

/// One vertex to remove: `removed` joins `kept`, which then runs on to `far`.
struct MergeRecord {
  EntityId vertex;
  EntityId kept;
  EntityId removed;
  EntityId far;
  // The edge uses of `removed`, copied at planning time so that applying the merge needs no index
  // lookup between writes.
  std::vector<EntityId> removedUses;
};

const EdgeData& EdgeAt(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<EdgeData>();
}

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

// Expects `vertex` to be one of the edge's ends; for any other id it would quietly return the
// start.
EntityId FarEnd(const EdgeData& edge, EntityId vertex) {
  return edge.start == vertex ? edge.end : edge.start;
}

// The removed edge's properties disappear with it, so a merge is allowed only where both edges
// agree on all of them.
bool SameProperties(const EdgeData& a, const EdgeData& b) {
  return a.soft == b.soft && a.smooth == b.smooth && a.hidden == b.hidden &&
         a.Material() == b.Material() && a.Curve() == b.Curve() && a.Layer() == b.Layer() &&
         detail::PluginDataEqual(a.PluginData(), b.PluginData());
}

/// Steps 4 to 9 for one candidate.
std::optional<MergeRecord> PlanMerge(ModelState& state, std::uint64_t context, EntityId vertex,
                                     const std::set<EntityId>& used) {
  const std::span<const EntityId> edges = state.EdgesAtVertex(context, vertex);
  // With a third edge at the vertex, deleting the vertex would leave that edge without an end.
  if (edges.size() != 2) return std::nullopt;
  const EntityId e1 = edges[0];
  const EntityId e2 = edges[1];
  // A plan describes edges as they stood before the pass, so an edge already in a plan would have
  // outdated ends. On a path A-B-C-D, merging at B uses BC, and C has to wait for the next pass.
  if (used.contains(e1) || used.contains(e2)) return std::nullopt;
  const EdgeData& first = EdgeAt(state, e1);
  const EdgeData& second = EdgeAt(state, e2);
  if (!SameProperties(first, second)) return std::nullopt;
  // Checking the first edge is enough, since SameProperties has established that both name the
  // same curve.
  if (first.Curve() && state.RecordAt(*first.Curve()).Kind() == EntityKind::ArcCurve) return std::nullopt;
  const EntityId w1 = FarEnd(first, vertex);
  const EntityId w2 = FarEnd(second, vertex);
  // Two edges joining the same pair of vertices would merge into one that starts and ends at the
  // same vertex.
  if (w1 == w2) return std::nullopt;
  const cgmath::Vector3<double> a = PositionOf(state, vertex) - PositionOf(state, w1);
  const cgmath::Vector3<double> b = PositionOf(state, w2) - PositionOf(state, vertex);
  // The cross product's length is both lengths times the sine of the angle, so the tolerance
  // bounds the angle whatever the edge lengths. The dot product refuses an edge that folds back:
  // (1, 0, 0) followed by (-1, 0, 0) has no cross product but a dot of -1. It also refuses
  // zero-length edges, and the negated tests refuse NaN.
  if (!(cgmath::Length(cgmath::Cross(a, b)) <=
        cgmath::kDistanceTolerance * cgmath::Length(a) * cgmath::Length(b)) ||
      !(cgmath::Dot(a, b) > 0.0)) {
    return std::nullopt;
  }
  std::set<EntityId> firstFaces;
  std::set<EntityId> secondFaces;
  detail::EdgeFaceIds(state, context, firstFaces, e1);
  detail::EdgeFaceIds(state, context, secondFaces, e2);
  // If a face used only one of the two edges, the merged edge would run beyond that face's border
  // or leave it short.
  if (firstFaces != secondFaces) return std::nullopt;
  const std::span<const EntityId> uses = state.EdgeUsesOfEdge(context, e2);
  return MergeRecord{vertex, e1, e2, w2, {uses.begin(), uses.end()}};
}

/// One pass of plans, each edge taking part in one merge at most.
std::vector<MergeRecord> PlanPass(ModelState& state, std::uint64_t context,
                                  const std::vector<EntityId>& candidates) {
  // Nothing is written while a pass is planned, so every plan in it reads the same state.
  std::vector<MergeRecord> plan;
  std::set<EntityId> used;
  for (EntityId vertex : candidates) {
    std::optional<MergeRecord> record = PlanMerge(state, context, vertex, used);
    if (!record) continue;
    used.insert(record->kept);
    used.insert(record->removed);
    plan.push_back(std::move(*record));
  }
  return plan;
}

/// Step 11.
void ApplyMerge(MutationWriter& writer, const MergeRecord& record) {
  // Only the end at the vertex is replaced, so the edge keeps its direction and its own uses stay
  // as they are. An edge from 1 to 2 with `far` 3 becomes 1 to 3, and one from 2 to 1 becomes 3 to
  // 1.
  EdgeData& kept = writer.Modify(record.kept).As<EdgeData>();
  (kept.start == record.vertex ? kept.start : kept.end) = record.far;
  for (EntityId use : record.removedUses) {
    const EntityId loop = writer.Record(use).As<detail::EdgeUseData>().loop;
    // The loop drops the use before the use is deleted, so it is not left naming a deleted record.
    // The kept edge's use now covers the whole stretch.
    erase(writer.Modify(loop).As<detail::LoopData>().edge_uses, use);
    writer.DeleteEntity(use);
  }
  // The curve is read from the removed edge's record, so this has to come before that edge is
  // deleted.
  if (const std::optional<EntityId> curve = writer.Record(record.removed).As<EdgeData>().Curve()) {
    std::erase(writer.Modify(*curve).As<detail::CurveData>().edges, record.removed);
  }
  writer.DeleteEntity(record.removed);
  // By now the vertex has no edge left: `kept` was moved off it and `removed` is gone.
  writer.DeleteEntity(record.vertex);
}

}  // namespace

namespace detail {

void EdgeFaceIds(ModelState& state, std::uint64_t context, std::set<EntityId>& faces,
                 EntityId edge) {
  faces.clear();
  for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
    faces.insert(state.RecordAt(use).As<EdgeUseData>().face);
  }
}

}  // namespace detail

std::expected<std::uint64_t, ModelError> Entities::MergeCollinearEdges(
    ModelOperation& operation, std::span<const Vertex> vertices) {
  auto locked = detail::LockContextForEdit(*this, operation, "merging edges");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("merging edges", [&]() -> std::expected<std::uint64_t, ModelError> {
    if (!IsValid()) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "merging edges needs a valid drawing context"));
    }
    std::vector<EntityId> candidates;
    for (const Vertex& vertex : vertices) {
      // All vertices are checked before the first merge, so one bad vertex refuses the whole call
      // with nothing written.
      if (!vertex.IsValid() ||
          !Contains(DrawingElement(vertex.State(), vertex.Id(), EntityKind::Vertex))) {
        return std::unexpected(
            ModelError(ModelError::kInvalidEntity, "vertex is outside the drawing context"));
      }
      // Repeats do no harm: after a merge is planned at a vertex, its edges count as used, and the
      // second entry is skipped.
      candidates.push_back(vertex.Id());
    }
    // An empty span stands for every vertex of the context, not for no work.
    if (vertices.empty()) candidates = state->contexts[context_].vertices.ToVector();

    // Each pass frees the edges that the last one used, so a line split several times
    // clears over several passes; all of them land in one writer.
    std::optional<MutationWriter> writer;
    std::uint64_t removed = 0;
    for (;;) {
      // From the second pass on, this reads what ApplyMerge has written but not yet committed. For
      // A-B-C-D-E with candidates B, C and D, the first pass merges at B and D, the second at C,
      // and the third finds nothing, giving a count of 3.
      const std::vector<MergeRecord> plan = PlanPass(*state, context_, candidates);
      if (plan.empty()) break;
      if (!writer) writer.emplace(*state);
      for (const MergeRecord& record : plan) ApplyMerge(*writer, record);
      removed += plan.size();
      // Merged vertices are deleted records and must leave the list before the next pass looks
      // them up. Each pass that continues removes at least one, so the loop ends.
      std::erase_if(candidates, [&](EntityId id) { return state->RecordAt(id).IsDeleted(); });
    }
    // Without a writer nothing was merged: the result is 0, with no commit and no change reported.
    if (!writer) return removed;
    writer->Commit();
    state->MarkChanged(operation.Serial(), context_, kGeometryChange);
    return removed;
  });
}

}  // namespace model
