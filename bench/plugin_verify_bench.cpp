// Starting the application with one installed plugin: the host's Load registers and starts it,
// each time reading its whole folder into memory and checking it against the package digest on
// record. A small plugin (40 files, 2.5 MiB) and a large one (4,096 files in 64 folders, 256
// MiB). The goal: a byte of the large plugin costs at most 1.5 times one of the small.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "model/ModelBuilder.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPackage.h"
#include "scripting/Runtime.h"

namespace {

namespace fs = std::filesystem;

/// `count` files sharing `totalBytes`, plugin.json and its entry module among them.
std::vector<scripting::PackageFile> PluginFiles(std::size_t count, std::size_t totalBytes) {
  std::vector<scripting::PackageFile> files;
  files.push_back({"plugin.json", R"({"id":"verified","name":"Verified","version":"1.0","apiVersion":1})"});
  files.push_back({"index.js", "export function activate() {}\n"});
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
  return files;
}

scripting::RunOptions Options() {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(60000);
  return options;
}

void BM_LoadInstalledPlugin(benchmark::State& state) {
  const fs::path data = fs::temp_directory_path() / ("plenora-verify-bench-" + std::to_string(::getpid()));
  const fs::path plugins = data / "plugins";
  auto runtime = scripting::Runtime::Create();
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  document::Document document(std::move(*builder.Finish()), fs::path());
  std::int64_t bytes = 0;
  {
    auto package = scripting::CheckPackageFiles(
        PluginFiles(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
    if (!package) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    for (const scripting::PackageFile& file : package->files) bytes += static_cast<std::int64_t>(file.contents.size());
    scripting::PluginHost installer(&*runtime, {}, data / "extensions.json", {});
    if (auto installed = installer.Install(document, *package, plugins, Options()); !installed) {
      state.SkipWithError(installed.error().message.c_str());
      fs::remove_all(data);
      return;
    }
  }
  for (auto _ : state) {
    scripting::PluginHost host(&*runtime, {}, data / "extensions.json", {});
    host.Load(document, scripting::DiscoverPluginFolders(plugins), Options());
    const std::vector<scripting::PluginStatus> statuses = host.Statuses();
    if (statuses.size() != 1 || statuses[0].error || !statuses[0].packageInstalled) {
      state.SkipWithError(statuses.empty() ? "no plugin" : statuses[0].error.value_or("not installed").c_str());
      break;
    }
  }
  std::error_code ignored;
  fs::remove_all(data, ignored);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadInstalledPlugin)
    ->Args({40, 2560 << 10})
    ->Args({4096, 256 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
