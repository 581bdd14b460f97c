// The session's per-frame presentation state (GetPresentationState, what the shell asks for
// every frame) with 10,000 and 1,000,000 elements selected by Select All in an open grid
// model. Unchanged since the last frame: the goal is the 1M frame within 2x of the 10k frame.
// The first frame after a change (a click that toggles one element of the selection, then the
// frame): the goal is the time per selected element of 1M within 2x of 10k. And the window's
// whole frame (Update, then BuildViewModel, as the main loop calls them) after such a click
// and after a line drawn beside the selection: each under 100 ms at 1M, and 1M within 2x of
// 10k per selected element.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "support/AcceptingPresenter.h"
#include "support/FaceGrid.h"
#include "support/SessionBench.h"

namespace {

/// A session with a face grid open and all of it selected.
struct SelectedGrid {
  testing_support::TempDir folder;
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session{presenter};
};

/// About `selected` edges and faces (a grid of side × side faces has 3 side² + 2 side of them).
SelectedGrid& Grid(std::int64_t selected) {
  static std::map<std::int64_t, std::unique_ptr<SelectedGrid>> grids;
  auto& slot = grids[selected];
  if (!slot) {
    slot = std::make_unique<SelectedGrid>();
    const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(selected) / 3.0)));
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    benchsupport::AddFaceGrid(b, b.RootContext(), side);
    auto built = b.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    const std::filesystem::path path = slot->folder.Path() / "grid.plen";
    auto bytes = document::WriteProject(*built, std::nullopt);
    if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");
    benchsupport::OpenInSession(slot->session, path);
    if (!slot->session.Execute(application::SelectAllAction{})) throw std::runtime_error("Select All failed");
  }
  return *slot;
}

void BM_PresentationStateUnchanged(benchmark::State& state) {
  application::DocumentSession& session = Grid(state.range(0)).session;
  const auto selected = static_cast<double>(session.GetSelection().Elements().size());
  benchmark::DoNotOptimize(session.GetPresentationState());  // the frame after Select All
  for (auto _ : state) {
    application::PresentationState presented = session.GetPresentationState();
    benchmark::DoNotOptimize(presented);
  }
  state.counters["selected"] = selected;
}
BENCHMARK(BM_PresentationStateUnchanged)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_PresentationStateAfterSelectionChange(benchmark::State& state) {
  application::DocumentSession& session = Grid(state.range(0)).session;
  model::Selection& selection = session.GetSelection();
  const model::DrawingElement toggled = selection.Elements().front();
  const auto selected = static_cast<double>(selection.Elements().size());
  for (auto _ : state) {
    if (!selection.Toggle(toggled)) {
      state.SkipWithError("the toggle was refused");
      break;
    }
    application::PresentationState presented = session.GetPresentationState();
    benchmark::DoNotOptimize(presented);
  }
  state.counters["selected"] = selected;
  state.counters["per_element"] =
      benchmark::Counter(selected, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PresentationStateAfterSelectionChange)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void PerSelected(benchmark::State& state, double selected) {
  state.counters["selected"] = selected;
  state.counters["per_element"] =
      benchmark::Counter(selected, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The frame the window draws: the session's update, then its view model.
void WindowFrame(application::DocumentSession& session) {
  session.Update(1280, 800, 1.0f);
  application::ViewModel model = session.BuildViewModel();
  benchmark::DoNotOptimize(model);
}

void BM_WindowFrameAfterSelectionChange(benchmark::State& state) {
  application::DocumentSession& session = Grid(state.range(0)).session;
  model::Selection& selection = session.GetSelection();
  const model::DrawingElement toggled = selection.Elements().front();
  const auto selected = static_cast<double>(selection.Elements().size());
  WindowFrame(session);
  for (auto _ : state) {
    if (!selection.Toggle(toggled)) {
      state.SkipWithError("the toggle was refused");
      break;
    }
    WindowFrame(session);
  }
  PerSelected(state, selected);
}
BENCHMARK(BM_WindowFrameAfterSelectionChange)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The line (untimed) lies beside the grid and its undo (untimed, with a frame) follows.
void BM_WindowFrameAfterEdit(benchmark::State& state) {
  application::DocumentSession& session = Grid(state.range(0)).session;
  model::Model& model = session.GetModel();
  const auto selected = static_cast<double>(session.GetSelection().Elements().size());
  WindowFrame(session);
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto op = model.BeginOperation("Line");
      if (!op || !model.RootContext().AddEdge(*op, {-5, -5, 0}, {-4, -5, 0}, std::nullopt, model::FaceFill{}) ||
          !op->Commit()) {
        state.SkipWithError("the edit failed");
        break;
      }
    }
    state.ResumeTiming();
    WindowFrame(session);
    state.PauseTiming();
    if (!model.Undo()) state.SkipWithError("the undo failed");
    WindowFrame(session);
    state.ResumeTiming();
  }
  PerSelected(state, selected);
}
BENCHMARK(BM_WindowFrameAfterEdit)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
