// Start-up of the interface over a layout file of N "[Window]" sections, each of another
// window: the read must stay linear in the sections (per section within 2x from 10,000 to
// 100,000), as a layout file that lists every window ever shown grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/ExternalTool.h"
#include "gui/Gui.h"

namespace {

void BM_LayoutRead(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path layout = folder.Path() / "plenora_gui.ini";
  {
    std::ofstream out(layout, std::ios::binary);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      out << fmt::format("[Window][Window {}]\nPos={},{}\nSize=300,200\nCollapsed=0\n\n", i, i % 900, i % 700);
    }
  }
  for (auto _ : state) {
    gui::Gui gui;
    gui.Initialize(1, {}, layout, false, nullptr);
    gui.Shutdown();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutRead)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
