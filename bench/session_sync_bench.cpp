// Synchronising the session's scene after one edit inside a small component definition
// placed in models of 10,000 and 1,000,000 entities: the line is drawn (untimed), then the
// session rebuilds and presents the scene (timed); the undo and its rebuild are untimed. The
// goal is a 1M figure within 2x of 10k.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "support/AcceptingPresenter.h"
#include "support/FaceGrid.h"
#include "support/SessionBench.h"

namespace {

void BM_SynchronizeEditInSmallDefinition(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "model.plen";
  auto bytes = document::WriteProject(benchsupport::GridWithSmallDefinition(state.range(0)), std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");

  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  model::Model& model = session.GetModel();
  model::Entities tile = model.Definitions().front().Entities();
  benchsupport::TimeSynchronizeAfterLine(state, session, tile, {0.5, 0.0, 0.0}, {0.5, 2.0, 0.0},
                                         []() -> const char* { return nullptr; });
  state.counters["entities"] = static_cast<double>(benchsupport::EntityCount(model));
}
BENCHMARK(BM_SynchronizeEditInSmallDefinition)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
