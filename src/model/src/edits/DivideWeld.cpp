// Dividing an edge into equal segments, welding a chain of edges into one curve, and taking
// edges out of their curves while keeping the unbroken runs curved.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/EdgeEdits.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::EdgeData;
using detail::ModelState;
using detail::MutationWriter;

const EdgeData& EdgeOf(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<EdgeData>();
}

/// A chain of welded edges in walk order, with the edges that run against the walk.
struct WeldChain {
  // The set answers membership and catches duplicates, while `order` carries the sequence.
  // `reversed` holds the edges whose stored start is not the vertex the walk reached them from.
  std::set<EntityId> edges;
  std::vector<EntityId> order;
  std::vector<EntityId> reversed;
};

/// W3 to W7: the given edges as one chain without branches, or the first refusal.
std::expected<WeldChain, ModelError> WalkChain(const Entities& context,
                                               const std::shared_ptr<ModelState>& state,
                                               std::span<const Edge> edges) {
  WeldChain chain;
  std::map<EntityId, std::vector<EntityId>> atVertex;
  for (const Edge& edge : edges) {
    // The state is compared as well as the context, because an id has meaning only within its own
    // model.
    if (!edge.IsValid() || edge.State().lock() != state || !context.Contains(edge)) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "welded edges must belong to this context"));
    }
    // A repeated edge would be counted twice at both its vertices and look like a branch or a
    // closed loop.
    if (!chain.edges.insert(edge.Id()).second) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "each edge can be welded once", {edge.Id()}));
    }
    const EdgeData& data = EdgeOf(*state, edge.Id());
    atVertex[data.start].push_back(edge.Id());
    atVertex[data.end].push_back(edge.Id());
  }
  for (const auto& [vertex, list] : atVertex) {
    // After this test each vertex has one or two edges, which is what lets the walk proceed
    // without a choice. The map is ordered, so the branching vertex with the smallest id is the
    // one reported.
    if (list.size() >= 3) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "welded edges must not branch", {vertex}));
    }
  }
  // An open chain starts at its end with the greater id, a closed one at its smallest vertex.
  EntityId current = atVertex.begin()->first;
  for (const auto& [vertex, list] : atVertex) {
    if (list.size() == 1) current = vertex;
  }
  std::set<EntityId> visited;
  // Edges are stored per vertex in input order, so on a closed chain the order given by the caller
  // decides the direction of the walk.
  std::optional<EntityId> next = atVertex.at(current).front();
  while (next) {
    const EntityId edge = *next;
    chain.order.push_back(edge);
    visited.insert(edge);
    const EdgeData& data = EdgeOf(*state, edge);
    // With edges a from vertex 4 to 8 and b from 9 to 8, the walk starts at 9, takes b as stored,
    // reaches 8 and takes a against its direction. The order is b, a and `reversed` holds a.
    if (data.start != current) chain.reversed.push_back(edge);
    current = data.start == current ? data.end : data.start;
    next.reset();
    // Of the at most two edges here, one was just walked, so at most one candidate remains. With
    // none, the walk has reached an open end or closed the loop.
    for (EntityId candidate : atVertex.at(current)) {
      if (!visited.contains(candidate)) next = candidate;
    }
  }
  // Edges the walk did not reach lie in a separate piece: edges 1-2 and 3-4 give an order of one
  // edge out of two.
  if (chain.order.size() < chain.edges.size()) {
    return std::unexpected(
        ModelError(ModelError::kGeometry, "welded edges must form one connected chain"));
  }
  return chain;
}

const std::vector<EntityId>& CurveEdges(detail::ConstRecordRef record) {
  if (const auto* curve = record.If<detail::CurveData>()) return curve->edges;
  return record.As<detail::ArcCurveData>().edges;
}

EntityId CreateCurve(MutationWriter& writer, std::uint64_t context, std::vector<EntityId> edges) {
  // The list is copied into the curve, not moved, because the loop below still needs it to link
  // each edge back.
  const EntityId curve = writer.CreateEntity(EntityKind::Curve, detail::CurveData{edges});
  writer.SetMember(context, detail::ContextList::Curves, curve, true);
  for (EntityId edge : edges) writer.Modify(edge).As<EdgeData>().SetCurve(curve);
  return curve;
}

}  // namespace

