// An agent's screenshot as the shell answers one: the drawn frame read back from the snapshot
// target, encoded as PNG and sent as the base64 line of the image result, at 1920 × 1080 and
// 7680 × 4320. The goal: the cost per pixel of the large one within 1.5x of the small one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mcp/Runtime.h"
#include "render/SnapshotFiles.h"
#include "support/SnapshotScene.h"

namespace {

void BM_AgentScreenshot(benchmark::State& state) {
  if (!benchsupport::SnapshotContextReady(1)) {
    state.SkipWithError("no OpenGL 4.1 core context");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  auto scene = benchsupport::SnapshotScene::Make({.width = width, .height = height, .sampleCount = 1});
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  std::size_t lineBytes = 0;
  mcp::Runtime runtime([&lineBytes](std::string_view line) { lineBytes = line.size(); }, mcp::Mode::Agent);
  std::uint64_t id = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (*scene)->Draw({-5, -5, 0});
    runtime.OnInput(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                    R"(,"method":"tools/call","params":{"name":"screenshot"}})" + "\n");
    runtime.InjectPendingInput(width, height);
    state.ResumeTiming();
    auto pixels = render::ReadSnapshotPixels((*scene)->Target());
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
}

BENCHMARK(BM_AgentScreenshot)->Args({1920, 1080})->Args({7680, 4320})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
