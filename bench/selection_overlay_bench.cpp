// Recording the selection highlight of a selected face grid, once per frame: the frame that
// reuses the cache (nothing changed) and the frame after a model edit, which rebuilds it.
// Goal: per selected face, 1,000,000 faces within 2x of 10,000, for each of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"
#include "support/FaceGrid.h"
#include "viewport/SelectionOverlay.h"
#include "viewport/View.h"

namespace {

// A side × side face grid with every face selected, and a lone edge beside it that the
// rebuild benchmark edits to raise the model revision.
struct SelectedGrid {
  // Declared before `selection`, so it is destroyed after the selection made from it.
  model::Model model;
  model::Edge spare;
  std::unique_ptr<model::Selection> selection;
  // Number of faces actually selected, which the per-face figures divide by.
  std::int64_t faces = 0;
};

// Builds the grid for a face count on first use and keeps it for the rest of the process, so both
// benchmarks share one model and one selection per size. The map holds pointers, so a returned
// reference stays good when other sizes are added.
SelectedGrid& Grid(std::int64_t faces) {
  static std::map<std::int64_t, std::unique_ptr<SelectedGrid>> grids;
  std::unique_ptr<SelectedGrid>& grid = grids[faces];
  if (grid) return *grid;
  // Rounding recovers the side from a square number: 10,000 gives 100 and 1,000,000 gives 1000.
  // Another count would give the nearest square grid.
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(faces))));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  benchsupport::AddFaceGrid(b, b.RootContext(), side);
  const model::Edge spare = b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {-2, -2, 0}),
                                      b.AddVertex(b.RootContext(), {-1, -2, 0}), std::nullopt, {});
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  // The model moves to its lasting place first, and the selection stays null until the next line,
  // because the root path has to be made from the model where it will stay.
  grid = std::make_unique<SelectedGrid>(SelectedGrid{std::move(*built), spare, nullptr, 0});
  grid->selection = std::make_unique<model::Selection>(*model::InstancePath::Root(grid->model));
  const std::vector<model::Face> all = grid->model.RootContext().Faces();
  // Faces alone go into the selection. The spare edge stays out, so hiding or showing it raises
  // the revision without changing what is selected.
  const std::vector<model::DrawingElement> elements(all.begin(), all.end());
  if (!grid->selection->Apply(elements, model::SelectionMode::Replace)) throw std::runtime_error("select failed");
  grid->faces = static_cast<std::int64_t>(elements.size());
  return *grid;
}

// Both benchmarks use this one fixed view, so a change of camera or size is not a reason for the
// overlay to rebuild.
viewport::View GridView() {
  viewport::View view;
  view.SetSize({1280, 800}, {1280, 800}, 1.0f);
  view.Camera() = model::Camera({-20, -20, 30}, {10, 10, 0}, {0, 0, 1}, true, 45.0);
  return view;
}

void PerFace(benchmark::State& state, std::int64_t faces) {
  // The iterations are multiplied in by hand here, so this must run after the loop. Ten iterations
  // over 10,000 faces in 0.002 s give 1e-4 / 0.002 = 0.05, inverted to 20 ns per face.
  state.counters["ns_per_face"] = benchmark::Counter(static_cast<double>(state.iterations() * faces) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_RecordSelectionReused(benchmark::State& state) {
  SelectedGrid& grid = Grid(state.range(0));
  const viewport::View view = GridView();
  viewport::SelectionOverlay overlay;
  drawing::OverlayRecorder recorder;
  // This untimed frame fills the cache. The loop then passes the same selection, view and units,
  // so its frames can reuse it; without a valid cache here the figure would measure something
  // else.
  viewport::RecordFrameAnnotations(overlay, recorder, *grid.selection, &view, model::UnitSettings{});
  if (!overlay.valid) state.SkipWithError("the first frame left no cache");
  for (auto _ : state) {
    // Clears the items of the frame before, which would otherwise pile up in the recorder from one
    // iteration to the next.
    recorder.Reset();
    viewport::RecordFrameAnnotations(overlay, recorder, *grid.selection, &view, model::UnitSettings{});
    benchmark::DoNotOptimize(recorder.Items().data());
  }
  PerFace(state, grid.faces);
}
BENCHMARK(BM_RecordSelectionReused)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_RecordSelectionAfterEdit(benchmark::State& state) {
  SelectedGrid& grid = Grid(state.range(0));
  const viewport::View view = GridView();
  viewport::SelectionOverlay overlay;
  drawing::OverlayRecorder recorder;
  // Fills the cache before the loop, so that the first timed frame already replaces an existing
  // cache as the later ones do.
  viewport::RecordFrameAnnotations(overlay, recorder, *grid.selection, &view, model::UnitSettings{});
  for (auto _ : state) {
    state.PauseTiming();
    // Flipping the current state gives every iteration a real change to commit, including the
    // first one on a grid that an earlier run left hidden.
    const bool hidden = !grid.spare.IsHidden();
    auto op = grid.model.BeginOperation("Hide");
    if (!op || !grid.spare.SetHidden(*op, hidden) || !op->Commit()) {
      state.SkipWithError("the edit failed");
      break;
    }
    // Read after the commit and before the recording, so it is still the revision of the cache
    // from the previous frame.
    const std::optional<std::uint64_t> before = overlay.revision;
    state.ResumeTiming();
    recorder.Reset();
    viewport::RecordFrameAnnotations(overlay, recorder, *grid.selection, &view, model::UnitSettings{});
    benchmark::DoNotOptimize(recorder.Items().data());
    // A rebuild stores the new model revision, so an unchanged value means the frame reused the
    // old cache and its time is not that of a rebuild.
    if (overlay.revision == before) {
      state.SkipWithError("the edit left the cache in place");
      break;
    }
  }
  PerFace(state, grid.faces);
}
BENCHMARK(BM_RecordSelectionAfterEdit)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
