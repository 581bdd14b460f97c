// Curve bookkeeping after an edge insertion: curves broken at the vertices where other edges
// meet them.
#include "model/src/topology/CurveBreaks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

// Tries the plain curve first; any other record must hold arc curve data. The result refers into
// the record, so a caller that goes on to change the curve needs its own copy.
const std::vector<EntityId>& CurveEdgesOf(ConstRecordRef record) {
  if (const auto* curve = record.If<CurveData>()) return curve->edges;
  return record.As<ArcCurveData>().edges;
}

// The vertex `edge` shares with `previous`: the previous edge's start first, then its end.
std::optional<EntityId> SharedVertex(const EdgeData& previous, const EdgeData& edge) {
  // Two edges that share both vertices give the previous edge's start, because it is tested first.
  if (previous.start == edge.start || previous.start == edge.end) return previous.start;
  if (previous.end == edge.start || previous.end == edge.end) return previous.end;
  return std::nullopt;
}

}  // namespace

void SplitCurvesAtCrossings(MutationWriter& writer, ModelState& state, std::uint64_t context,
                            const std::set<EntityId>& vertices) {
  // 1. Break points per curve.
  std::map<EntityId, std::set<EntityId>> breaks;
  for (EntityId vertex : vertices) {
    ConstRecordPtr record = state.entity_table.Find(vertex);
    if (record == nullptr || record->IsDeleted()) continue;
    const std::span<const EntityId> at = state.EdgesAtVertex(context, vertex);
    const std::vector<EntityId> edges(at.begin(), at.end());
    std::vector<std::optional<EntityId>> curves;
    curves.reserve(edges.size());
    // Edges without a curve stay in the list as empty entries, so a loose edge counts as a
    // stranger to the curves it meets.
    for (EntityId edge : edges) curves.push_back(writer.Record(edge).As<EdgeData>().Curve());
    for (const std::optional<EntityId>& curve : curves) {
      if (!curve) continue;
      const bool other = std::any_of(curves.begin(), curves.end(),
                                     [&](const std::optional<EntityId>& c) { return c != curve; });
      // With curves {A, A, none} at the vertex, A breaks here; with {A, A, B} both A and B are
      // noted; with {A, A} nothing is. The end of an open curve may be noted too, but it lies
      // between no two consecutive edges and so causes no split.
      if (other) breaks[*curve].insert(vertex);
    }
  }

  // 2. Each broken curve is replaced by its runs.
  for (const auto& [curve, points] : breaks) {
    ConstRecordRef record = writer.Record(curve);
    if (record.IsDeleted()) continue;
    // Copied because the curve is deleted below while its edge list is still needed.
    const std::vector<EntityId> edges = CurveEdgesOf(record);
    if (edges.size() < 2) continue;
    auto edgeData = [&](EntityId id) -> const EdgeData& {
      return writer.Record(id).As<EdgeData>();
    };

    std::optional<EntityId> join;
    // Two consecutive edges share a vertex anyway, so a chain of two would look closed without
    // this limit.
    if (edges.size() > 2) {
      const EdgeData& last = edgeData(edges.back());
      const EdgeData& first = edgeData(edges.front());
      if (last.start == first.start || last.start == first.end) {
        join = last.start;
      } else if (last.end == first.start || last.end == first.end) {
        join = last.end;
      }
    }
    const bool closed = join.has_value();

    std::vector<std::vector<EntityId>> runs{{edges.front()}};
    for (std::size_t i = 1; i < edges.size(); ++i) {
      const std::optional<EntityId> shared = SharedVertex(edgeData(edges[i - 1]), edgeData(edges[i]));
      if (shared && points.contains(*shared)) runs.emplace_back();
      runs.back().push_back(edges[i]);
    }

    const bool joinBreaks = closed && points.contains(*join);
    // When the join of a closed curve is no break point, its first and last runs are really one.
    // Breaks after e1 and e3 in e0..e5 give {e0,e1}, {e2,e3}, {e4,e5}, which become {e2,e3} and
    // {e4,e5,e0,e1}. A single break gives two runs that would merge back into the whole curve.
    const bool split = closed && !joinBreaks ? runs.size() >= 3 : runs.size() >= 2;
    if (!split) continue;
    if (closed && !joinBreaks) {
      // The front run goes behind the back run, so the edges stay in chain order across the join.
      runs.back().insert(runs.back().end(), runs.front().begin(), runs.front().end());
      runs.erase(runs.begin());
    }

    writer.DeleteEntity(curve);
    // Every edge is released first, so the edge of a one-edge run ends up without a curve instead
    // of naming the deleted one.
    for (EntityId edge : edges) writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);
    for (const std::vector<EntityId>& run : runs) {
      if (run.size() < 2) continue;
      const EntityId created = writer.CreateEntity(EntityKind::Curve, CurveData{run});
      writer.SetMember(context, ContextList::Curves, created, true);
      for (EntityId edge : run) writer.Modify(edge).As<EdgeData>().SetCurve(created);
    }
  }
}

}  // namespace model::detail
