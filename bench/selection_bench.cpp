// Selecting the edges of a model one by one, as selecting many copies or pasting does: the
// cost per added element should not grow with the selection (goal: 100,000 within 2x per
// element of 1,000).
#include <benchmark/benchmark.h>

#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

// `count` unit edges in rows in the root context, committed as one operation.
std::vector<model::DrawingElement> Edges(model::Model& m, std::uint64_t count) {
  using model::detail::MutationWriter;
  model::detail::ModelState& s = *m.State();
  std::vector<model::DrawingElement> edges;
  auto operation = m.BeginOperation("build");
  MutationWriter w(s);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = double(i % 1000), y = double(i / 1000);
    const model::EntityId a = w.CreateEntity(model::EntityKind::Vertex, model::detail::VertexData{{x, y, 0}});
    const model::EntityId b = w.CreateEntity(model::EntityKind::Vertex, model::detail::VertexData{{x, y + 0.5, 0}});
    w.AddToContext(0, a);
    w.AddToContext(0, b);
    model::detail::EdgeData edge;
    edge.start = a;
    edge.end = b;
    const model::EntityId e = w.CreateEntity(model::EntityKind::Edge, edge);
    w.AddToContext(0, e);
    edges.emplace_back(m.State(), e, model::EntityKind::Edge);
  }
  w.Commit();
  (void)operation->Commit();
  return edges;
}

void BM_SelectionAddOneByOne(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::DrawingElement> edges = Edges(m, static_cast<std::uint64_t>(state.range(0)));
  const model::InstancePath root = *model::InstancePath::Root(m);
  for (auto _ : state) {
    model::Selection selection(root);
    for (const model::DrawingElement& edge : edges) {
      if (!selection.Add(edge).value_or(false)) state.SkipWithError("an edge was not added");
    }
    benchmark::DoNotOptimize(selection.Elements().data());
  }
  state.counters["ns_per_add"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionAddOneByOne)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
