// The statuses the extension manager reads, through Statuses, for 50 installed plugins after a
// catalog read of 100 and of 100,000 entries (goal: within 2x). The catalog arrives through a
// fetcher that answers at once and PollRequests, as the coordinator polls it; the plugins are
// folders on disk recorded as installed in the state file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/TaskHost.h"
#include "extensions/support/HostDoubles.h"
#include "http/Fetch.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "scripting/ExtensionsState.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"

namespace {

namespace fs = std::filesystem;

// Each installed plugin takes two catalog versions, so a catalog needs at least 100 entries to
// have the size asked for.
constexpr int kPlugins = 50;

using Document = extensions_testing::EmptyDocument;
using extensions_testing::ServingFetcher;

// Left-pads the decimal number with zeros to 64 characters, the length of a SHA-256 in hex:
// 1000007 becomes 57 zeros and its seven digits. Different non-negative numbers give different
// digests.
std::string Digest(int number) {
  std::string digest = std::to_string(number);
  return std::string(64 - digest.size(), '0') + digest;
}

/// `entries` listed versions: filler plugins first, the 50 installed ones last, each of those
/// with an older version before the installed one.
std::string CatalogText(int entries) {
  nlohmann::json plugins = nlohmann::json::array();
  // 100 entries leave no filler and 100,000 leave 99,900. Below 100 the count is negative, the
  // filler loop is skipped and 100 versions are still listed.
  const int filler = entries - 2 * kPlugins;
  for (int number = 0; number < filler; ++number) {
    plugins.push_back({{"id", "filler" + std::to_string(number)},
                       {"status", "community"},
                       {"versions", {{{"version", "1.0"}, {"sha256", Digest(number)}}}}});
  }
  for (int number = 0; number < kPlugins; ++number) {
    // The offset of 1000000 keeps the digests of the 1.0 versions apart from those of the filler
    // and the 0.9 versions, which count up from 0. Even numbers are reviewed, so p0 is reviewed
    // and p49 is community.
    plugins.push_back({{"id", "p" + std::to_string(number)},
                       {"status", number % 2 == 0 ? "reviewed" : "community"},
                       {"versions", {{{"version", "0.9"}, {"sha256", Digest(number)}},
                                     {{"version", "1.0"}, {"sha256", Digest(1000000 + number)}}}}});
  }
  return nlohmann::json{{"plugins", plugins}}.dump();
}

struct Folder {
  Folder() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "plenora-catalog-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Folder() {
    // With an error code, remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

void BM_StatusesWithCatalog(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  // Declared first and so destroyed last: the directory outlives the host, which is given paths
  // inside it.
  Folder data;
  scripting::ExtensionsState saved;
  std::vector<scripting::PluginFolder> folders;
  for (int number = 0; number < kPlugins; ++number) {
    const std::string id = "p" + std::to_string(number);
    const fs::path folder = data.path / "plugins" / id;
    fs::create_directories(folder);
    const std::string manifest = R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1.0","apiVersion":1})";
    std::ofstream(folder / "plugin.json") << manifest;
    std::ofstream(folder / "index.js") << "export function activate() {}\n";
    // Must equal the digest CatalogText gives version 1.0 of the same plugin, as p7 has
    // Digest(1000007) in both.
    saved.installed[id] = Digest(1000000 + number);
    folders.push_back({folder, manifest, std::nullopt});
  }
  if (!scripting::WriteExtensionsState(data.path / "extensions.json", saved)) throw std::runtime_error("no state");

  // The runtime and the document are declared before the host, so they are destroyed after it.
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  Document document;
  scripting::PluginHost host(&runtime, data.path / "plugin-settings", data.path / "extensions.json", data.path);
  host.SetFetcher(std::make_unique<ServingFetcher>(CatalogText(entries)));
  host.Load(document, folders, {});
  // The fetcher is already set here, so the poll below gets the generated text and needs no
  // network.
  host.SetCatalogUrl("https://catalog.example.com/plugins.json");
  if (!host.PollRequests(document, {}) || host.CatalogError()) throw std::runtime_error("the catalog was not read");

  for (auto _ : state) {
    std::vector<scripting::PluginStatus> statuses = host.Statuses();
    // The first status should be p0, reviewed, with standing 1, and the last p49, community, with
    // standing 2. Other values stop the run, so lookups that missed the catalog are not reported
    // as a timing.
    if (statuses.size() != kPlugins || statuses.front().catalogStanding != 1 || statuses.back().catalogStanding != 2) {
      state.SkipWithError("wrong standings");
      break;
    }
    benchmark::DoNotOptimize(statuses);
  }
  // Counts statuses, not catalog entries, so the item rates of both rows compare directly.
  state.SetItemsProcessed(state.iterations() * kPlugins);
}
BENCHMARK(BM_StatusesWithCatalog)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
