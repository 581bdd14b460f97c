// The real plugin host for tests: an empty model as its task host, a data folder of its own
// and, when asked, a catalog served at once through its fetcher.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extensions/support/HostDoubles.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/ScratchFolder.h"

namespace extensions_testing {

/// A host on a fresh data folder with no plugins registered.
struct HostRig {
  testing_support::ScratchFolder data{"plenora_extensions_host"};
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  EmptyDocument document;
  scripting::PluginHost host{&runtime, data.path() / "plugin-settings", data.path() / "extensions.json",
                             data.path() / "plugin-data"};

  HostRig() { host.Load(document, {}, {}); }
  [[nodiscard]] std::filesystem::path PluginsFolder() const { return data.path() / "plugins"; }
  /// Reads the catalog document `text`; false when the host did not take it.
  bool ServeCatalog(std::string text) {
    host.SetFetcher(std::make_unique<ServingFetcher>(std::move(text)));
    host.SetCatalogUrl("https://catalog.example.com/catalog.json");
    return host.PollRequests(document, {}) && !host.CatalogError();
  }
};

/// Writes each (relative path, contents) under `folder`, making folders as needed.
inline void WriteFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, contents] : files) {
    const std::filesystem::path file = folder / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }
}

}  // namespace extensions_testing
