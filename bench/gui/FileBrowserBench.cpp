// The file browser on large folders: a frame of the open dialog over 100 and 100,000 files
// with nothing changing (goal: within 2x, as the list is clipped and the folder is not scanned
// again), entering a folder of 1,000 and 100,000 files, which scans and sorts it (goal: time
// per entry within 2x), and a search typed over 1,000 and 100,000 names (goal: per name
// within 2x).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "application/PresentationState.h"
#include "gui/FileBrowser.h"
#include "gui/FileDialogs.h"
#include "gui/Gui.h"

namespace {
namespace fs = std::filesystem;

/// A folder of `count` empty files with varied names, made once per size for the run.
const fs::path& FolderOf(std::int64_t count) {
  static std::map<std::int64_t, fs::path> made;
  if (auto found = made.find(count); found != made.end()) return found->second;
  const fs::path folder = fs::temp_directory_path() / ("plenora_browser_bench_" + std::to_string(count));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t n = (i * 7919) % count;
    const char* kinds[] = {".plen", ".png", ".skp", ".txt"};
    std::ofstream(folder / ("model " + std::to_string(n) + kinds[i % 4]));
    if (i % 50 == 0) fs::create_directories(folder / ("folder " + std::to_string(n)));
  }
  return made.emplace(count, folder).first->second;
}

struct Cleanup {
  ~Cleanup() {
    for (std::int64_t count : {100, 1'000, 100'000}) {
      std::error_code error;
      fs::remove_all(fs::temp_directory_path() / ("plenora_browser_bench_" + std::to_string(count)), error);
    }
  }
} g_cleanup;

void BM_FileDialogFrame(benchmark::State& state) {
  const fs::path& folder = FolderOf(state.range(0));
  gui::Gui gui;
  gui.Initialize(4, {}, fs::temp_directory_path() / "plenora_browser_bench.ini", false, nullptr);
  gui::FileDialogRequest request;
  request.purpose = gui::FileDialogPurpose::Import;
  request.title = "Import";
  request.folder = folder;
  if (!gui.OpenFileDialog(std::move(request))) state.SkipWithError("the dialog did not open");
  application::PresentationState presentation;
  const auto frame = [&] {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    std::vector<gui::AppRequest> requests = gui.Draw(presentation, std::nullopt);
    gui.Render();
    benchmark::DoNotOptimize(requests);
  };
  for (int i = 0; i < 3; ++i) frame();
  const std::size_t scans = gui.FileDialogs().Browser().ScanCount();
  for (auto _ : state) frame();
  if (gui.FileDialogs().Browser().ScanCount() != scans) state.SkipWithError("the folder was scanned again");
  state.counters["entries"] = static_cast<double>(gui.FileDialogs().Browser().Entries().size());
  gui.Shutdown();
}
BENCHMARK(BM_FileDialogFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_EnterFolder(benchmark::State& state) {
  const fs::path& folder = FolderOf(state.range(0));
  gui::ImFileBrowser browser({}, {});
  browser.Open({"Open", "Models{.plen,.skp},Plenora project{.plen}", folder.parent_path(), "", "Open"});
  for (auto _ : state) {
    browser.NavigateTo(folder);
    benchmark::DoNotOptimize(browser.Visible().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(browser.Entries().size()));
}
BENCHMARK(BM_EnterFolder)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SearchNames(benchmark::State& state) {
  const fs::path& folder = FolderOf(state.range(0));
  gui::ImFileBrowser browser({}, {});
  browser.Open({"Open", "", folder, "", "Open"});
  bool flip = false;
  for (auto _ : state) {
    // Each typed letter filters the whole folder again.
    browser.SetSearch(flip ? "MODEL 12" : "model 1");
    flip = !flip;
    benchmark::DoNotOptimize(browser.Visible().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(browser.Entries().size()));
}
BENCHMARK(BM_SearchNames)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
