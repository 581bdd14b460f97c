// Hashing a plugin's files and loading a plugin from its zip, each for a small plugin (40
// files, 2.5 MiB) and a large one (4,096 files, 64 MiB): the cost per byte should not grow
// with the number of files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/Zip.h"
#include "scripting/PluginPackage.h"

namespace {

namespace fs = std::filesystem;

// `count` files sharing `totalBytes`, plugin.json and its entry module among them.
std::vector<scripting::PackageFile> PluginFiles(std::size_t count, std::size_t totalBytes) {
  std::vector<scripting::PackageFile> files;
  files.push_back(
      {"plugin.json", R"({"id": "tool", "name": "Tool", "version": "1.0", "apiVersion": 1, "entry": "main.js"})"});
  files.push_back({"main.js", "export {};\n"});
  std::uint32_t seed = 12345;
  const std::size_t each = totalBytes / count;
  for (std::size_t i = files.size(); i < count; ++i) {
    std::string contents(each, '\0');
    for (char& c : contents) {
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<char>(seed >> 24);
    }
    files.push_back({"lib/" + std::to_string(i % 64) + "/module" + std::to_string(i) + ".js", std::move(contents)});
  }
  std::ranges::sort(files, {}, &scripting::PackageFile::path);
  return files;
}

std::int64_t TotalBytes(const std::vector<scripting::PackageFile>& files) {
  std::int64_t total = 0;
  for (const auto& file : files) total += static_cast<std::int64_t>(file.contents.size());
  return total;
}

void BM_HashPluginFiles(benchmark::State& state) {
  const auto files = PluginFiles(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto digest = scripting::HashPluginFiles(files);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(files));
}
BENCHMARK(BM_HashPluginFiles)
    ->Args({40, 2560 << 10})
    ->Args({4096, 64 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The zip the user chose, on disk: every load reads it, unpacks and checks it, and hashes.
void BM_LoadPluginPackage(benchmark::State& state) {
  const auto files = PluginFiles(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  std::vector<zip::ZipEntry> entries;
  for (const auto& file : files) {
    entries.push_back({file.path, std::vector<std::uint8_t>(file.contents.begin(), file.contents.end())});
  }
  const auto archive = zip::WriteArchive(entries);
  entries.clear();
  if (!archive) {
    state.SkipWithError(archive.error().c_str());
    return;
  }
  const fs::path path = fs::temp_directory_path() / ("plenora-package-bench-" + std::to_string(::getpid()) + ".zip");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(archive->data()), static_cast<std::streamsize>(archive->size()));
  for (auto _ : state) {
    auto package = scripting::LoadPluginPackage(path);
    if (!package) state.SkipWithError(package.error().c_str());
    benchmark::DoNotOptimize(package);
  }
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * TotalBytes(files));
}
BENCHMARK(BM_LoadPluginPackage)
    ->Args({40, 2560 << 10})
    ->Args({4096, 64 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
