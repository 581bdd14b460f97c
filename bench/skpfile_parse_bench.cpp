// Parsing whole ".skp" files of a grid of quads (deflated model data, a textured material and
// a layer colour) at 10,000 and 1,000,000 faces, and scanning style XML of 1 MB and 50 MB: the
// cost per face and per byte may grow at most 1.5x between the sizes.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "skpfile/ModelData.h"
#include "skpfile/Parse.h"
#include "skpfile/src/container/Container.h"
#include "skpfile/src/xml/StyleXml.h"
#include "support/SkpGridFile.h"

namespace {

using namespace skptest;

const Bytes& GridFile(std::uint64_t faces) {
  static std::map<std::uint64_t, Bytes> cache;
  auto it = cache.find(faces);
  if (it == cache.end()) {
    it = cache.emplace(faces, GridSkpFile(faces, "Inches")).first;
  }
  return it->second;
}

void BM_ParseSkpFile(benchmark::State& state) {
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const Bytes& file = GridFile(faces);
  for (auto _ : state) {
    auto model = skpfile::parse(file);
    if (!model || model->root.faces.size() != faces || model->root.faces.begin()->second.layer != "Walls") {
      state.SkipWithError("the parse did not read every face");
      break;
    }
    benchmark::DoNotOptimize(model);
  }
  state.counters["ns_per_face"] = benchmark::Counter(
      static_cast<double>(state.iterations() * faces) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The parse's stages on the same file, each timed on its own: unpacking model.dat (with the
// archive's directory), the record walk, the assembly and freeing the parsed model. The
// iteration time is their sum.
void BM_ParseStages(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const Bytes& file = GridFile(faces);
  const std::span<const std::uint8_t> bytes(file);
  const std::size_t start = skpfile::find_zip_start(bytes).value_or(0);
  std::array<double, 4> seconds{};
  const auto lap = [&](Clock::time_point& from, std::size_t stage) {
    const Clock::time_point now = Clock::now();
    seconds[stage] += std::chrono::duration<double>(now - from).count();
    from = now;
  };
  for (auto _ : state) {
    Clock::time_point from = Clock::now();
    std::optional<skpfile::ZipContainer> zip = skpfile::ZipContainer::open(bytes.subspan(start));
    std::optional<Bytes> modelData;
    if (zip) modelData = skpfile::extract_zip_entry(*zip, "model.dat");
    if (!modelData) {
      state.SkipWithError("model.dat did not unpack");
      break;
    }
    lap(from, 0);
    auto raw = skpfile::read_model_data(*modelData);
    lap(from, 1);
    if (!raw || raw->root.geometry.faces.size() != faces) {
      state.SkipWithError("the walk did not read every face");
      break;
    }
    std::optional<skpfile::SkpModel> model = skpfile::build_model(std::move(*raw));
    lap(from, 2);
    benchmark::DoNotOptimize(model);
    model.reset();
    raw = {};
    modelData.reset();
    lap(from, 3);
  }
  const auto perFace = [&](double total) {
    return benchmark::Counter(total * 1e9 / static_cast<double>(faces),
                              benchmark::Counter::kAvgIterations);
  };
  state.counters["unpack_ns_per_face"] = perFace(seconds[0]);
  state.counters["walk_ns_per_face"] = perFace(seconds[1]);
  state.counters["assembly_ns_per_face"] = perFace(seconds[2]);
  state.counters["free_ns_per_face"] = perFace(seconds[3]);
}

// A style of items with short values and screen images, about `bytes` long.
const std::string& StyleText(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto it = cache.find(bytes);
  if (it == cache.end()) {
    std::string text = "<style name='Big' desc='benchmark'>\n";
    for (int id = 0; text.size() < bytes; ++id) {
      text += "<item id='" + std::to_string(id % 4000) + "'><variant type='3'> " +
              std::to_string(id * 7919) + " </variant></item>\n";
    }
    text += "<item id='5001'><variant type='8'><screenimage name='a' x='1'><image "
            "path='img/a.png' file_name='a.png'></screenimage></variant></item></style>\n";
    it = cache.emplace(bytes, std::move(text)).first;
  }
  return it->second;
}

void BM_ScanStyle(benchmark::State& state) {
  const std::string& text = StyleText(static_cast<std::size_t>(state.range(0)));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    auto style = skpfile::scan_style(bytes);
    if (!style || style->screen_images.size() != 1) {
      state.SkipWithError("the style was not read");
      break;
    }
    benchmark::DoNotOptimize(style);
  }
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * text.size()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ParseSkpFile)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStages)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanStyle)->Arg(1'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond);
