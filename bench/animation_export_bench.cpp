// An animation export's tour as the window records it: each of 300 frames drawn offscreen at
// the export's size with the camera moved on, read back, counted and added to the GIF, then the
// file finished; at 640 × 480 and 1280 × 960 (cost per pixel), with the shares of the read-back
// and of the GIF writer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/AnimationExport.h"
#include "support/SnapshotScene.h"

namespace {

constexpr int kFrames = 300;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AnimationExportTour(benchmark::State& state) {
  if (!benchsupport::SnapshotContextReady(4)) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  auto scene =
      benchsupport::SnapshotScene::Make({.width = width, .height = height, .sampleCount = 4, .gridSteps = 100});
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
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
      (*scene)->Draw({-5 + std::cos(angle), -5 + std::sin(angle), 0});
      const auto t1 = std::chrono::steady_clock::now();
      auto pixels = render::ReadSnapshotPixels((*scene)->Target());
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
}

BENCHMARK(BM_AnimationExportTour)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
