// Multi-face push/pull of one joined surface: a 10 × 10 and a 100 × 100 grid of unit squares
// pulled up together, planned and published inside an operation that is aborted untimed. The
// goal is a per-face cost of the large grid within 4x of the small one's.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "model/Model.h"
#include "model/MultiFaceExtrusion.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"

namespace {

std::vector<model::Face> AddGrid(model::Model& m, int side) {
  auto operation = m.BeginOperation("grid");
  std::vector<model::Face> faces;
  {
    model::detail::MutationWriter writer(*m.State());
    for (model::EntityId id : benchsupport::WriteUnitGrid(writer, 0, side, side)) faces.emplace_back(m.State(), id);
    writer.Commit();
  }
  (void)operation->Commit();
  return faces;
}

void BM_PlanAndPublishSurface(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::Face> faces = AddGrid(m, side);
  const model::Entities root = m.RootContext();
  for (auto _ : state) {
    auto operation = m.BeginOperation("push/pull");
    auto plan = model::PlanExtrudeFaces(root, faces, 0.5, model::SeparateFaces::kOff,
                                        cgmath::Affine3<double>::Identity(), std::nullopt);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    auto published = model::PublishExtrudeFaces(root, *operation, *plan);
    if (!published) state.SkipWithError(published.error().message.c_str());
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(faces.size()));
  state.counters["faces"] = static_cast<double>(faces.size());
}

BENCHMARK(BM_PlanAndPublishSurface)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
