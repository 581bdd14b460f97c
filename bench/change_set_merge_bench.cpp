// Merging a stream of 1,000 and of 10,000 small change sets (two entity ids and one context
// each, as one edit's) into one, read once at the end: the merges per second (items) are to stay flat
// as the stream grows (10,000 within 1.5x of 1,000 per merge).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"

namespace {

model::ModelChangeSet EditSet(const model::Model& model, std::uint64_t i) {
  model::detail::ChangeRecord record =
      model::detail::ChangeRecord::Make(i + 1, i + 2, model::kGeometryChange, {i % 16}, {});
  // An edit touches one entity it made and one older one elsewhere in the model.
  record.entities = std::vector<std::uint64_t>{(i * 7'919) % 100'003, 200'000 + i};
  return model::ModelChangeSet(model.State(), std::move(record));
}

void BM_ChangeSetMergeStream(benchmark::State& state) {
  const model::Model model = model::Model::CreateEmpty();
  const auto count = static_cast<std::uint64_t>(state.range(0));
  std::vector<model::ModelChangeSet> edits;
  edits.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) edits.push_back(EditSet(model, i));
  for (auto _ : state) {
    model::ModelChangeSet merged = edits.front();
    for (std::uint64_t i = 1; i < count; ++i) merged.Merge(edits[i]);
    benchmark::DoNotOptimize(merged.TouchedEntities()->size());
    benchmark::DoNotOptimize(merged.Contexts().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_ChangeSetMergeStream)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
