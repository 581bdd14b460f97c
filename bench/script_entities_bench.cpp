// Console scripts over large models: listing the root's elements, and setting the positions
// of vertices inside a group among many definitions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"
#include "support/ScriptHost.h"

namespace {

using bench_support::RunConsole;
using bench_support::ScriptHost;

/// `count` separate edges in `context`, added in one batch.
void AddSeparateEdges(model::ModelBuilder& builder, const model::Entities& context, std::uint64_t count) {
  // Segment i runs from (i % 1000, i / 1000) to a point 0.5 right and 0.25 up, and its two ends
  // are stored side by side. Segment 2345 goes from (345, 2, 0) to (345.5, 2.25, 0), inside its
  // own unit cell, so no two segments share a point.
  std::vector<cgmath::Point3<double>> positions;
  positions.reserve(2 * count);
  for (std::uint64_t i = 0; i < count; ++i) {
    positions.push_back({double(i % 1000), double(i / 1000), 0});
    positions.push_back({double(i % 1000) + 0.5, double(i / 1000) + 0.25, 0});
  }
  // Just the first id comes back; the loop below derives the others, so it relies on the batch
  // having consecutive ids in the order of `positions`.
  const model::EntityId first = builder.AddVertices(context, positions);
  std::vector<model::EdgeInput> edges;
  edges.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Start and end sit at offsets 2i and 2i + 1 from the first id: edge 3 joins first + 6 and
    // first + 7.
    edges.push_back({model::EntityId(first.GetValue() + 2 * i), model::EntityId(first.GetValue() + 2 * i + 1),
                     std::nullopt, model::EdgeFlags{}});
  }
  (void)builder.AddEdges(context, edges);
}

model::ModelBuilder NewBuilder() {
  return model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
}

// The model is built once, outside the timed loop, because the script just reads it and leaves it
// the same for the next iteration.
void BM_ListRootElements(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  model::ModelBuilder builder = NewBuilder();
  AddSeparateEdges(builder, builder.RootContext(), count);
  ScriptHost host(std::move(*builder.Finish()));
  auto runtime = scripting::Runtime::Create();
  // The braces make `all` local to the block, so running the same text again in the same runtime
  // does not redeclare a global constant.
  const std::string text = "{ const all = plenora.activeModel.entities.toArray(); void all; }";
  for (auto _ : state) {
    const std::string error = RunConsole(*runtime, host, text);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  // The library multiplies the count by the iterations, divides by the time and inverts, which
  // gives seconds per element.
  state.counters["per_element"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The script moves vertices, so each iteration gets a newly built model; building and destroying
// it happen with the timer paused.
void BM_SetVertexPositionsInAGroup(benchmark::State& state) {
  const auto definitions = static_cast<int>(state.range(0));
  // The vertex list is fetched once, before the operation. The loop then needs 1000 entries in it,
  // and the group's 1000 separate edges supply 2000.
  const std::string text =
      "{ const m = plenora.activeModel; const vs = m.activeEntities.vertices;"
      " m.operation('Move', () => { for (let i = 0; i < 1000; ++i) {"
      " const v = vs[i]; const p = v.position; v.position = [p.x, p.y, p.z + 0.001]; } }); }";
  auto runtime = scripting::Runtime::Create();
  for (auto _ : state) {
    state.PauseTiming();
    model::ModelBuilder builder = NewBuilder();
    // The other definitions come first, so a search in definition order meets them all.
    for (int i = 0; i < definitions; ++i) {
      AddSeparateEdges(builder, builder.AddDefinition("D" + std::to_string(i), {}).Entities(), 1);
    }
    const model::ComponentDefinition definition = builder.AddDefinition("", {});
    AddSeparateEdges(builder, definition.Entities(), 1000);
    builder.AddGroup(builder.RootContext(), "", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                     model::Visibility::Visible);
    auto host = std::make_unique<ScriptHost>(std::move(*builder.Finish()));
    // The root holds the group and no vertices of its own, so the script's `activeEntities` has to
    // be the group's contents for `vs[i]` to exist.
    host->EnterFirstGroup();
    state.ResumeTiming();
    const std::string error = RunConsole(*runtime, *host, text);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.PauseTiming();
    host.reset();
    // The timer has to be running again when the loop ends, since the library stops it there
    // itself.
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ListRootElements)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
// The argument is the number of other definitions; the script moves 1000 vertices in both cases,
// so the two times compare directly.
BENCHMARK(BM_SetVertexPositionsInAGroup)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