namespace detail {

void BuildEdgeChains(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& edges) {
  // A set, so that a curve losing several edges is taken apart once.
  std::set<EntityId> curves;
  for (EntityId edge : edges) {
    if (const std::optional<EntityId> curve = writer.Record(edge).As<EdgeData>().Curve()) {
      curves.insert(*curve);
    }
  }
  for (EntityId curve : curves) {
    // Copied, because the record that owns the list is deleted on the next line.
    const std::vector<EntityId> list = CurveEdges(writer.Record(curve));
    writer.DeleteEntity(curve);
    // All edges are released first, including those that stay. Edges in a run of two or more get a
    // new curve below, and the others remain plain.
    for (EntityId edge : list) writer.Modify(edge).As<EdgeData>().SetCurve(std::nullopt);

    std::vector<std::vector<EntityId>> runs;
    bool inRun = false;
    // Each given edge ends the current run. Taking c out of a, b, c, d, e leaves the runs {a, b}
    // and {d, e}.
    for (EntityId edge : list) {
      if (edges.contains(edge)) {
        inRun = false;
        continue;
      }
      if (!inRun) runs.emplace_back();
      inRun = true;
      runs.back().push_back(edge);
    }
    // On a closed curve the list's two ends meet, so a first and last run that both reach them are
    // really one. Taking c out of the closed a, b, c, d gives {a, b} and {d}, joined as d, a, b;
    // unjoined, d would lose its curve.
    if (runs.size() >= 2 && runs.front().front() == list.front() &&
        runs.back().back() == list.back()) {
      const EdgeData& last = writer.Record(list.back()).As<EdgeData>();
      const EdgeData& first = writer.Record(list.front()).As<EdgeData>();
      // Relies on edges being stored along the curve's order, so that the last edge's end and the
      // first edge's start are the outer points.
      const auto& end = writer.Record(last.end).As<VertexData>().position;
      const auto& start = writer.Record(first.start).As<VertexData>().position;
      if (cgmath::DistanceSquared(end, start) <= cgmath::kSquaredDistanceTolerance) {
        // The last run comes first, because the walk continues from its end into the first run.
        runs.back().insert(runs.back().end(), runs.front().begin(), runs.front().end());
        runs.erase(runs.begin());
      }
    }
    for (std::vector<EntityId>& run : runs) {
      // A single edge makes no curve. What remains of an arc becomes a plain curve, as CreateCurve
      // makes no other kind.
      if (run.size() >= 2) CreateCurve(writer, context, std::move(run));
    }
  }
}

std::expected<std::vector<Edge>, ModelError> DivideEdgeWith(const Entities& context,
                                                            ModelOperation& operation,
                                                            const Edge& edge, int segments,
                                                            const InsertEdgeStep& insert) {
  const std::shared_ptr<ModelState> state = context.State().lock();
  if (!edge.IsValid() || edge.State().lock() != state || !context.Contains(edge)) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "the edge must belong to this context"));
  }
  if (segments <= 1) {
    return std::unexpected(
        ModelError(ModelError::kGeometry, "an edge divides into two or more segments"));
  }
  // Both points are copied before the insertions, which may change or replace the edge itself.
  const cgmath::Point3<double> s = edge.Start().Position();
  const cgmath::Point3<double> e = edge.End().Position();
  // Tested before any write, on the common segment length: an edge of length 1 in 4 segments is
  // judged by 0.25.
  if (cgmath::Length(e - s) / segments <= cgmath::kDistanceTolerance) {
    return std::unexpected(
        ModelError(ModelError::kGeometry, "the segments would be too short", {edge.Id()}));
  }
  // The insertions check the operation; the writer that makes them one opens only under it.
  auto locked = LockContextForEdit(context, operation, "edge insertion");
  if (!locked) return std::unexpected(std::move(locked.error()));

  MutationWriter writer(*state);
  const FaceFill fill;
  // Each insertion starts at s and reaches one division point further. For an edge from x = 0 to 8
  // in 4 segments they run 0-2, 0-4 and 0-6, followed by 0-8 below.
  for (int i = 1; i < segments; ++i) {
    // Computed from i each time, so rounding does not add up along the edge.
    const double f = static_cast<double>(i) / segments;
    const cgmath::Point3<double> p{f * (e.x - s.x) + s.x, f * (e.y - s.y) + s.y, f * (e.z - s.z) + s.z};
    auto inserted = insert(s, p, fill);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  // Runs last because it spans the whole edge once the division points have been inserted, and its
  // edges are what the method returns.
  auto whole = insert(s, e, fill);
  if (!whole) return std::unexpected(std::move(whole.error()));
  writer.Commit();
  return std::move(whole->edges);
}

}  // namespace detail

std::expected<std::vector<Edge>, ModelError> Entities::DivideEdge(ModelOperation& operation,
                                                                 const Edge& edge, int segments) {
  return detail::GuardLookups("dividing an edge", [&] {
    return detail::DivideEdgeWith(*this, operation, edge, segments,
                                  detail::AddEdgeStep(*this, operation));
  });
}

std::expected<Curve, ModelError> Entities::WeldEdges(ModelOperation& operation,
                                                     std::span<const Edge> edges) {
  auto locked = detail::LockContextForEdit(*this, operation, "welding");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("welding", [&]() -> std::expected<Curve, ModelError> {
    // WalkChain reads the first entry of its vertex map, so an empty list has to be refused here.
    if (!IsValid() || edges.empty()) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "welding requires edges in a valid context"));
    }
    auto chain = WalkChain(*this, state, edges);
    if (!chain) return std::unexpected(std::move(chain.error()));
    // Collected before the writes begin, with entry i belonging to chain->reversed[i]. The ids are
    // copied because the span views the state.
    std::vector<std::vector<EntityId>> usesOfReversed;
    for (EntityId edge : chain->reversed) {
      const std::span<const EntityId> uses = state->EdgeUsesOfEdge(context_, edge);
      usesOfReversed.emplace_back(uses.begin(), uses.end());
    }

    MutationWriter writer(*state);
    for (std::size_t i = 0; i < chain->reversed.size(); ++i) {
      EdgeData& data = writer.Modify(chain->reversed[i]).As<EdgeData>();
      // Makes each edge run along the walk, so that one edge's end is the next one's start, as the
      // closing test in BuildEdgeChains expects of a curve.
      std::swap(data.start, data.end);
      for (EntityId use : usesOfReversed[i]) {
        auto& useData = writer.Modify(use).As<detail::EdgeUseData>();
        // Flipping the flag cancels the swap for each use. An edge 4 to 8 used forwards becomes 8
        // to 4 used in reverse, and is still traversed from 4 to 8.
        useData.reversed = !useData.reversed;
      }
    }
    // Has to come before the new curve is created. It deletes every curve the given edges belong
    // to, so run afterwards it would delete the new one. Edges left over from the old curves are
    // regrouped here.
    detail::BuildEdgeChains(writer, context_, chain->edges);
    const EntityId curve = CreateCurve(writer, context_, chain->order);
    writer.Commit();
    return Curve(state_, curve, EntityKind::Curve);
  });
}

}  // namespace model
