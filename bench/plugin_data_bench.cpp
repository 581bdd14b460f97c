// A plugin command that keeps a value on every edge of a document (entityData.set in one
// operation), and one that reads them all back (entityData.get), run through the plugin host's
// RunCommand on 10,000 and 1,000,000 separate edges: the first run after the plugin loaded, and
// later runs. Items are edges, so items per second compare the cost per entity; the goal: a
// million edges cost at most twice as much per edge as ten thousand.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/BuiltEdges.h"

namespace {

namespace fs = std::filesystem;

/// A document of `edges` edges and a host running one plugin whose command "mark" sets a new
/// value on every edge in one operation, whose command "read" reads every edge's value and
/// fails unless each one holds the last value set, and whose command "document" keeps a MiB of
/// document data.
class DataBench {
 public:
  explicit DataBench(std::uint64_t edges) {
    document_ = std::make_unique<document::Document>(bench_support::BuiltEdges(edges), fs::path());
    folder_ = fs::temp_directory_path() / ("plenora-plugin-data-bench-" + std::to_string(edges));
    fs::create_directories(folder_);
    const std::string manifest = R"({"id":"marker","name":"Marker","version":"1.0","apiVersion":1})";
    std::ofstream(folder_ / "plugin.json", std::ios::binary) << manifest;
    std::ofstream(folder_ / "index.js", std::ios::binary)
        << "export function activate(context) {\n"
           "  let round = 0;\n"
           "  context.registerCommand({ id: 'mark', title: 'Mark', run() {\n"
           "    const m = plenora.activeModel;\n"
           "    const edges = m.entities.ofType('Edge');\n"
           "    round += 1;\n"
           "    m.operation('Mark', () => { for (const edge of edges) context.entityData.set(edge, { round }); });\n"
           "  } });\n"
           "  context.registerCommand({ id: 'document', title: 'Document', run() {\n"
           "    context.documentData.set('d'.repeat(1048574));\n"
           "  } });\n"
           "  context.registerCommand({ id: 'read', title: 'Read', run() {\n"
           "    const edges = plenora.activeModel.entities.ofType('Edge');\n"
           "    for (const edge of edges) {\n"
           "      if (context.entityData.get(edge)?.round !== round) throw new Error('a value is missing');\n"
           "    }\n"
           "  } });\n}\n";
    const std::vector<scripting::PluginFolder> folders = {{folder_, manifest, std::nullopt}};
    host_.Load(*document_, folders, Options());
  }
  ~DataBench() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  /// The command's error message, or empty.
  std::string Run(const char* command) {
    const auto ran = host_.RunCommand(*document_, "marker", command, Options());
    return ran ? std::string() : ran.error().message;
  }

 private:
  static scripting::RunOptions Options() {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(600000);
    return options;
  }

  fs::path folder_;
  std::unique_ptr<document::Document> document_;
  std::unique_ptr<scripting::Runtime> runtime_ =
      std::make_unique<scripting::Runtime>(std::move(*scripting::Runtime::Create()));
  scripting::PluginHost host_{runtime_.get(), {}, {}, {}};
};

/// The first "mark" after the plugin loaded; the model and the load are not timed.
void BM_SetEntityDataFirstRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<DataBench>(static_cast<std::uint64_t>(state.range(0)));
    state.ResumeTiming();
    const std::string error = bench->Run("mark");
    state.PauseTiming();
    if (!error.empty()) state.SkipWithError(error.c_str());
    bench.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetEntityDataFirstRun)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Later "mark" runs on the same document, each replacing every value as one more undo step.
void BM_SetEntityData(benchmark::State& state) {
  DataBench bench(static_cast<std::uint64_t>(state.range(0)));
  if (const std::string error = bench.Run("mark"); !error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (const std::string error = bench.Run("mark"); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetEntityData)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// The first "mark" after the plugin stored a MiB of document data, which the limit of entity
/// data looks up at every new value and leaves out of its count; the model, the load and the
/// document data are not timed.
void BM_SetEntityDataBesideDocumentData(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<DataBench>(static_cast<std::uint64_t>(state.range(0)));
    if (const std::string error = bench->Run("document"); !error.empty()) state.SkipWithError(error.c_str());
    state.ResumeTiming();
    const std::string error = bench->Run("mark");
    state.PauseTiming();
    if (!error.empty()) state.SkipWithError(error.c_str());
    bench.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetEntityDataBesideDocumentData)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

/// "read" after one "mark": every value read back and checked.
void BM_GetEntityData(benchmark::State& state) {
  DataBench bench(static_cast<std::uint64_t>(state.range(0)));
  if (const std::string error = bench.Run("mark"); !error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (const std::string error = bench.Run("read"); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetEntityData)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
