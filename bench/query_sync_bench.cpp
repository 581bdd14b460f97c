// The session keeping the view's query scene in step, on a grid of unit cubes of 10,000 and
// 1,000,000 edges in one context and as one component placed per cube, with the grid camera:
// - one line drawn in a small group beside the grid (untimed), then the session's
//   synchronisation that rebuilds and presents the render scene and rebuilds and installs
//   the query scene (timed); the undo and its synchronisation are untimed;
// - a saved grid opened over the empty document a session starts with, and over a copy of
//   itself: the load task runs untimed, and the one Update that installs the loaded document
//   is timed (manual time); over a copy, that Update also hands the old document, its scenes
//   and its view to the session's release thread, which destroys them while the next
//   iteration's load runs, as it would while the user works on.
// The goals are 1M figures within 2x of 10k.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/ModelOperation.h"
#include "support/AcceptingPresenter.h"
#include "support/CubeGrid.h"
#include "support/SessionBench.h"

namespace {

using benchsupport::CubeGridForm;

void WriteGrid(const std::filesystem::path& path, std::int64_t edges, CubeGridForm form) {
  const benchsupport::CubeGrid grid = benchsupport::MakeCubeGrid(edges, form, true);
  auto bytes = document::WriteProject(grid.model, benchsupport::CubeGridCamera());
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the grid");
}

void Frame(application::DocumentSession& session) {
  session.Update(benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight, 1.0f);
}

void RebuildAfterEditInSmallGroup(benchmark::State& state, CubeGridForm form) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "grid.plen";
  WriteGrid(path, state.range(0), form);
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  Frame(session);
  model::Model& model = session.GetModel();
  const std::vector<model::Group> groups = model.RootContext().Groups();
  if (groups.size() != 1) throw std::runtime_error("the grid has no small group");
  model::Entities group = groups.front().Definition().Entities();
  benchsupport::TimeSynchronizeAfterLine(state, session, group, {0.5, 0.0, 0.0}, {0.5, 1.0, 0.0},
                                         [&]() -> const char* {
                                           return session.View().QuerySceneRevision() == model.GetRevision()
                                                      ? nullptr
                                                      : "the queries are stale";
                                         });
}

// Opens `path` and frames until it is installed; the time of the frame that installs it.
double OpenAndInstall(application::DocumentSession& session, const std::filesystem::path& path) {
  if (!session.Open(path)) throw std::runtime_error("the file does not open");
  // Frames poll the load; the one that finds it finished installs it.
  double installSeconds = 0.0;
  while (session.IsLoading()) {
    const auto start = std::chrono::steady_clock::now();
    Frame(session);
    const auto stop = std::chrono::steady_clock::now();
    if (session.IsLoading()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      installSeconds = std::chrono::duration<double>(stop - start).count();
    }
  }
  if (session.LoadStatus() != application::LoadStatus::Installed ||
      session.View().QuerySceneRevision() != session.GetModel().GetRevision()) {
    throw std::runtime_error("the file was not installed with its queries");
  }
  return installSeconds;
}

// `replacing`: the grid replaces a copy of itself; otherwise an empty document, as after start-up.
void InstallLoadedFile(benchmark::State& state, CubeGridForm form, bool replacing) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "grid.plen";
  const std::filesystem::path empty = folder.Path() / "empty.plen";
  WriteGrid(path, state.range(0), form);
  WriteGrid(empty, 0, form);
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, replacing ? path : empty);
  for (auto _ : state) {
    if (!replacing) (void)OpenAndInstall(session, empty);
    state.SetIterationTime(OpenAndInstall(session, path));
  }
}

void BM_RebuildAfterEditInSmallGroupOneContext(benchmark::State& state) {
  RebuildAfterEditInSmallGroup(state, CubeGridForm::OneContext);
}
void BM_RebuildAfterEditInSmallGroupComponentPerCube(benchmark::State& state) {
  RebuildAfterEditInSmallGroup(state, CubeGridForm::ComponentPerCube);
}
void BM_InstallLoadedFileOneContext(benchmark::State& state) {
  InstallLoadedFile(state, CubeGridForm::OneContext, false);
}
void BM_InstallLoadedFileComponentPerCube(benchmark::State& state) {
  InstallLoadedFile(state, CubeGridForm::ComponentPerCube, false);
}
void BM_ReplaceByLoadedFileOneContext(benchmark::State& state) {
  InstallLoadedFile(state, CubeGridForm::OneContext, true);
}
void BM_ReplaceByLoadedFileComponentPerCube(benchmark::State& state) {
  InstallLoadedFile(state, CubeGridForm::ComponentPerCube, true);
}

#define GRID_SIZES Arg(benchsupport::kCubeGridSmallEdges)->Arg(benchsupport::kCubeGridLargeEdges)
BENCHMARK(BM_RebuildAfterEditInSmallGroupOneContext)->GRID_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAfterEditInSmallGroupComponentPerCube)->GRID_SIZES->Unit(benchmark::kMillisecond);
// Each iteration loads the whole file on the task: a few iterations suffice. The frames are
// short and the machine may be busy, so the median of five repetitions is the figure to read.
#define INSTALL_RUNS GRID_SIZES->UseManualTime()->Iterations(8)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_InstallLoadedFileOneContext)->INSTALL_RUNS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallLoadedFileComponentPerCube)->INSTALL_RUNS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceByLoadedFileOneContext)->INSTALL_RUNS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceByLoadedFileComponentPerCube)->INSTALL_RUNS->Unit(benchmark::kMillisecond);

}  // namespace
