// A viewport snapshot as a user takes one: draw the backdrop, axes and a few thousand lines
// offscreen, read the pixels back and encode them as PNG, at 1920 × 1080 and 3840 × 2160.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "support/SurfacelessContext.h"

namespace {

struct Renderer {
  render::detail::BackgroundPipelines background;
  render::detail::LinePipelines lines;
};

void BM_Snapshot(benchmark::State& state) {
  static const bool ready = benchsupport::MakeSurfacelessContext() && render::gpu::Setup({.sampleCount = 4}).has_value();
  if (!ready) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Renderer renderer;
  if (!render::detail::CreateBackgroundPipelines(renderer.background, 4) ||
      !render::detail::CreateLinePipelines(renderer.lines, 4)) {
    state.SkipWithError("pipelines not made");
    return;
  }
  render::SnapshotTarget target;
  if (!render::CreateSnapshotTarget(target, width, height, 4)) {
    state.SkipWithError("no snapshot target");
    return;
  }
  drawing::FrameSnapshot frame;
  frame.framebuffer_width = static_cast<std::uint32_t>(width);
  frame.framebuffer_height = static_cast<std::uint32_t>(height);
  frame.view_width = width;
  frame.view_height = height;
  // A grid of 2 × 1000 edges over the ground, like a modest model's edges.
  std::vector<cgmath::Point3<double>> grid;
  for (int i = 0; i <= 500; ++i) {
    const double t = -5.0 + i * 0.02;
    grid.insert(grid.end(), {{t, -5, 0}, {t, 5, 0}, {-5, t, 0}, {5, t, 0}});
  }
  const render::detail::FrameCamera camera =
      render::detail::ComputeFrameCamera({{-5, -5, 0}, {5, 5, 0}, true}, frame, render::detail::ClipDepth::MinusOneToOne);
  std::size_t bytes = 0;
  for (auto _ : state) {
    render::BeginSnapshotPass(target);
    render::detail::DrawBackgroundSky(renderer.background, camera, frame.sky_settings);
    render::detail::DrawBackgroundAxes(renderer.background, camera, width, height, frame.axes_settings,
                                       render::detail::AxesDepth::Behind);
    render::detail::DrawTransientLines(renderer.lines, grid, {0, 0, 0, 1}, frame, camera, 1.0f,
                                       render::detail::LineSpace::World, render::detail::DepthClamp::Off);
    render::gpu::EndPass();
    render::gpu::Commit();
    auto png = render::EncodeSnapshotTargetPng(target, render::AlphaMode::AsDrawn);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      break;
    }
    bytes = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
  target.Release();
  render::detail::ReleaseLinePipelines(renderer.lines);
  render::detail::ReleaseBackgroundPipelines(renderer.background);
}

BENCHMARK(BM_Snapshot)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
