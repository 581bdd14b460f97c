// Select All, Delete and Undo on a grid model, as one user step each, at 10,000 and
// 1,000,000 entities (the goal: the large within 2x of the small per entity).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "application/SelectCommands.h"
#include "application/SelectionChecks.h"
#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "support/FaceGrid.h"

namespace {

// Times whole rounds on one model and edit context built before the loop: the collected elements
// go into the selection, what the selection then holds is erased, and the undo restores the grid
// for the next round. A refused step throws.
void BM_SelectAllDeleteUndo(benchmark::State& state) {
  model::Model model = benchsupport::FaceGrid(state.range(0));
  // Taken from the built grid, so the per-entity figure divides by what the model holds, not by
  // the size asked for.
  const std::int64_t entities = benchsupport::EntityCount(model);
  auto root = model::InstancePath::Root(model);
  if (!root) throw std::runtime_error(root.error().message);
  document::EditContext edit(*root);
  for (auto _ : state) {
    const std::vector<model::DrawingElement> all =
        application::CollectSelectableElements(edit.path.Context(), application::IncludeGuides::No);
    if (!edit.selection.Apply(all, model::SelectionMode::Replace)) throw std::runtime_error("select all refused");
    const std::vector<model::DrawingElement> selected = edit.selection.Elements();
    if (!application::EraseSelection(model, edit, selected, "Delete selection")) throw std::runtime_error("delete");
    // Inside the timed loop on purpose: without it the second round would start from the erased
    // grid.
    if (!model.Undo()) throw std::runtime_error("undo refused");
    benchmark::DoNotOptimize(model.GetRevision());
  }
  state.counters["entities"] = static_cast<double>(entities);
  // Inverted rate, so seconds per entity: 5 rounds of 20 ms over 10,000 entities give 0.1 s /
  // 50,000 = 2 µs.
  state.counters["per_entity"] =
      benchmark::Counter(static_cast<double>(entities), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Wall-clock time also drives the per-entity rate, so work done on other threads counts.
BENCHMARK(BM_SelectAllDeleteUndo)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
