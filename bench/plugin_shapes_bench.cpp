// Plugin drawings of 10,000 and 1,000,000 points: reading an overlay drawing's JSON through
// ParseOverlay, and drawing its shapes into the view's overlay through RecordPluginToolShapes
// (goal: time per point within 1.5x). The points are split over four shapes: model lines, a
// screen polyline, a model polygon and screen points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/PluginToolShapes.h"
#include "model/Camera.h"
#include "plugincontract/PluginShapes.h"
#include "viewport/View.h"

namespace {

/// The drawing's text: four shapes of a quarter of the points each.
std::string OverlayText(std::int64_t points) {
  const std::int64_t each = points / 4;
  std::string text = R"({"shapes":[)";
  const char* heads[] = {R"({"kind":"lines","color":{"r":1,"g":0,"b":0,"a":1},"width":2,"points":[)",
                         R"({"kind":"polyline","screen":true,"stipple":"dashed","points":[)",
                         R"({"kind":"polygon","color":{"r":0,"g":0,"b":1,"a":0.5},"points":[)",
                         R"({"kind":"points","screen":true,"width":6,"points":[)"};
  for (int s = 0; s < 4; ++s) {
    if (s > 0) text += ',';
    text += heads[s];
    for (std::int64_t i = 0; i < each; ++i) {
      if (i > 0) text += ',';
      const double t = static_cast<double>(i % 1000);
      text += '[' + std::to_string(t * 0.25) + ',' + std::to_string(static_cast<double>(i % 97) * 0.5) +
              (s % 2 == 0 ? ",1.5]" : "]");
    }
    text += "]}";
  }
  text += "]}";
  return text;
}

void SetPointCounter(benchmark::State& state) {
  state.counters["per_point"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseOverlay(benchmark::State& state) {
  const std::string text = OverlayText(state.range(0));
  for (auto _ : state) {
    auto drawing = plugincontract::ParseOverlay(text);
    if (!drawing) throw std::runtime_error(drawing.error());
    benchmark::DoNotOptimize(drawing);
  }
  SetPointCounter(state);
}
BENCHMARK(BM_ParseOverlay)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_RecordPluginToolShapes(benchmark::State& state) {
  const auto drawing = plugincontract::ParseOverlay(OverlayText(state.range(0)));
  if (!drawing) throw std::runtime_error(drawing.error());
  viewport::View view;
  view.Camera() = model::Camera({0, -300, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  view.SetSize({1600, 900}, {1600, 900}, 1.0f);
  for (auto _ : state) {
    view.ResetOverlay();
    application::RecordPluginToolShapes(view, drawing->shapes);
    benchmark::DoNotOptimize(view.OverlayItems().data());
  }
  SetPointCounter(state);
}
BENCHMARK(BM_RecordPluginToolShapes)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
