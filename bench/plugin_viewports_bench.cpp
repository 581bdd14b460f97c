// Installing plugins' viewport drawings in the session each frame through
// DocumentSession::SetPluginViewports, for drawings of 100 and 10,000 pickable items (two
// plugins, each with four shapes and a snap target). Unchanged: the plugins hand back the same
// drawing objects every frame, so only the shape list is rebuilt and the view is not touched
// (goal: 10,000 within 2x of 100). Changed: every frame brings new drawing objects, which
// rebuilds the view's named items, for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/DocumentSession.h"
#include "application/PluginServices.h"
#include "support/AcceptingPresenter.h"

namespace {

using Drawing = std::shared_ptr<const plugincontract::PluginViewport>;

Drawing MakeDrawing(std::int64_t items) {
  auto drawing = std::make_shared<plugincontract::PluginViewport>();
  for (int s = 0; s < 4; ++s) {
    plugincontract::PluginToolShape shape;
    shape.kind = s % 2 == 0 ? plugincontract::PluginShapeKind::Lines : plugincontract::PluginShapeKind::Points;
    shape.points = {{0, 0, static_cast<double>(s)}, {1, 0, static_cast<double>(s)}};
    drawing->shapes.push_back(shape);
  }
  drawing->snaps.emplace_back();
  for (std::int64_t i = 0; i < items; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    drawing->items.push_back({"item-" + std::to_string(i), {{x, y, 0}, {x + 0.5, y, 0}}, {{x, y, 0}}});
  }
  return drawing;
}

/// Two plugins sharing the items between them.
std::vector<application::PluginViewportOutput> MakeOutputs(std::int64_t items) {
  return {{"first", 1, MakeDrawing(items / 2)}, {"second", 2, MakeDrawing(items - items / 2)}};
}

void Start(application::DocumentSession& session) {
  if (!session.Initialize()) throw std::runtime_error("the session did not start");
  session.Update(1280, 800, 1.0f);
}

void BM_SetPluginViewportsUnchanged(benchmark::State& state) {
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  Start(session);
  const std::vector<application::PluginViewportOutput> outputs = MakeOutputs(state.range(0));
  // The frame that brought the drawings.
  session.SetPluginViewports(outputs);
  if (session.View().PluginPickables().size() != static_cast<std::size_t>(state.range(0))) {
    throw std::runtime_error("the drawings did not reach the view");
  }
  for (auto _ : state) {
    session.SetPluginViewports(outputs);
    benchmark::DoNotOptimize(session.PluginToolShapes().data());
  }
}
BENCHMARK(BM_SetPluginViewportsUnchanged)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_SetPluginViewportsChanged(benchmark::State& state) {
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  Start(session);
  // Two sets of drawing objects in turn: every frame is a change.
  const std::vector<application::PluginViewportOutput> sets[2] = {MakeOutputs(state.range(0)),
                                                                  MakeOutputs(state.range(0))};
  std::size_t next = 0;
  for (auto _ : state) {
    session.SetPluginViewports(sets[next]);
    next = 1 - next;
    benchmark::DoNotOptimize(session.View().PluginPickables().data());
  }
}
BENCHMARK(BM_SetPluginViewportsChanged)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
