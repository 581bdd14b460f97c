// Interface frames (NewFrame, Draw, ImGui's render into draw lists) with the Outliner or the
// Layers panel showing a model built in memory, from the presentation state a session shows
// for it. Goals: the Outliner over 100,000 root groups within 2x of 100 when nothing changes,
// and with all 100,000 selected within 2x of none; the rows rebuilt after a one-group rename
// within 2x per row at 1,000 and 100,000 groups; Layers with 10,000 layers within 2x of 10.
// No GPU: the draw lists are built, not submitted.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "BenchGui.h"
#include "gui/support/OutlinerModels.h"

namespace {

using gui_bench::BenchGui;

void OutlinerFrames(benchmark::State& state, bool selectAll) {
  const gui_test::RootGroups groups = gui_test::MakeRootGroups(static_cast<std::size_t>(state.range(0)));
  const application::PresentationState presentation =
      gui_test::StateFor(groups.model, *model::InstancePath::Root(groups.model),
                         selectAll ? groups.groups : std::vector<model::DrawingElement>{});
  if (selectAll && presentation.activeContext.selection->Elements().size() != groups.groups.size()) {
    throw std::runtime_error("not every group is selected");
  }
  BenchGui bench;
  bench.Expect(presentation, groups.model, "Group");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, groups.model));
  state.counters["groups"] = static_cast<double>(groups.groups.size());
}

void BM_OutlinerFrame(benchmark::State& state) { OutlinerFrames(state, false); }
void BM_OutlinerFrameAllSelected(benchmark::State& state) { OutlinerFrames(state, true); }
BENCHMARK(BM_OutlinerFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlinerFrameAllSelected)->Arg(100'000)->Unit(benchmark::kMicrosecond);

/// Renames one group (a one-entity edit raising the revision), then draws the frame that
/// rebuilds the rows; only the frame is timed.
void BM_OutlinerRebuildAfterEdit(benchmark::State& state) {
  gui_test::RootGroups groups = gui_test::MakeRootGroups(static_cast<std::size_t>(state.range(0)));
  const application::PresentationState presentation =
      gui_test::StateFor(groups.model, *model::InstancePath::Root(groups.model));
  BenchGui bench;
  bench.Expect(presentation, groups.model, "Group");
  const model::Group renamed(groups.groups.front().State(), groups.groups.front().Id());
  std::uint64_t edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto operation = groups.model.BeginOperation("Rename");
    if (!operation || !renamed.SetName(*operation, "Group " + std::to_string(++edits)) || !operation->Commit()) {
      throw std::runtime_error("the rename failed");
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.Frame(presentation, groups.model));
  }
  state.counters["rows"] = static_cast<double>(groups.groups.size());
  state.counters["per_row"] =
      benchmark::Counter(static_cast<double>(groups.groups.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutlinerRebuildAfterEdit)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_LayersFrame(benchmark::State& state) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    (void)builder.AddLayer("Layer " + std::to_string(i), {0.2f, 0.4f, 0.6f, 1.0f}, model::Visibility::Visible);
  }
  const model::Model model = gui_test::Finish(builder);
  const application::PresentationState presentation = gui_test::StateFor(model, *model::InstancePath::Root(model));
  BenchGui bench;
  // The Layers tab shows in the upper area once the panels before it are closed.
  *bench.gui.PanelFlag("Outliner") = false;
  bench.Expect(presentation, model, "Add Layer");
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame(presentation, model));
  state.counters["layers"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LayersFrame)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
