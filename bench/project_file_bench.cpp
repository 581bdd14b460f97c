// Saving and opening a project file of a grid of faces at two sizes; the figure to read is
// the time per entity (vertices, edges, edge uses, loops and faces together).
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "support/FaceGrid.h"

namespace {

using benchsupport::EntityCount;
using benchsupport::FaceGrid;

void BM_SaveProject(benchmark::State& state) {
  const model::Model model = FaceGrid(state.range(0));
  for (auto _ : state) {
    auto bytes = document::WriteProject(model, std::nullopt);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * EntityCount(model));
}
BENCHMARK(BM_SaveProject)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state) {
  const model::Model model = FaceGrid(state.range(0));
  const auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes) throw std::runtime_error(bytes.error());
  for (auto _ : state) {
    auto read = document::ReadProject(*bytes);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * EntityCount(model));
  state.counters["file_bytes"] = static_cast<double>(bytes->size());
}
BENCHMARK(BM_OpenProject)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
