// The plugin host's change events each frame, through NotifyChanges as the coordinator calls
// it: camera-only frames with 1,000 and 1,000,000 selected entities and one listener (goal:
// within 2x), and an idle frame with 10 and 100 plugins whose commands have code-made states
// (goal: per plugin within 2x). The plugins run on the real plugin natives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/UnitEdges.h"

namespace {

scripting::PluginFolder Plugin(const std::string& id, const std::string& body) {
  const std::string manifest = R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1.0","apiVersion":1})";
  const std::string source = "export function activate(context) {\n" + body + "\n}\n";
  return {"/plugins/" + id, manifest, std::map<std::string, std::string>{{"index.js", source}}};
}

scripting::RunOptions Limited(std::int64_t milliseconds) {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(milliseconds);
  return options;
}

struct Host {
  explicit Host(std::uint64_t selected) {
    if (!document.Selection().Apply(bench_support::UnitEdges(document.Model(), selected),
                                    model::SelectionMode::Replace)) {
      throw std::runtime_error("the edges were not selected");
    }
  }
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  document_testing::OpenDocumentHost document;
  scripting::PluginHost host{&runtime, {}, {}, {}};
  scripting::ViewportState view{model::Camera(), 1280, 800};

  /// One frame of the coordinator's plugin steps that concern the view and change events.
  scripting::ChangeNotification Frame() {
    host.BeginFrame();
    host.SetViewportState(view);
    host.SetPickedItems({});
    return host.NotifyChanges(document, Limited(5000));
  }
};

void BM_CameraFrameWithSelection(benchmark::State& state) {
  Host run(static_cast<std::uint64_t>(state.range(0)));
  std::vector<scripting::PluginFolder> folders = {
      Plugin("listener", "let moves = 0;\ncontext.onCameraChanged(() => { moves += 1; });")};
  run.host.SetViewportState(run.view);  // the coordinator stores it every frame, also before Load
  run.host.Load(run.document, folders, Limited(60000));
  double angle = 0;
  for (auto _ : state) {
    angle += 0.01;
    run.view.camera.SetEye({3 * std::cos(angle), 3 * std::sin(angle), 1});
    const scripting::ChangeNotification frame = run.Frame();
    if (!frame.notified || !frame.failures.empty()) state.SkipWithError("the listener was not notified");
  }
}
BENCHMARK(BM_CameraFrameWithSelection)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
  Host run(1'000);
  std::vector<scripting::PluginFolder> folders;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    folders.push_back(
        Plugin("p" + std::to_string(i),
               "context.registerCommand({ id: 'c', title: 'C', run() {}, isEnabled() { return true; } });\n"
               "context.onSelectionChanged(() => {});"));
  }
  run.host.SetViewportState(run.view);  // the coordinator stores it every frame, also before Load
  run.host.Load(run.document, folders, Limited(60000));
  for (auto _ : state) {
    const scripting::ChangeNotification frame = run.Frame();
    if (frame.notified) state.SkipWithError("an idle frame notified a plugin");
  }
  state.counters["ns_per_plugin"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleFrame)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
