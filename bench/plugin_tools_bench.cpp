// Plugin tools and overlays each frame as the coordinator runs them, on models of 10,000 and
// 1,000,000 entities: one move event of a plugin tool through RunTools, and one plugin's overlay
// drawing through DrawViewport, each drawing something new every frame (goal: the 1,000,000
// row within 2x of the 10,000 one; the host's path does not grow with the model). The plugins
// run on the real plugin natives.
#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/UnitEdges.h"

namespace {

/// A model of `entities` unit edges.
model::Model EdgeModel(std::uint64_t entities) {
  model::Model model = model::Model::CreateEmpty();
  if (bench_support::UnitEdges(model, entities).size() != entities) throw std::runtime_error("the edges were not made");
  return model;
}

scripting::RunOptions Limited(std::int64_t milliseconds) {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(milliseconds);
  return options;
}

/// A tool that follows the pointer with a rubber band, and an overlay that draws a cross where
/// the last move was.
constexpr const char* kPlugin =
    "export function activate(context) {\n"
    "  let x = 0;\n"
    "  const tool = context.registerTool({ id: 'band', title: 'Band',\n"
    "    onMouseMove(event) { x = event.x; tool.status = 'At ' + x; },\n"
    "    draw(view) { view.lines([[0, 0, 0], [x, 1, 0]]); } });\n"
    "  let frame = 0;\n"
    "  context.addOverlay((view) => { frame += 1;\n"
    "    view.lines([[frame, 0, 0], [frame, 1, 0], [frame - 1, 0.5, 0], [frame + 1, 0.5, 0]]);\n"
    "    view.text([frame, 0, 0], 'Frame ' + frame); });\n"
    "}\n";

struct Host {
  explicit Host(std::uint64_t entities) : document(EdgeModel(entities)) {
    const std::vector<scripting::PluginFolder> folders = {
        {"/plugins/band", R"({"id":"band","name":"Band","version":"1.0","apiVersion":1})",
         std::map<std::string, std::string>{{"index.js", kPlugin}}}};
    host.SetViewportState(view);
    host.Load(document, folders, Limited(60000));
    if (!host.Statuses().at(0).commands.size()) throw std::runtime_error("the plugin did not start");
  }
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  document_testing::OpenDocumentHost document;
  scripting::PluginHost host{&runtime, {}, {}, {}};
  scripting::ViewportState view{model::Camera(), 1280, 800};
};

void BM_ToolMove(benchmark::State& state) {
  Host run(static_cast<std::uint64_t>(state.range(0)));
  scripting::ToolInput input{"band", "band", {plugincontract::PluginToolEvent{}}};
  input.events[0].kind = plugincontract::PluginToolEventKind::Move;
  for (auto _ : state) {
    input.events[0].x += 1.0f;
    run.host.BeginFrame();
    run.host.SetViewportState(run.view);
    const std::vector<scripting::ToolOutput> outputs =
        run.host.RunTools(run.document, std::span(&input, 1), Limited(60000));
    if (outputs.size() != 1 || outputs[0].state.shapes.empty()) state.SkipWithError("the tool drew nothing");
  }
}
BENCHMARK(BM_ToolMove)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrame(benchmark::State& state) {
  Host run(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    run.host.BeginFrame();
    run.host.SetViewportState(run.view);
    const std::vector<scripting::ViewportOutput> drawn = run.host.DrawViewport(run.document, Limited(5000));
    if (drawn.size() != 1 || drawn[0].viewport->shapes.size() != 2) state.SkipWithError("the overlay drew nothing");
  }
}
BENCHMARK(BM_OverlayFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
