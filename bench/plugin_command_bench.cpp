// A plugin command that moves one vertex in a model operation, run through the plugin host's
// RunCommand on a document of many separate edges: the first run after the plugin loaded, and
// later runs. The goal: a million entities cost at most twice what ten thousand cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/BuiltEdges.h"

namespace {

namespace fs = std::filesystem;

/// A document of about `entities` entities and a host running one plugin whose command "nudge"
/// moves the first vertex up by a millimetre in an operation of its own.
class PluginBench {
 public:
  explicit PluginBench(std::uint64_t entities) {
    std::uint64_t firstVertex = 0;
    document_ = std::make_unique<document::Document>(bench_support::BuiltEdges(entities / 3, &firstVertex), fs::path());
    folder_ = fs::temp_directory_path() / ("plenora-plugin-command-bench-" + std::to_string(entities));
    fs::create_directories(folder_);
    const std::string manifest = R"({"id":"nudger","name":"Nudger","version":"1.0","apiVersion":1})";
    std::ofstream(folder_ / "plugin.json", std::ios::binary) << manifest;
    std::ofstream(folder_ / "index.js", std::ios::binary)
        << "export function activate(context) {\n"
           "  context.registerCommand({ id: 'nudge', title: 'Nudge', run() {\n"
           "    const m = plenora.activeModel;\n"
           "    m.operation('Nudge', () => {\n"
           "      const v = m.findEntity("
        << firstVertex
        << ");\n"
           "      const p = v.position;\n"
           "      v.position = [p.x, p.y, p.z + 0.001];\n"
           "    });\n"
           "  } });\n}\n";
    const std::vector<scripting::PluginFolder> folders = {{folder_, manifest, std::nullopt}};
    host_.Load(*document_, folders, Options());
  }
  ~PluginBench() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  /// The error's message, or empty.
  std::string Nudge() {
    const auto ran = host_.RunCommand(*document_, "nudger", "nudge", Options());
    return ran ? std::string() : ran.error().message;
  }

 private:
  static scripting::RunOptions Options() {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(60000);
    return options;
  }

  fs::path folder_;
  std::unique_ptr<document::Document> document_;
  std::unique_ptr<scripting::Runtime> runtime_ =
      std::make_unique<scripting::Runtime>(std::move(*scripting::Runtime::Create()));
  scripting::PluginHost host_{runtime_.get(), {}, {}, {}};
};

/// The first command after the plugin loaded; the model and the load are not timed.
void BM_PluginCommandFirstRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<PluginBench>(static_cast<std::uint64_t>(state.range(0)));
    state.ResumeTiming();
    const std::string error = bench->Nudge();
    state.PauseTiming();
    if (!error.empty()) state.SkipWithError(error.c_str());
    bench.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PluginCommandFirstRun)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

/// Later commands on the same document, each one more undo step; the first run is the row above.
void BM_PluginCommand(benchmark::State& state) {
  PluginBench bench(static_cast<std::uint64_t>(state.range(0)));
  if (const std::string error = bench.Nudge(); !error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    const std::string error = bench.Nudge();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_PluginCommand)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// The same edit as the first command, typed into the console of a fresh document: what the
/// first edit costs without the plugin host.
void BM_ConsoleEditFirstRun(benchmark::State& state) {
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    state.PauseTiming();
    std::uint64_t firstVertex = 0;
    auto document = std::make_unique<document::Document>(
        bench_support::BuiltEdges(static_cast<std::uint64_t>(state.range(0)) / 3, &firstVertex), fs::path());
    const std::string text = "{ const m = plenora.activeModel; m.operation('Nudge', () => { const v = m.findEntity(" +
                             std::to_string(firstVertex) +
                             "); const p = v.position; v.position = [p.x, p.y, p.z + 0.001]; }); }";
    state.ResumeTiming();
    const auto ran = runtime->RunConsole(*document, text, {}, scripting::DocumentAccess::RunTask);
    state.PauseTiming();
    if (!ran) state.SkipWithError(ran.error().message.c_str());
    document.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConsoleEditFirstRun)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
