// Point picking with a 6-pixel aperture on a model of 1,000 and 100,000 linear dimensions in
// a square grid, seen from above so that the pick point lies on one dimension's label. The
// goal is the 100,000 figure within 2x of the 1,000 one per label. Each iteration makes the
// pick helper and picks, as a tool does: with the camera of the last pick, which finds the
// labels near the point in the index kept for that camera; after the camera moved, which
// bins the kept label shapes again for the new index; and the first pick after the model was
// bound, which lays every label's shape out for the index.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "support/PickTiming.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace {

constexpr double kSpacing = 2.0;  // metres between grid rows and columns
constexpr std::int32_t kViewSize = 800;

struct DimensionGrid {
  model::Model model;
  viewport::View view;
  cgmath::Point3<double> labelCentre{};
};

// A side x side grid of 1 m dimensions along x, viewed from above over the grid's middle.
std::unique_ptr<DimensionGrid> MakeGrid(std::int64_t count) {
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  model::ModelBuilder builder = model::testing::MakeBuilder();
  std::int64_t made = 0;
  for (std::int64_t row = 0; row < side && made < count; ++row) {
    for (std::int64_t column = 0; column < side && made < count; ++column, ++made) {
      const cgmath::Point3<double> start{column * kSpacing, row * kSpacing, 0.0};
      builder.AddLinearDimension(builder.RootContext(), start, start + cgmath::Vector3<double>{1, 0, 0},
                                 {0, 0.5, 0}, "", model::Visibility::Visible);
    }
  }
  auto built = builder.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  auto grid = std::make_unique<DimensionGrid>(DimensionGrid{std::move(*built), {}, {}});
  // The label of the dimension nearest the grid's middle sits on its offset line's midpoint.
  const double middle = static_cast<double>(side / 2) * kSpacing;
  grid->labelCentre = {middle + 0.5, middle + 0.5, 0.0};
  grid->view.Camera() = model::Camera({middle, middle, 20.0}, {middle, middle, 0.0}, {0, 1, 0}, true, 45.0);
  grid->view.SetSize({kViewSize, kViewSize}, {kViewSize, kViewSize}, 1.0f);
  if (!grid->view.BindModel(grid->model)) throw std::runtime_error("cannot bind the grid");
  return grid;
}

DimensionGrid& Grid(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<DimensionGrid>> grids;
  auto& slot = grids[count];
  if (!slot) slot = MakeGrid(count);
  return *slot;
}

void BM_PickPointOnDimensionLabel(benchmark::State& state) {
  DimensionGrid& grid = Grid(state.range(0));
  benchsupport::TimePointPick(state, grid.view, grid.model, grid.labelCentre);
  state.counters["per_label"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

BENCHMARK(BM_PickPointOnDimensionLabel)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The first pick after the model was bound (its query scene built afresh, untimed): the
// labels' shapes and the screen index are made by the pick itself.
void BM_FirstPickPointOnDimensionLabel(benchmark::State& state) {
  DimensionGrid& grid = Grid(state.range(0));
  const auto root = model::InstancePath::Root(grid.model);
  const auto point = grid.view.ProjectToScreen(grid.labelCentre);
  if (!root || !point) {
    state.SkipWithError("the pick point does not project");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!grid.view.BindModel(grid.model)) {
      state.SkipWithError("cannot bind the grid");
      break;
    }
    state.ResumeTiming();
    viewport::PickHelper helper = grid.view.MakePickHelper(*root);
    const auto picked = helper.PickPoint(*point, 6.0f);
    if (!picked || *picked == 0) {
      state.SkipWithError("the pick found nothing");
      break;
    }
    benchmark::DoNotOptimize(helper.BestHit());
  }
  state.counters["per_label"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstPickPointOnDimensionLabel)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_PickPointOnDimensionLabelAfterCameraMove(benchmark::State& state) {
  DimensionGrid& grid = Grid(state.range(0));
  const model::Camera kept = grid.view.Camera();
  const auto root = model::InstancePath::Root(grid.model);
  const auto point = grid.view.ProjectToScreen(grid.labelCentre);
  if (!root || !point) {
    state.SkipWithError("the pick point does not project");
    return;
  }
  double lift = 0.0;
  for (auto _ : state) {
    // Straight up over the label: the point stays on it while the camera changes.
    lift += 0.001;
    grid.view.Camera() =
        model::Camera(kept.GetEye() + cgmath::Vector3<double>{0, 0, lift}, kept.GetTarget(), kept.GetUp(), true, 45.0);
    viewport::PickHelper helper = grid.view.MakePickHelper(*root);
    const auto picked = helper.PickPoint(*point, 6.0f);
    if (!picked || *picked == 0) {
      state.SkipWithError("the pick found nothing");
      break;
    }
    benchmark::DoNotOptimize(helper.BestHit());
  }
  grid.view.Camera() = kept;
  state.counters["per_label"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickPointOnDimensionLabelAfterCameraMove)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
