// Cost of the history machinery per operation on small and large models (a one-entity
// commit and its undo), and the bulk fill of a large context.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/Model.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;
namespace detail = model::detail;

/// A model holding `count` entities: vertices and edges filled into one definition context,
/// and one edge in the root context that the measured operation changes.
struct LargeModel {
  explicit LargeModel(std::uint64_t count) : model(model::Model::CreateEmpty()) {
    auto op = model.BeginOperation("build");
    detail::ModelState& state = *model.State();
    detail::MutationWriter w(state);
    const EntityId a = w.CreateEntity(EntityKind::Vertex, detail::VertexData{{0, 0, 0}});
    const EntityId b = w.CreateEntity(EntityKind::Vertex, detail::VertexData{{1, 0, 0}});
    w.AddToContext(0, a);
    w.AddToContext(0, b);
    detail::EdgeData edge;
    edge.start = a;
    edge.end = b;
    target = w.CreateEntity(EntityKind::Edge, edge);
    w.AddToContext(0, target);
    const std::uint64_t context = w.CreateContext();
    // Three entities exist by now (two vertices and the target edge), so a count of 1,000 leaves
    // 997 to fill. The test keeps the unsigned subtraction from wrapping for counts below three.
    const std::uint64_t rest = count > 3 ? count - 3 : 0;
    std::vector<EntityKind> kinds(rest, EntityKind::Vertex);
    // Even positions stay vertices and odd ones become edges, so the position before an edge is a
    // vertex it can start from.
    for (std::uint64_t i = 1; i < rest; i += 2) kinds[i] = EntityKind::Edge;
    const EntityId first = w.FillContext(context, kinds);
    for (std::uint64_t i = 0; i < rest; ++i) {
      // The loop relies on the filled entities having consecutive ids from the first one, in the
      // order of the kinds.
      const EntityId id(first.GetValue() + i);
      if (kinds[i] == EntityKind::Vertex) {
        w.Record(id).SetPayload(detail::VertexData{{static_cast<double>(i), 0, 0}});
      } else {
        detail::EdgeData e;
        e.start = EntityId(id.GetValue() - 1);
        // An even rest ends with an edge that has no entity after it, so that edge takes the
        // vertex before it for both ends. With 997 the last position is 996, a vertex, and this
        // case does not arise.
        e.end = i + 1 < rest ? EntityId(id.GetValue() + 1) : EntityId(id.GetValue() - 1);
        w.Record(id).SetPayload(e);
      }
    }
    w.Commit();
    static_cast<void>(op->Commit());
  }

  model::Model model;
  EntityId target;
};

void BM_CommitAndUndoOneEntity(benchmark::State& bench) {
  LargeModel large(static_cast<std::uint64_t>(bench.range(0)));
  detail::ModelState& state = *large.model.State();
  bool soft = false;
  for (auto _ : bench) {
    auto op = large.model.BeginOperation("soften");
    {
      detail::MutationWriter w(state);
      w.Modify(large.target).As<detail::EdgeData>().soft = (soft = !soft);
      w.Commit();
    }
    state.MarkChanged(op->Serial(), 0, model::kVisibilityChange);
    benchmark::DoNotOptimize(op->Commit());
    // Undoing inside the loop takes the commit back, so edits do not pile up from one iteration to
    // the next.
    benchmark::DoNotOptimize(large.model.Undo());
  }
  bench.counters["entities"] = static_cast<double>(state.EntityCount());
}
BENCHMARK(BM_CommitAndUndoOneEntity)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_FillContext(benchmark::State& bench) {
  const std::vector<EntityKind> kinds(static_cast<std::size_t>(bench.range(0)), EntityKind::Vertex);
  for (auto _ : bench) {
    bench.PauseTiming();
    auto state = std::make_unique<detail::ModelState>();
    // No operation is begun on this bare state, so the active history entry is put in place by
    // hand before the writer is made.
    state->history->active.emplace().serial = 1;
    auto writer = std::make_unique<detail::MutationWriter>(*state);
    const std::uint64_t context = writer->CreateContext();
    bench.ResumeTiming();
    benchmark::DoNotOptimize(writer->FillContext(context, kinds));
    bench.PauseTiming();
    writer->Commit();
    // The writer was built on the state, so it goes first; both are released while the clock is
    // stopped.
    writer.reset();
    state.reset();
    // The clock must run again here, because the next iteration starts by pausing it.
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_FillContext)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
