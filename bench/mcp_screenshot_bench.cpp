// An agent's screenshot as the shell answers one: the drawn frame read back from the snapshot
// target, encoded as PNG and sent as the base64 line of the image result, at 1920 × 1080 and
// 7680 × 4320. The goal: the cost per pixel of the large one within 1.5x of the small one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcp/Runtime.h"
#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "support/SurfacelessContext.h"

namespace {

struct Pipelines {
  render::detail::BackgroundPipelines background;
  render::detail::LinePipelines lines;
};

void BM_AgentScreenshot(benchmark::State& state) {
  static const bool ready = benchsupport::MakeSurfacelessContext() && render::gpu::Setup({.sampleCount = 1}).has_value();
  if (!ready) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Pipelines pipelines;
  if (!render::detail::CreateBackgroundPipelines(pipelines.background, 1) ||
      !render::detail::CreateLinePipelines(pipelines.lines, 1)) {
    state.SkipWithError("pipelines not made");
    return;
  }
  render::SnapshotTarget target;
  if (!render::CreateSnapshotTarget(target, width, height, 1)) {
    state.SkipWithError("no snapshot target");
    return;
  }
  drawing::FrameSnapshot frame;
  frame.framebuffer_width = static_cast<std::uint32_t>(width);
  frame.framebuffer_height = static_cast<std::uint32_t>(height);
  frame.view_width = width;
  frame.view_height = height;
  std::vector<cgmath::Point3<double>> grid;
  for (int i = 0; i <= 500; ++i) {
    const double t = -5.0 + i * 0.02;
    grid.insert(grid.end(), {{t, -5, 0}, {t, 5, 0}, {-5, t, 0}, {5, t, 0}});
  }
  const render::detail::FrameCamera camera =
      render::detail::ComputeFrameCamera({{-5, -5, 0}, {5, 5, 0}, true}, frame, render::detail::ClipDepth::MinusOneToOne);
  std::size_t lineBytes = 0;
  mcp::Runtime runtime([&lineBytes](std::string_view line) { lineBytes = line.size(); }, mcp::Mode::Agent);
  std::uint64_t id = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render::BeginSnapshotPass(target);
    render::detail::DrawBackgroundSky(pipelines.background, camera, frame.sky_settings);
    render::detail::DrawTransientLines(pipelines.lines, grid, {0, 0, 0, 1}, frame, camera, 1.0f,
                                       render::detail::LineSpace::World, render::detail::DepthClamp::Off);
    render::gpu::EndPass();
    render::gpu::Commit();
    runtime.OnInput(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                    R"(,"method":"tools/call","params":{"name":"screenshot"}})" + "\n");
    runtime.InjectPendingInput(width, height);
    state.ResumeTiming();
    auto pixels = render::ReadSnapshotPixels(target);
    if (!pixels) {
      state.SkipWithError(pixels.error().c_str());
      break;
    }
    auto png = render::EncodeSnapshotPng(*pixels, width, height);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      break;
    }
    runtime.CompleteScreenshot(*png, {});
  }
  state.counters["line_bytes"] = static_cast<double>(lineBytes);
  // Pixels per second: the cost per pixel is its inverse.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
  target.Release();
  render::detail::ReleaseLinePipelines(pipelines.lines);
  render::detail::ReleaseBackgroundPipelines(pipelines.background);
}

BENCHMARK(BM_AgentScreenshot)->Args({1920, 1080})->Args({7680, 4320})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
