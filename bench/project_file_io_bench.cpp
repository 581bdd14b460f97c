// Saving a project file to disk and opening it again, at 10,000 and 1,000,000 entities; the
// figure to read is the time per byte; an open hands the model it replaces to a thread that
// destroys it, as the window does. And a recovery write started in the background: the
// benchmark's time is what BeginWrite holds the frame up, "write_ms" what the write takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "recovery/RecoveryStore.h"
#include "support/BackgroundDrop.h"
#include "support/FaceGrid.h"

namespace {

using Clock = std::chrono::steady_clock;

using ScratchFolder = testing_support::TempDir;

std::vector<std::uint8_t> ProjectBytes(std::int64_t entities) {
  auto bytes = document::WriteProject(benchsupport::FaceGrid(entities), std::nullopt);
  if (!bytes) throw std::runtime_error(bytes.error());
  return std::move(*bytes);
}

void BM_WriteProjectFile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = ProjectBytes(state.range(0));
  const ScratchFolder folder;
  const auto target = folder.Path() / "model.plen";
  for (auto _ : state) {
    if (auto saved = document::WriteProjectFile(target, bytes); !saved) {
      state.SkipWithError(saved.error().c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
// Wall time: the flush to the disk is waiting, not computing.
BENCHMARK(BM_WriteProjectFile)->Arg(10'000)->Arg(1'000'000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = ProjectBytes(state.range(0));
  const ScratchFolder folder;
  const auto target = folder.Path() / "model.plen";
  if (!document::WriteProjectFile(target, bytes)) throw std::runtime_error("cannot save");
  benchsupport::BackgroundDrop replaced;
  for (auto _ : state) {
    auto read = document::ReadProjectFile(target);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
    replaced.Drop(std::move(read));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadProjectFile)->Arg(10'000)->Arg(1'000'000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RecoveryBeginWrite(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = ProjectBytes(state.range(0));
  const ScratchFolder folder;
  auto store = recovery::RecoveryStore::Create(folder.Path());
  if (!store) throw std::runtime_error(store.error());
  const recovery::RecoveryInfo info{folder.Path() / "model.plen", "model.plen", 0, "0.25"};
  double writeSeconds = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> copy = bytes;  // the session encodes fresh bytes each time
    const auto start = Clock::now();
    store->BeginWrite(std::move(copy), info);
    const auto returned = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    std::optional<recovery::WriteResult> result;
    while (!(result = store->PollWrite())) std::this_thread::sleep_for(std::chrono::microseconds(100));
    writeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!*result) state.SkipWithError(result->error().c_str());
  }
  state.counters["write_ms"] = 1000.0 * writeSeconds / static_cast<double>(state.iterations());
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RecoveryBeginWrite)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(30)  // the timed part is short; without a count the writes would run for minutes
    ->Unit(benchmark::kMicrosecond);

}  // namespace
