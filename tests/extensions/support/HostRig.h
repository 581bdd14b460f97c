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

#include "document/TaskHost.h"
#include "http/Fetch.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/ScratchFolder.h"

namespace extensions_testing {

class EmptyDocument : public document::TaskHost {
 public:
  EmptyDocument()
      : model_(model::Model::CreateEmpty()), context_(*model::InstancePath::Root(model_)), selection_(context_.path) {}
  document::TaskResult RunTask(const document::Task& task) override { return Run(task); }
  document::TaskResult ReadTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunQuietTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return Run(task); }

 private:
  document::TaskResult Run(const document::Task& task) {
    document::DocumentTask documentTask{model_, selection_, context_, {}};
    return task(documentTask);
  }
  model::Model model_;
  document::EditContext context_;
  model::Selection selection_;
};

/// Answers every request at once with the same body.
class ServingFetcher : public http::Fetcher {
 public:
  explicit ServingFetcher(std::string body) : body_(std::move(body)) {}
  std::uint64_t Start(http::FetchRequest) override {
    done_.emplace_back(++last_, http::FetchResponse{200, {}, {body_.begin(), body_.end()}});
    return last_;
  }
  void Cancel(std::uint64_t id) override { std::erase_if(done_, [id](const auto& entry) { return entry.first == id; }); }
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override { return std::exchange(done_, {}); }

 private:
  std::string body_;
  std::uint64_t last_ = 0;
  std::vector<std::pair<std::uint64_t, http::FetchResult>> done_;
};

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
