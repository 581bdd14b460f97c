// Rectangle picking over a grid of unit cubes, as the Select tool's drag does: the pick walks
// every element of the query scene, so the goal is per element (1,000,000 edges within 2x per
// element of 10,000), in one context and with a component per cube, window and crossing.
// Beside it, the selection a plugin sends: the list is matched against the pickables through a
// set, where a search per id made the cost per id grow with the number of pickables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "support/CubeGrid.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace {

using benchsupport::CubeGridForm;

struct PickFixture {
  std::int64_t edges = 0;
  CubeGridForm form = CubeGridForm::OneContext;
  benchsupport::CubeGrid grid;
  viewport::View view;
};

// One grid at a time: the 1M-edge models are large, and the runs of one grid follow each other.
PickFixture& Fixture(std::int64_t edges, CubeGridForm form) {
  static std::unique_ptr<PickFixture> fixture;
  if (!fixture || fixture->edges != edges || fixture->form != form) {
    fixture.reset();
    fixture = std::make_unique<PickFixture>(PickFixture{edges, form, benchsupport::MakeCubeGrid(edges, form), {}});
    viewport::View& view = fixture->view;
    view.SetSize({benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight},
                 {benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight}, 1.0f);
    view.Camera() = benchsupport::CubeGridCamera();
    if (!view.BindModel(fixture->grid.model)) throw std::runtime_error("the query scene did not build");
  }
  return *fixture;
}

// Times the pick over `rectangle`; returns how many elements the last pick gave.
std::size_t TimePicks(benchmark::State& state, const viewport::PickHelper& helper,
                      const viewport::ScreenRectangle& rectangle, std::uint32_t mode) {
  std::size_t picked = 0;
  for (auto _ : state) {
    const auto result = helper.PickRectangle(rectangle, mode);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    picked = result->size();
    benchmark::DoNotOptimize(&*result);
  }
  return picked;
}

// range(0): edges; range(1): 0 one context, 1 component per cube; range(2): mode.
void BM_PickRectangle(benchmark::State& state) {
  const auto form = state.range(1) == 0 ? CubeGridForm::OneContext : CubeGridForm::ComponentPerCube;
  PickFixture& fixture = Fixture(state.range(0), form);
  const viewport::PickHelper helper = fixture.view.MakePickHelper(*model::InstancePath::Root(fixture.grid.model));
  // The middle of the view, over the few cubes the camera sees.
  const viewport::ScreenRectangle rectangle{200.0f, 150.0f, 400.0f, 300.0f};
  const auto mode = static_cast<std::uint32_t>(state.range(2));
  const std::size_t picked = TimePicks(state, helper, rectangle, mode);
  const double elements = static_cast<double>(fixture.grid.cubes) * 18.0;
  state.counters["picked"] = static_cast<double>(picked);
  state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * elements * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickRectangle)
    ->ArgNames({"edges", "components", "crossing"})
    ->ArgsProduct({{benchsupport::kCubeGridSmallEdges, benchsupport::kCubeGridLargeEdges}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A rectangle over the whole view with every cube in sight, one context: every element is
// picked. range(0): edges; range(1): mode.
void BM_PickRectangleWholeGrid(benchmark::State& state) {
  PickFixture& fixture = Fixture(state.range(0), CubeGridForm::OneContext);
  fixture.view.Camera() = benchsupport::CubeGridOverviewCamera(state.range(0));
  const viewport::PickHelper helper = fixture.view.MakePickHelper(*model::InstancePath::Root(fixture.grid.model));
  const viewport::ScreenRectangle rectangle{0.0f, 0.0f, float(benchsupport::kCubeGridViewWidth),
                                            float(benchsupport::kCubeGridViewHeight)};
  const auto mode = static_cast<std::uint32_t>(state.range(1));
  const std::size_t picked = TimePicks(state, helper, rectangle, mode);
  fixture.view.Camera() = benchsupport::CubeGridCamera();
  const double elements = static_cast<double>(fixture.grid.cubes) * 18.0;
  if (static_cast<double>(picked) != elements) state.SkipWithError("the rectangle did not pick every element");
  state.counters["picked"] = static_cast<double>(picked);
  state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * elements * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickRectangleWholeGrid)
    ->ArgNames({"edges", "crossing"})
    ->ArgsProduct({{benchsupport::kCubeGridSmallEdges, 100'000, benchsupport::kCubeGridLargeEdges}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// range(0): pickables, every one of them selected, plus as many ids that name none.
void BM_SetSelectedPickables(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  viewport::View view;
  std::vector<plugincontract::PluginPickable> items;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) {
    items.push_back({"pickable " + std::to_string(i), {}, {}});
    ids.push_back("pickable " + std::to_string(count - 1 - i));
    ids.push_back("gone " + std::to_string(i));
  }
  view.SetPluginPickables(std::move(items));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> sent = ids;
    state.ResumeTiming();
    view.SetSelectedPickables(std::move(sent));
    if (view.SelectedPickables().size() != count) state.SkipWithError("the selection lost ids");
  }
  state.counters["ns_per_id"] = benchmark::Counter(static_cast<double>(state.iterations() * ids.size()) * 1e-9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetSelectedPickables)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
