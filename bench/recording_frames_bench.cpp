// An explainer recording from its start to its finish: 1,000 and 100,000 small frames
// admitted through CaptureFrame (each encoder returns a few bytes, so the pool's bookkeeping,
// the storyboard and the file writes are what is timed), then the finish that writes the
// storyboard. The goal: 100,000 frames cost within 1.5x of 1,000 frames per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/Recording.h"

namespace {

void BM_RecordingAdmitsFrames(benchmark::State& state) {
  const auto frames = static_cast<std::uint64_t>(state.range(0));
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "plenora-recording-bench";
  std::filesystem::remove_all(root);
  const mcp::InteractionState interaction;
  std::uint64_t take = 0;
  for (auto _ : state) {
    mcp::Recording recording;
    mcp::Request start;
    start.kind = mcp::RequestKind::RecordingStart;
    start.outputDirectory = (root / std::to_string(take++)).string();
    start.fps = 60;
    if (!recording.Start(start, 1280, 720, model::Camera(), true, "0.25", 0)) {
      state.SkipWithError("the recording did not start");
      break;
    }
    for (std::uint64_t i = 0; i < frames; ++i) {
      auto stored = recording.CaptureFrame(
          []() -> std::expected<std::vector<std::uint8_t>, std::string> { return std::vector<std::uint8_t>{1, 2, 3}; },
          1280 * 720 * 4, i, interaction, static_cast<std::int64_t>(i) * 17);
      if (!stored) {
        state.SkipWithError(stored.error().c_str());
        break;
      }
    }
    if (!recording.Finish(static_cast<std::int64_t>(frames) * 17)) state.SkipWithError("the finish failed");
    state.PauseTiming();
    std::filesystem::remove_all(root);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_RecordingAdmitsFrames)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
