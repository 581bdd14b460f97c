// A viewport snapshot as a user takes one: draw the backdrop, axes and a few thousand lines
// offscreen, read the pixels back and encode them as PNG, at 1920 × 1080 and 3840 × 2160.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "render/SnapshotFiles.h"
#include "support/SnapshotScene.h"

namespace {

void BM_Snapshot(benchmark::State& state) {
  if (!benchsupport::SnapshotContextReady(4)) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  // A grid of 2 × 1000 edges over the ground, like a modest model's edges.
  auto scene = benchsupport::SnapshotScene::Make({.width = width, .height = height, .sampleCount = 4, .axes = true});
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    (*scene)->Draw({-5, -5, 0});
    auto png = render::EncodeSnapshotTargetPng((*scene)->Target(), render::AlphaMode::AsDrawn);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      break;
    }
    bytes = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
}

BENCHMARK(BM_Snapshot)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
