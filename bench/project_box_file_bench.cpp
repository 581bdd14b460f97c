// Opening and saving a project file of separate boxes (six quads each) at 60,000, 600,000
// and 6,000,000 faces, the way the application does it: ReadProjectFile to a finished model,
// SaveProjectFile to a file on disk. The figures to read are the bytes
// per second of the file and the heap bytes per entity: "peak_bytes_per_entity" is the most
// the action held above what was held before it, "model_bytes_per_entity" what the opened
// model holds. The 6,000,000-face runs need about 11 GB of memory at their peak. An open
// hands the model it replaces to a thread that destroys it, as the window does.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "support/BackgroundDrop.h"
#include "support/BoxField.h"
#include "document/ExternalTool.h"

namespace {

// Heap accounting of C++ allocations, on only while a measured run goes: the timed runs go
// without it.
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

void Count(void* p, bool add) {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t bytes = add ? size : -size;
  const std::int64_t live = gLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p, true);
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(align),
                               (size + static_cast<std::size_t>(align) - 1) & ~(static_cast<std::size_t>(align) - 1));
  if (p == nullptr) throw std::bad_alloc();
  Count(p, true);
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  Count(p, false);
  std::free(p);
}

/// The heap held at the end of `action` and the most held during it, above what was held
/// before; blocks freed during the run that were allocated before it count negative.
struct HeapUse {
  double held = 0;
  double peak = 0;
};

template <typename Action>
HeapUse MeasureHeap(Action&& action) {
  gLive.store(0);
  gPeak.store(0);
  gCounting.store(true);
  action();
  gCounting.store(false);
  return {static_cast<double>(gLive.load()), static_cast<double>(gPeak.load())};
}

using ScratchFolder = testing_support::TempDir;

struct SavedBoxes {
  std::int64_t entities = 0;
  std::int64_t fileBytes = 0;
};

SavedBoxes SaveBoxes(std::int64_t faces, const std::filesystem::path& target) {
  const model::Model model = benchsupport::BoxField(faces);
  const auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes) throw std::runtime_error(bytes.error());
  if (auto saved = document::WriteProjectFile(target, *bytes); !saved) throw std::runtime_error(saved.error());
  return {faces / 6 * benchsupport::kBoxEntities, static_cast<std::int64_t>(bytes->size())};
}

void BM_OpenBoxProject(benchmark::State& state) {
  const ScratchFolder folder;
  const auto target = folder.Path() / "boxes.plen";
  const SavedBoxes saved = SaveBoxes(state.range(0), target);
  benchsupport::BackgroundDrop replaced;
  for (auto _ : state) {
    auto read = document::ReadProjectFile(target);
    if (!read) {
      state.SkipWithError(read.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(read);
    replaced.Drop(std::move(read));
  }
  replaced.Wait();
  std::optional<document::ProjectContents> kept;
  const HeapUse heap = MeasureHeap([&] {
    if (auto read = document::ReadProjectFile(target)) kept = std::move(*read);
  });
  state.SetBytesProcessed(state.iterations() * saved.fileBytes);
  state.counters["file_bytes"] = static_cast<double>(saved.fileBytes);
  state.counters["peak_bytes_per_entity"] = heap.peak / static_cast<double>(saved.entities);
  state.counters["model_bytes_per_entity"] = heap.held / static_cast<double>(saved.entities);
}
// Wall time: reading the file is part of opening it.
BENCHMARK(BM_OpenBoxProject)
    ->Arg(60'000)
    ->Arg(600'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBoxProject)->Arg(6'000'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SaveBoxProject(benchmark::State& state) {
  const ScratchFolder folder;
  const auto target = folder.Path() / "boxes.plen";
  const model::Model model = benchsupport::BoxField(state.range(0));
  const std::int64_t entities = state.range(0) / 6 * benchsupport::kBoxEntities;
  std::int64_t fileBytes = 0;
  for (auto _ : state) {
    if (auto saved = document::SaveProjectFile(target, model, std::nullopt); !saved) {
      state.SkipWithError(saved.error().c_str());
      return;
    }
  }
  fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(target));
  const HeapUse heap = MeasureHeap([&] { (void)document::SaveProjectFile(target, model, std::nullopt); });
  state.SetBytesProcessed(state.iterations() * fileBytes);
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.counters["peak_bytes_per_entity"] = heap.peak / static_cast<double>(entities);
}
// Wall time: the flush to the disk is part of saving.
BENCHMARK(BM_SaveBoxProject)->Arg(60'000)->Arg(600'000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBoxProject)->Arg(6'000'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
