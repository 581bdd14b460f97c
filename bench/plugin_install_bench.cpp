// Installing a plugin package over its earlier version through InstallPackage: staging every
// file with its flush, the journal, the swap and the removal of the earlier version, in a
// plugins folder on the disk. 40 files of 64 KiB (2.5 MiB) and 4,096 files of 16 KiB
// (64 MiB) in 64 folders. The goal: a file of the large package costs at most twice one of
// the small.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripting/PluginInstall.h"
#include "scripting/install/InstallTesting.h"

namespace {

namespace fs = std::filesystem;

scripting::PluginPackage BenchPackage(std::size_t files, std::size_t bytesPerFile) {
  std::vector<scripting::PackageFile> contents;
  contents.push_back({"plugin.json", R"({"id":"bench","name":"Bench","version":"1.0","apiVersion":1})"});
  contents.push_back({"index.js", "export function activate() {}\n"});
  for (std::size_t i = contents.size(); i < files; ++i) {
    std::string bytes(bytesPerFile, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>('a' + (at * 7 + i) % 26);
    const std::string folder = files > 64 ? "lib/" + std::to_string(i % 64) + "/" : "lib/";
    contents.push_back({folder + "module-" + std::to_string(i) + ".js", std::move(bytes)});
  }
  return install_testing::MakePackage("bench", std::move(contents));
}

void BM_InstallPackage(benchmark::State& state) {
  const std::size_t files = static_cast<std::size_t>(state.range(0));
  const std::size_t bytesPerFile = static_cast<std::size_t>(state.range(1));
  const scripting::PluginPackage package = BenchPackage(files, bytesPerFile);
  const fs::path plugins =
      fs::temp_directory_path() / ("plenora-install-bench-" + std::to_string(::getpid())) / "plugins";
  const fs::path target = plugins / "bench";
  // The earlier version that every install replaces.
  if (!scripting::InstallPackage(package, target)) {
    state.SkipWithError("the first install failed");
    return;
  }
  for (auto _ : state) {
    const auto installed = scripting::InstallPackage(package, target);
    if (!installed) {
      state.SkipWithError(installed.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files * bytesPerFile));
  std::error_code ignored;
  fs::remove_all(plugins.parent_path(), ignored);
}
BENCHMARK(BM_InstallPackage)
    ->Args({40, 64 << 10})
    ->Args({4096, 16 << 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
