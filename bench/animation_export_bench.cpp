// An animation export's tour as the window records it: each of 300 frames drawn offscreen at
// the export's size with the camera moved on, read back, counted and added to the GIF, then the
// file finished; at 640 × 480 and 1280 × 960 (cost per pixel), with the shares of the read-back
// and of the GIF writer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/AnimationExport.h"
#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "support/SurfacelessContext.h"

namespace {

constexpr int kFrames = 300;

struct Renderer {
  render::detail::BackgroundPipelines background;
  render::detail::LinePipelines lines;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AnimationExportTour(benchmark::State& state) {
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
  std::vector<cgmath::Point3<double>> grid;
  for (int i = 0; i <= 100; ++i) {
    const double t = -5.0 + i * 0.1;
    grid.insert(grid.end(), {{t, -5, 0}, {t, 5, 0}, {-5, t, 0}, {5, t, 0}});
  }
  model::SceneTransition transition;
  transition.pause_time = 0.0;
  double drawing = 0;
  double readBack = 0;
  double writing = 0;
  for (auto _ : state) {
    auto plan = PlanAnimationExport({width, height, 30}, 2, transition);
    if (!plan) {
      state.SkipWithError(plan.error().c_str());
      break;
    }
    AnimationExport exporting = std::move(*plan);
    exporting.gif.emplace(GifAnimation::Size{width, height});
    for (int i = 0; i < kFrames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      // The camera glides round the grid, a little every frame.
      const double angle = 0.01 * i;
      const cgmath::Point3<double> eye{-5 + std::cos(angle), -5 + std::sin(angle), 0};
      const render::detail::FrameCamera camera = render::detail::ComputeFrameCamera(
          {eye, {5, 5, 0}, true}, frame, render::detail::ClipDepth::MinusOneToOne);
      render::BeginSnapshotPass(target);
      render::detail::DrawBackgroundSky(renderer.background, camera, frame.sky_settings);
      render::detail::DrawTransientLines(renderer.lines, grid, {0, 0, 0, 1}, frame, camera, 1.0f,
                                         render::detail::LineSpace::World, render::detail::DepthClamp::Off);
      render::gpu::EndPass();
      render::gpu::Commit();
      const auto t1 = std::chrono::steady_clock::now();
      auto pixels = render::ReadSnapshotPixels(target);
      const auto t2 = std::chrono::steady_clock::now();
      if (!pixels) {
        state.SkipWithError(pixels.error().c_str());
        break;
      }
      const auto more = AdvanceAnimationExport(exporting, {.playing = true, .moving = true, .current_scene = 1});
      if (!more || *more) {
        state.SkipWithError("the tour ended early");
        break;
      }
      if (auto added = exporting.gif->AddFrame(*pixels, static_cast<std::int32_t>(AnimationFrameDelay(exporting)));
          !added) {
        state.SkipWithError(added.error().c_str());
        break;
      }
      const auto t3 = std::chrono::steady_clock::now();
      drawing += Seconds(t1 - t0);
      readBack += Seconds(t2 - t1);
      writing += Seconds(t3 - t2);
    }
    const auto t4 = std::chrono::steady_clock::now();
    auto bytes = exporting.gif->Finish();
    writing += Seconds(std::chrono::steady_clock::now() - t4);
    if (!bytes) {
      state.SkipWithError(bytes.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(bytes->data());
  }
  const double total = drawing + readBack + writing;
  if (total > 0) {
    state.counters["draw_share"] = drawing / total;
    state.counters["readback_share"] = readBack / total;
    state.counters["gif_share"] = writing / total;
  }
  state.SetItemsProcessed(state.iterations() * kFrames * static_cast<std::int64_t>(width) * height);
  target.Release();
  render::detail::ReleaseLinePipelines(renderer.lines);
  render::detail::ReleaseBackgroundPipelines(renderer.background);
}

BENCHMARK(BM_AnimationExportTour)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
