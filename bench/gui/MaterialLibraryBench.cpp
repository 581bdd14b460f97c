// The material library client on indexes of 100 and 10,000 entries: parsing the index, and
// the frame that hands every entry's thumbnail result over (goal: per entry within 2x).
#include <benchmark/benchmark.h>

#include <deque>

#include <nlohmann/json.hpp>

#include "gui/MaterialLibrary.h"

namespace {

std::vector<std::uint8_t> IndexOf(std::size_t count) {
  nlohmann::json materials = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    materials.push_back({{"id", "material-" + std::to_string(i)},
                         {"name", "Material " + std::to_string(i)},
                         {"category", "Wood"},
                         {"tags", {"wood", "floor"}},
                         {"size", 2048},
                         {"credit", {{"source", "Acme"}, {"authors", {"Ann"}}, {"license", "CC0"}}},
                         {"sha256", std::string(64, 'a')}});
  }
  const std::string text =
      nlohmann::json{{"format", "plenora-material-library"}, {"version", 1}, {"materials", materials}}.dump();
  return {text.begin(), text.end()};
}

void BM_ParseLibraryIndex(benchmark::State& state) {
  const std::vector<std::uint8_t> index = IndexOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto entries = gui::ParseLibraryIndex(index);
    if (!entries) state.SkipWithError("the index did not parse");
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseLibraryIndex)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

/// Answers every thumbnail request in the next frame, as a fast server would.
class AnsweringSource final : public gui::MaterialLibrarySource {
 public:
  explicit AnsweringSource(std::vector<std::uint8_t> index) : index_(std::move(index)) {}
  std::uint64_t Fetch(std::string path) override {
    ready_.push_back({++lastId_, path == "index.json" ? index_ : std::vector<std::uint8_t>(2048, 9)});
    return lastId_;
  }
  std::vector<gui::LibraryFetchResult> TakeResults() override { return std::exchange(ready_, {}); }

 private:
  std::vector<std::uint8_t> index_;
  std::uint64_t lastId_ = 0;
  std::vector<gui::LibraryFetchResult> ready_;
};

/// A browser's frames over a fresh library scrolled through a row of 8 tiles at a time: each
/// frame's Update hands over the thumbnails that arrived, until every entry has its own.
void BM_UpdateWithThumbnails(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> index = IndexOf(count);
  constexpr std::size_t kRow = 8;
  for (auto _ : state) {
    gui::MaterialLibrary library(std::make_unique<AnsweringSource>(index), {});
    library.Update();
    library.Update();
    if (library.GetEntries().size() != count) {
      state.SkipWithError("the index did not load");
      break;
    }
    std::size_t shown = 0;
    while (shown < count) {
      library.Update();
      for (std::size_t j = shown; j < std::min(shown + kRow, count); ++j) (void)library.RequestThumbnail(j);
      while (shown < count && library.RequestThumbnail(shown) != nullptr) ++shown;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateWithThumbnails)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
