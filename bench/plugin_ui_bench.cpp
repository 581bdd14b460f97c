// A plugin tool's frame (ten queued moves and a preview of 200 shapes) on models of 10,000 and
// 1,000,000 entities, and a plugin panel of 100 and 1,000 widgets, each through the engine's
// plugin entry as the host calls it, with the recording double as the plugin natives.
#include <benchmark/benchmark.h>

#include <string>

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "scripting/Engine.h"
#include "scripting/support/PluginNatives.h"
#include "support/FaceGrid.h"

namespace {

// Starts one small JavaScript plugin in a scripting engine and times host requests against it.
// PluginBench holds the model, the task and the engine; its constructor starts the script once, so
// the timed loops pay only for Request, which dispatches to the tool or panel that the script
// registered. The panel's size travels through the plugin double's settings, so SetWidgets has to
// run before the loop that draws it.
constexpr const char* kEntry = "/plugins/bench/main.js";

// The panel loop steps by four and emits four widgets a round, so 100 gives 25 rounds; a count
// that is not a multiple of four rounds up, as 102 would draw 104. Before the first move with a
// point, the tool draws from the origin.
constexpr const char* kPlugin = R"js(
let tool;
export function activate(context) {
  tool = context.registerTool({ id: 'measure', title: 'Measure',
    onMouseMove(event) {
      this.last = event.point ? event.point.position : null;
      tool.status = `At ${event.x}, ${event.y}`;
      tool.reference = this.last;
    },
    draw(view) {
      const p = this.last ?? new plenora.Point3d(0, 0, 0);
      for (let i = 0; i < 200; ++i) {
        view.lines([[p.x + i, p.y, 0], [p.x + i, p.y + 1, 0]], { color: { r: 1, g: 0, b: 0 }, stipple: 'dashed' });
      }
    } });
  context.addPanel({ id: 'panel', title: 'Panel', draw(ui) {
    const count = context.settings.get('widgets', 100);
    for (let i = 0; i < count; i += 4) {
      ui.number(`Width ${i}`, i, { min: 0 });
      ui.checkbox(`Show ${i}`, true);
      ui.textField(`Name ${i}`, 'name');
      ui.text(`Row ${i}`, { tone: 'muted' });
    }
  } });
}
)js";

class PluginBench {
 public:
  explicit PluginBench(model::Model model)
      : model_(std::move(model)), context_(Root()), selection_(Root()), task_{model_, selection_, context_, {}} {
    // The engine gets the index before the plugin starts, so it is in place when activate runs.
    engine_.SetPluginIndex(&plugin_);
    scripting::Lease lease(task_, output_, false);
    if (auto error = engine_.StartPlugin(lease, {}, {"bench", "Bench", "1.0"}, kEntry, kPlugin)) {
      throw std::runtime_error(error->message);
    }
  }
  /// One host request; throws on the run's error.
  std::string Request(std::uint32_t action, const std::string& target, const std::string& inputs, bool readOnly) {
    scripting::Lease lease(task_, output_, false);
    std::string result;
    if (auto error = engine_.Dispatch(lease, {}, {action, target, inputs, readOnly ? 1u : 0u}, result, kEntry)) {
      throw std::runtime_error(error->message);
    }
    return result;
  }
  // Kept as text, 1000 as "1000"; the script asks for it on every draw, so a change needs no
  // restart.
  void SetWidgets(int count) { plugin_.settings["widgets"] = std::to_string(count); }
  model::Model& Model() { return model_; }

 private:
  model::InstancePath Root() const { return *model::InstancePath::Root(model_); }

  // Declaration order matters: Root() reads model_ while context_ and selection_ are being built,
  // and task_ is built from all three. plugin_ precedes engine_, which holds its address, so it is
  // destroyed after the engine.
  model::Model model_;
  document::EditContext context_;
  model::Selection selection_;
  document::DocumentTask task_;
  std::string output_;
  scripting_testing::PluginDouble plugin_;
  scripting::Engine engine_;
};

/// Ten moves over the first face of the grid, as the host queues them for one frame.
std::string MoveEvents(model::Model& model) {
  const std::string face = std::to_string(model.RootContext().Faces().at(0).Id().GetValue());
  std::string events = "[";
  // Only x differs between the moves, running from 100 to 109; the picked point and face stay the
  // same.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) events += ",";
    events += R"({"type":"move","x":)" + std::to_string(100 + i) + R"(,"y":200,"point":{"position":[0.5,0.5,0],)" +
              R"("inferences":["onFace"],"vertex":null,"edge":null,"face":)" + face + R"(,"path":[]},"picked":null})";
  }
  return events + "]";
}

void BM_PluginToolFrame(benchmark::State& state) {
  PluginBench bench(benchsupport::FaceGrid(state.range(0)));
  state.counters["entities"] = static_cast<double>(benchsupport::EntityCount(bench.Model()));
  const std::string events = MoveEvents(bench.Model());
  for (auto _ : state) benchmark::DoNotOptimize(bench.Request(2, "measure", events, false));
}
BENCHMARK(BM_PluginToolFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_PluginPanelDraw(benchmark::State& state) {
  PluginBench bench(benchsupport::FaceGrid(1'000));
  const int widgets = static_cast<int>(state.range(0));
  bench.SetWidgets(widgets);
  for (auto _ : state) benchmark::DoNotOptimize(bench.Request(0, "panel", "{}", true));
  // Multiplied by the iterations, divided by the time and inverted, this reads as time per widget:
  // 100 widgets drawn in 50 µs show 0.5 µs.
  state.counters["per widget"] = benchmark::Counter(
      static_cast<double>(widgets), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PluginPanelDraw)->Arg(100)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace
