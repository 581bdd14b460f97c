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

namespace {

using benchsupport::AcceptingPresenter;

/// A grid of about `entities` entities in the root and beside it one instance of a 2 x 2 grid
/// definition, the part the user edits.
model::Model GridWithSmallDefinition(std::int64_t entities) {
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(entities) / 9.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  benchsupport::AddFaceGrid(b, b.RootContext(), side);
  const model::ComponentDefinition definition = b.AddDefinition("Tile", {});
  benchsupport::AddFaceGrid(b, definition.Entities(), 2);
  b.AddComponentInstance(b.RootContext(), "Tile", definition,
                         cgmath::Affine3<double>::Translation({-10.0, -10.0, 0.0}), std::nullopt,
                         model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

void OpenInSession(application::DocumentSession& session, const std::filesystem::path& path) {
  if (!session.Initialize()) throw std::runtime_error("the session does not start");
  if (!session.Open(path)) throw std::runtime_error("the file does not open");
  while (session.IsLoading()) {
    session.Update(1280, 800, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (session.LoadStatus() != application::LoadStatus::Installed) throw std::runtime_error(session.Message());
}

void BM_SynchronizeEditInSmallDefinition(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "model.plen";
  auto bytes = document::WriteProject(GridWithSmallDefinition(state.range(0)), std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");

  AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  OpenInSession(session, path);
  model::Model& model = session.GetModel();
  model::Entities tile = model.Definitions().front().Entities();
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto op = model.BeginOperation("Line");
      if (!op || !tile.AddEdge(*op, {0.5, 0.0, 0.0}, {0.5, 2.0, 0.0}, std::nullopt, model::FaceFill{}) ||
          !op->Commit()) {
        state.SkipWithError("the edit failed");
        break;
      }
    }
    state.ResumeTiming();
    if (!session.Host().Synchronize()) state.SkipWithError(session.Message().c_str());
    state.PauseTiming();
    if (!model.Undo() || !session.Host().Synchronize()) state.SkipWithError("the undo failed");
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(benchsupport::EntityCount(model));
}
BENCHMARK(BM_SynchronizeEditInSmallDefinition)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
