// Opening ".skp" files of a grid of quads as models (read, parse, convert, validate) at 10,000
// and 1,000,000 faces: the cost per face may grow at most 1.5x between the sizes. The peak
// resident size is reported; run one size per process to read it for that size alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "skpfile/Import.h"
#include "support/SkpGridFile.h"

namespace {

using namespace skptest;

const std::filesystem::path& GridFile(std::uint64_t faces) {
  static std::map<std::uint64_t, std::filesystem::path> cache;
  auto it = cache.find(faces);
  if (it == cache.end()) {
    const Bytes bytes = GridSkpFile(faces, "Millimeters");
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("skp_import_bench_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(faces) + ".skp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    it = cache.emplace(faces, path).first;
  }
  return it->second;
}

struct RemoveFiles {
  ~RemoveFiles() {
    std::error_code ignored;
    for (const std::uint64_t faces : {10'000, 1'000'000}) {
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                                  ("skp_import_bench_" + std::to_string(::getpid()) + "_" +
                                   std::to_string(faces) + ".skp"),
                              ignored);
    }
  }
} gRemoveFiles;

void BM_LoadSkpFile(benchmark::State& state) {
  const auto faces = static_cast<std::uint64_t>(state.range(0));
  const std::filesystem::path& path = GridFile(faces);
  for (auto _ : state) {
    auto imported = skpimport::LoadSkpFile(path);
    if (!imported || imported->model.RootContext().Faces().size() != faces) {
      state.SkipWithError(imported ? "not every face was imported" : imported.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(imported);
  }
  state.counters["ns_per_face"] = benchmark::Counter(
      static_cast<double>(state.iterations() * faces) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadSkpFile)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
