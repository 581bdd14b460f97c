// The install confirmation's preview, built every frame while a package waits: its texts,
// permission lines, catalog verdict and recorded digest through DescribePlugin, against a
// catalog of 100 and of 100,000 entries read through the host's fetcher (goal: within 2x).
// The first frame after the catalog read is timed with the rest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/PluginInstallPreparation.h"
#include "extensions/support/HostDoubles.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPackage.h"
#include "scripting/Runtime.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstalled = 50;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "plenora-preview-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::string Digest(int number) {
  std::string digest = std::to_string(number);
  return std::string(64 - digest.size(), '0') + digest;
}

/// `entries` listed versions: fillers first, the package's id with an older version, then
/// the package's own version and digest last.
std::string CatalogText(int entries, const scripting::PluginPackage& package) {
  nlohmann::json plugins = nlohmann::json::array();
  for (int number = 0; number < entries - 2; ++number) {
    plugins.push_back({{"id", "filler" + std::to_string(number)},
                       {"status", "community"},
                       {"versions", {{{"version", "1.0"}, {"sha256", Digest(number)}}}}});
  }
  plugins.push_back({{"id", package.manifest.id},
                     {"status", "reviewed"},
                     {"versions", {{{"version", "0.9"}, {"sha256", Digest(1)}},
                                   {{"version", package.manifest.version}, {"sha256", package.digest}}}}});
  return nlohmann::json{{"plugins", plugins}}.dump();
}

void BM_InstallPreviewWithCatalog(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<scripting::PackageFile> files = {
      {"plugin.json",
       R"({"id":"scan","name":"Point Cloud","version":"1.2","author":"Ada","description":"Reads scanned points.",)"
       R"("apiVersion":1,"permissions":{"files.dialog":true,"network":["a.example.com","b.example.org"]}})"},
      {"index.js", "export function activate() {}\n"}};
  auto package = scripting::CheckPackageFiles(std::move(files));
  if (!package) {
    state.SkipWithError("the package did not load");
    return;
  }
  std::vector<extensions::InstalledPluginFacts> installed;
  for (int number = 0; number < kInstalled; ++number) {
    installed.push_back({"p" + std::to_string(number), "Plugin " + std::to_string(number), "1.0", false});
  }
  installed.push_back({"scan", "Point Cloud", "1.1", false});
  Folder data;
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  extensions_testing::EmptyDocument document;
  scripting::PluginHost host(&runtime, data.path / "plugin-settings", data.path / "extensions.json",
                             data.path / "plugin-data");
  host.Load(document, {}, {});
  host.SetFetcher(std::make_unique<extensions_testing::ServingFetcher>(CatalogText(entries, *package)));
  host.SetCatalogUrl("https://catalog.example.com/catalog.json");
  if (!host.PollRequests(document, {}) || host.CatalogError()) {
    state.SkipWithError("the catalog was not read");
    return;
  }
  std::optional<extensions::PluginInstallPreview> shown;
  for (auto _ : state) {
    shown = extensions::DescribePlugin(*package, installed, host);
    if (shown->catalogStatus != 1 || shown->installedVersion != "1.1" || shown->permissionLines.size() != 2) {
      state.SkipWithError("wrong preview");
      break;
    }
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_InstallPreviewWithCatalog)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
