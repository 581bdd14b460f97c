// Drawing separate edges from a script (addEdges in one model.operation, run as a file
// through the runtime) against the same edges drawn by model::Entities::AddEdge from C++.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/Document.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"

namespace {

// Cells per grid row, used by Start and End and also written into the script text, so both ways of
// drawing produce the same segments.
constexpr int kRow = 400;

/// Edge i: a short segment on its own cell of a grid, touching no other edge.
cgmath::Point3<double> Start(int i, double z) { return {double(i % kRow), double(i / kRow), z}; }
// Edge 805 starts at (5, 2, z) and ends at (5.5, 2.25, z), which keeps it clear of the
// neighbouring cells.
cgmath::Point3<double> End(int i, double z) { return {double(i % kRow) + 0.5, double(i / kRow) + 0.25, z}; }

model::Model EmptyModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  return std::move(*builder.Finish());
}

/// A model holding `count` separate edges at height 0, drawn and committed as one step.
model::Model ModelWithEdges(int count) {
  model::Model model = EmptyModel();
  auto operation = model.BeginOperation("Existing");
  model::Entities root = model.RootContext();
  for (int i = 0; i < count; ++i) {
    (void)root.AddEdge(*operation, Start(i, 0), End(i, 0), std::nullopt, model::FaceFill{});
  }
  (void)operation->Commit();
  return model;
}

// The script repeats the arithmetic of Start and End at height 1, with one addEdges call per
// segment to match the one AddEdge call in C++. The file name depends on the count alone, so cases
// with the same count write the same file with the same text.
std::filesystem::path WriteScript(int count) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("plenora-bench-edges-" + std::to_string(count) + ".js");
  // The stream is a temporary that closes at the end of this statement, so the file is written out
  // before its path is returned.
  std::ofstream(path) << "const e = plenora.activeModel.entities;\n"
                      << "plenora.activeModel.operation('Edges', () => {\n"
                      << "  for (let i = 0; i < " << count << "; ++i) {\n"
                      << "    const x = i % " << kRow << ", y = Math.floor(i / " << kRow << ");\n"
                      << "    e.addEdges([[x, y, 1], [x + 0.5, y + 0.25, 1]]);\n"
                      << "  }\n"
                      << "});\n";
  return path;
}

// The first argument is the number of edges the script draws, the second the number already in the
// model.
void BM_ScriptAddEdges(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int existing = static_cast<int>(state.range(1));
  const std::filesystem::path script = WriteScript(count);
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    state.PauseTiming();
    // The script changes the document, so each iteration starts from a new one holding just the
    // existing edges; drawing those is not timed.
    auto document = std::make_unique<document::Document>(ModelWithEdges(existing), std::filesystem::path{});
    state.ResumeTiming();
    // Made anew for each run because the call below moves the options away.
    scripting::RunOptions options;
    options.memoryLimit = 1073741824;
    // The runtime is given a path, so whatever it does to load the script counts towards the time
    // along with the drawing.
    auto ran = runtime->RunFile(*document, script, std::move(options));
    if (!ran) state.SkipWithError(ran.error().message.c_str());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  // Divides by the edges drawn in the run and leaves out the existing ones, so cases with an empty
  // and a filled model compare directly.
  state.counters["per_edge"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Every iteration runs the file again, so it can go only after the loop.
  std::filesystem::remove(script);
}

void BM_NativeAddEdge(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int existing = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<model::Model>(ModelWithEdges(existing));
    state.ResumeTiming();
    {
      // The block destroys the operation before the model it belongs to is reset below, and the
      // commit is timed as it is in the script's operation.
      auto operation = model->BeginOperation("Edges");
      model::Entities root = model->RootContext();
      for (int i = 0; i < count; ++i) {
        // New edges lie at height 1 and the existing ones at height 0, so they share x and y with
        // the existing edges but do not touch them.
        auto added = root.AddEdge(*operation, Start(i, 1), End(i, 1), std::nullopt, model::FaceFill{});
        benchmark::DoNotOptimize(added);
      }
      (void)operation->Commit();
    }
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["per_edge"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 10,000 and 100,000 edges into an empty model; 10,000 edges into a model of 100,000.
BENCHMARK(BM_ScriptAddEdges)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// The argument pairs match those of BM_ScriptAddEdges, so each native figure has a script figure
// to set against it.
BENCHMARK(BM_NativeAddEdge)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
