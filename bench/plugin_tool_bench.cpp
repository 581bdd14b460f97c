// A plugin tool in the tool registry over the cube grid of 10,000 and 1,000,000 edges: one
// pointer move through the adapter (the snapped input point, the 6-pixel pick of the entity
// under the pointer and the queued, merged move), and one frame's recording with the tool's
// preview of 10,000 line shapes just received from the plugin. The goals: the 1M move within 2x of 10k, the 1M frame within
// 1.5x of 10k.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application/FrameRecording.h"
#include "application/PluginToolAdapter.h"
#include "support/BoundCubeGrid.h"
#include "support/CubeGrid.h"
#include "tools/Tools.h"

namespace {

constexpr tools::ToolId kPluginTool = 1000;
constexpr int kPreviewShapes = 10'000;

tools::ToolDescriptor Descriptor(tools::ToolId id, std::string label) {
  tools::ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = std::move(label);
  return descriptor;
}

/// The grid with a snapping plugin tool active and its queue.
struct PluginToolRig {
  explicit PluginToolRig(std::int64_t edges) : bound(benchsupport::SharedBoundCubeGrid(edges)) {
    auto tool = std::make_unique<application::PluginToolAdapter>("bench", "tool", true, &queue);
    adapter = tool.get();
    if (!registry.Register(Descriptor(kPluginTool, "Plugin tool"), std::move(tool))) throw std::runtime_error("register");
    if (!registry.Activate(bound.Context(), kPluginTool)) throw std::runtime_error("activate");
    queue.clear();
  }
  ~PluginToolRig() { registry.Clear(bound.Context()); }

  benchsupport::BoundCubeGrid& bound;
  std::vector<application::QueuedPluginToolEvent> queue;
  tools::Tools registry;
  application::PluginToolAdapter* adapter = nullptr;
};

void BM_PluginToolPointerMove(benchmark::State& state) {
  PluginToolRig rig(state.range(0));
  const cgmath::Point2<float> edge = rig.bound.ScreenOf(benchsupport::kCubeGridEdgePoint);
  const cgmath::Point2<float> face = rig.bound.ScreenOf(benchsupport::kCubeGridFacePoint);
  bool atEdge = false;
  for (auto _ : state) {
    atEdge = !atEdge;
    tools::ToolAnswer answer = rig.registry.PointerMove(rig.bound.Context(), 0, atEdge ? edge : face);
    benchmark::DoNotOptimize(answer);
  }
  if (rig.queue.size() != 1 || !rig.queue.back().event.picked) state.SkipWithError("the move was not queued with a pick");
}

void BM_PluginToolPreviewFrame(benchmark::State& state) {
  PluginToolRig rig(state.range(0));
  plugincontract::PluginToolState preview;
  preview.status = "Pick the next point";
  for (int i = 0; i < kPreviewShapes; ++i) {
    plugincontract::PluginToolShape line;
    const double x = 0.01 * i;
    line.points = {{x, 0, 1}, {x, 1, 1}};
    preview.shapes.push_back(std::move(line));
  }
  application::FrameRecordingCache cache;
  for (auto _ : state) {
    // Each frame brings the plugin's new state, as every run of the tool does.
    state.PauseTiming();
    plugincontract::PluginToolState next = preview;
    state.ResumeTiming();
    rig.adapter->SetState(std::move(next));
    drawing::FrameSnapshot frame = application::RecordViewportFrame(rig.registry, rig.bound.Context(), nullptr, {}, &cache);
    benchmark::DoNotOptimize(frame);
  }
  if (rig.bound.view.OverlayItems().size() < static_cast<std::size_t>(kPreviewShapes)) {
    state.SkipWithError("the preview was not drawn");
  }
}

BENCHMARK(BM_PluginToolPointerMove)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginToolPreviewFrame)
    ->Arg(benchsupport::kCubeGridSmallEdges)
    ->Arg(benchsupport::kCubeGridLargeEdges)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
