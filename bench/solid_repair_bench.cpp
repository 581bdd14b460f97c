// The solid repair tool analysing a selected group of 1,000 and 10,000 separate boxes, as the
// tool does when it is activated on it: the cost per box should stay flat (within 2x), since
// each part's parity ray tests only the parts whose bounds it meets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "plugincontract/PluginToolEvents.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginTools.h"
#include "scripting/Runtime.h"

namespace {

using Point = cgmath::Point3<double>;
using BenchDocument = document_testing::OpenDocumentHost;

/// A root holding one group of `count` closed unit boxes in rows of 100, a metre apart.
model::Model Boxes(int count) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  const model::Entities inside = definition.Entities();
  // Corner numbers are bit patterns: bit 0 is x, bit 1 is y and bit 2 is z. Each list runs
  // counter-clockwise seen from outside, so two neighbouring faces walk their common edge in
  // opposite directions.
  static constexpr int kPolygons[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                          {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int box = 0; box < count; ++box) {
    // Integer division fills rows, then layers: box 9,999 starts at (198, 198, 0), and a second
    // layer would begin at box 10,000. The step of 2 leaves a gap of 1 between unit boxes.
    const double x = 2.0 * (box % 100);
    const double y = 2.0 * ((box / 100) % 100);
    const double z = 2.0 * (box / 10000);
    std::vector<model::Vertex> corners;
    for (int i = 0; i < 8; ++i) {
      // Corner 5 is binary 101 and lands at (x + 1, y, z + 1).
      corners.push_back(builder.AddVertex(inside, {x + (i & 1), y + ((i >> 1) & 1), z + ((i >> 2) & 1)}));
    }
    // Kept per box: the 24 sides of its six faces share 12 edges, and no edge joins two boxes.
    std::map<std::pair<int, int>, model::Edge> edges;
    for (const auto& polygon : kPolygons) {
      std::vector<model::EdgeUse> uses;
      for (int i = 0; i < 4; ++i) {
        const int a = polygon[i];
        const int b = polygon[(i + 1) % 4];
        // The lower corner comes first, so both faces find the same edge. The result refers to a
        // and b, which must therefore be named variables that outlive it.
        const auto key = std::minmax(a, b);
        auto found = edges.find(key);
        if (found == edges.end()) {
          found = edges.emplace(key, builder.AddEdge(inside, corners[key.first], corners[key.second], std::nullopt,
                                                     {})).first;
        }
        // Edges are stored from the lower to the higher corner. The first polygon walks 0-2 and
        // 2-3 forward, then 3-1 and 1-0 reversed.
        uses.push_back(builder.AddEdgeUse(inside, found->second,
                                          a == key.first ? model::UseDirection::Forward : model::UseDirection::Reversed));
      }
      const std::vector<model::Loop> loops{builder.AddLoop(inside, uses)};
      builder.AddFace(inside, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
    }
  }
  builder.AddGroup(builder.RootContext(), "", definition, cgmath::Affine3<double>{}, std::nullopt,
                   model::Visibility::Visible);
  return std::move(*builder.Finish());
}

void BM_SolidRepairAnalysis(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  scripting::Runtime runtime = std::move(*scripting::Runtime::Create());
  BenchDocument document(Boxes(count));
  // The host is given the runtime's address, so the runtime is declared first and destroyed after
  // it.
  scripting::PluginHost host(&runtime, {}, {}, {});
  scripting::RunOptions options;
  // Ten minutes, applied both to loading the plugins and to each tool run.
  options.timeLimit = std::chrono::milliseconds(600000);
  host.Load(document, scripting::BuiltInPluginFolders(), options);
  if (!document.Selection().SelectOnly(document.Model().RootContext().Groups().at(0))) {
    state.SkipWithError("the group could not be selected");
    return;
  }
  plugincontract::PluginToolEvent activate;
  activate.kind = plugincontract::PluginToolEventKind::Activate;
  // The same activation is sent every round.
  const std::vector<scripting::ToolInput> inputs{{"solid-repair", "inspect", {activate}}};
  for (auto _ : state) {
    host.BeginFrame();
    const std::vector<scripting::ToolOutput> outputs = host.RunTools(document, inputs, options);
    if (outputs.empty()) state.SkipWithError("the tool gave no state");
    benchmark::DoNotOptimize(outputs);
  }
  // Counts boxes, so the items per second of the two sizes compare directly.
  state.SetItemsProcessed(state.iterations() * count);
}
// Exactly two rounds, instead of a number chosen by the library.
BENCHMARK(BM_SolidRepairAnalysis)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
