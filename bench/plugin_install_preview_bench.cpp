// The frame's plugin facts while a package waits for the install confirmation: the
// coordinator's DescribeExtensions with the built-in plugins loaded, the package chosen as in
// the install dialog, and its preview's texts, permission lines, catalog verdict and recorded
// digest, against a catalog of 100 and of 100,000 entries read through the host's fetcher
// (goal: within 2x). The first frame after the package was chosen is timed with the rest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/CoordinatorLinks.h"
#include "extensions/PluginCoordinator.h"
#include "extensions/RecordingLinks.h"
#include "extensions/support/HostDoubles.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPackage.h"
#include "scripting/Runtime.h"

namespace {

namespace fs = std::filesystem;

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

constexpr const char* kManifest =
    R"({"id":"scan","name":"Point Cloud","version":"1.2","author":"Ada","description":"Reads scanned points.",)"
    R"("apiVersion":1,"permissions":{"files.dialog":true,"network":["a.example.com","b.example.org"]}})";

void BM_InstallPreviewWithCatalog(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Folder data;
  const fs::path chosen = data.path / "package" / "plugin.json";
  fs::create_directories(chosen.parent_path());
  std::ofstream(chosen, std::ios::binary) << kManifest;
  std::ofstream(data.path / "package" / "index.js", std::ios::binary) << "export function activate() {}\n";
  auto package = scripting::LoadPluginPackage(chosen);
  if (!package) {
    state.SkipWithError("the package did not load");
    return;
  }
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  extensions_testing::EmptyDocument document;
  scripting::PluginHost host(&runtime, data.path / "plugin-settings", data.path / "extensions.json",
                             data.path / "plugin-data");
  host.SetFetcher(std::make_unique<extensions_testing::ServingFetcher>(CatalogText(entries, *package)));
  const std::unique_ptr<extensions::CoordinatorHost> link = extensions::LinkPluginHost(host, document);
  extensions_testing::CallLog log;
  extensions_testing::RecordingSession session(log);
  extensions::PluginCoordinator coordinator(*link, session, data.path / "plugins",
                                            extensions_testing::RecordingServices(log));
  coordinator.Load();
  host.SetCatalogUrl("https://catalog.example.com/catalog.json");
  coordinator.Update();
  if (host.CatalogError() || host.CatalogHost().empty()) {
    state.SkipWithError("the catalog was not read");
    return;
  }
  coordinator.CompleteDialog(static_cast<std::uint32_t>(extensions::PluginDialogKind::Install), chosen);
  for (auto _ : state) {
    application::PresentationState frame;
    coordinator.DescribeExtensions(frame);
    if (!frame.installPreview || frame.installPreview->catalogStatus != 1 ||
        frame.installPreview->permissionLines.size() != 2 || frame.plugins.empty()) {
      state.SkipWithError("wrong preview");
      break;
    }
    benchmark::DoNotOptimize(frame);
    log.calls.clear();
  }
}
BENCHMARK(BM_InstallPreviewWithCatalog)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
