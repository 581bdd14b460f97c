// One long chain from a console script: addEdges of one zigzag polyline and addFace of one
// regular polygon's outline, of 10,000 and 100,000 points each (goal: the large within 2x per
// point).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "model/ModelBuilder.h"
#include "support/ScriptHost.h"

namespace {

using bench_support::RunConsole;
using bench_support::ScriptHost;

model::Model EmptyModel() {
  return std::move(*model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{}).Finish());
}

/// A zigzag of `points` points 0.1 m apart along x, every other one 0.1 m up.
std::string EdgesText(long points) {
  return fmt::format(
      "{{ const m = plenora.activeModel; const p = [];"
      " for (let i = 0; i < {}; ++i) p.push([i * 0.1, (i % 2) * 0.1, 0]);"
      " m.operation('Chain', () => m.entities.addEdges(p)).length; }}",
      points);
}

/// A regular polygon of `points` corners with sides of about 0.1 m.
std::string FaceText(long points) {
  return fmt::format(
      "{{ const m = plenora.activeModel; const n = {}; const r = n * 0.1 / (2 * Math.PI); const p = [];"
      " for (let i = 0; i < n; ++i) p.push([r * Math.cos(2 * Math.PI * i / n), r * Math.sin(2 * Math.PI * i / n), 0]);"
      " m.operation('Outline', () => m.entities.addFace(p)); m.entities.ofType('Face').length; }}",
      points);
}

void RunChain(benchmark::State& state, const std::string& text, double expected) {
  ScriptHost host(EmptyModel());
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    const std::string error = RunConsole(*runtime, host, text);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    if (std::strtod(runtime->ConsoleText().c_str(), nullptr) != expected) {
      state.SkipWithError(("unexpected result " + runtime->ConsoleText()).c_str());
    }
    if (const std::string undone = RunConsole(*runtime, host, "plenora.activeModel.undo()"); !undone.empty()) {
      state.SkipWithError(undone.c_str());
    }
    state.ResumeTiming();
  }
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptEdgesOfOnePolyline(benchmark::State& state) {
  const long points = static_cast<long>(state.range(0));
  RunChain(state, EdgesText(points), static_cast<double>(points - 1));
}

void BM_ScriptFaceOfOneOutline(benchmark::State& state) { RunChain(state, FaceText(state.range(0)), 1); }

BENCHMARK(BM_ScriptEdgesOfOnePolyline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptFaceOfOneOutline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
