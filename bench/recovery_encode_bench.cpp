// Encoding the recovery copy of an open, edited document of 10,000 and 1,000,000 entities,
// as the autosave step does on the main thread. The goal is the same time per entity within
// 2x at both sizes (items per second in the report).
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelOperation.h"
#include "support/AcceptingPresenter.h"
#include "support/FaceGrid.h"

namespace {

using benchsupport::AcceptingPresenter;

void BM_EncodeRecoveryCopy(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "model.plen";
  const model::Model grid = benchsupport::FaceGrid(state.range(0));
  const std::int64_t entities = benchsupport::EntityCount(grid);
  auto bytes = document::WriteProject(grid, std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");

  AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  if (!session.Initialize() || !session.Open(path)) throw std::runtime_error("the file does not open");
  while (session.IsLoading()) {
    session.Update(1280, 800, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One line drawn: the document has unsaved changes, as when a copy is due.
  {
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Line");
    if (!op || !model.RootContext().AddEdge(*op, {0.5, -1.0, 0.0}, {0.5, -2.0, 0.0}, std::nullopt, model::FaceFill{}) ||
        !op->Commit()) {
      throw std::runtime_error("the edit failed");
    }
  }
  session.Update(1280, 800, 1.0f);
  for (auto _ : state) {
    auto encoded = session.EncodeRecovery();
    if (!encoded) {
      state.SkipWithError(encoded.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(encoded->data());
  }
  state.SetItemsProcessed(state.iterations() * entities);
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_EncodeRecoveryCopy)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
