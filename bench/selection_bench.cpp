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
#include "support/UnitEdges.h"

namespace {

void BM_SelectionAddOneByOne(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::DrawingElement> edges =
      bench_support::UnitEdges(m, static_cast<std::uint64_t>(state.range(0)));
  const model::InstancePath root = *model::InstancePath::Root(m);
  for (auto _ : state) {
    model::Selection selection(root);
    for (const model::DrawingElement& edge : edges) {
      if (!selection.Add(edge).value_or(false)) state.SkipWithError("an edge was not added");
    }
    benchmark::DoNotOptimize(selection.Elements().data());
  }
  state.counters["ns_per_add"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)) * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionAddOneByOne)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
