// Section cuts with fills of a model holding many placements of one sectioned box component:
// the time per placement at 100 and 10,000 placements (the goal: the large within 2x of the
// small per placement).
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/SectionCuts.h"

namespace {

using Point = cgmath::Point3<double>;

/// A unit box over shared vertices and edges, with an active plane through its middle,
/// placed `placements` times on a square grid.
model::Model SectionedBoxes(int placements) {
  model::ModelBuilder b(model::LengthUnit::Metres, 1, 0, 0, {});
  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  const model::Entities inside = box.Entities();
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) v.push_back(b.AddVertex(inside, {double(i & 1), double((i >> 1) & 1), double(i >> 2)}));
  // Corners of each side, counter-clockwise seen from outside.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<std::vector<model::Edge>> edges(8, std::vector<model::Edge>(8));
  for (const auto& side : sides) {
    std::vector<model::EdgeUse> uses;
    for (int k = 0; k < 4; ++k) {
      const int a = side[k], c = side[(k + 1) % 4];
      if (!edges[a][c].IsValid() && !edges[c][a].IsValid()) {
        edges[a][c] = b.AddEdge(inside, v[a], v[c], std::nullopt, {});
      }
      const bool reversed = !edges[a][c].IsValid();
      uses.push_back(b.AddEdgeUse(inside, reversed ? edges[c][a] : edges[a][c], model::ReversedIf(reversed)));
    }
    const model::Loop loop = b.AddLoop(inside, uses);
    b.AddFace(inside, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  b.AddSectionPlane(inside, {{0.5, 0.5, 0.5}, {0.0, 0.6, 0.8}}, "Section", "S", model::SectionActivity::Active,
                    model::Visibility::Visible);
  const int columns = static_cast<int>(std::ceil(std::sqrt(double(placements))));
  for (int i = 0; i < placements; ++i) {
    const auto at = cgmath::Affine3<double>::Translation({2.0 * (i % columns), 2.0 * (i / columns), 0.0});
    b.AddComponentInstance(b.RootContext(), "", box, at, std::nullopt, model::Visibility::Visible);
  }
  auto model = b.Finish();
  if (!model) throw std::runtime_error(model.error().message);
  return std::move(*model);
}

void BM_SectionCutsWithFills(benchmark::State& state) {
  const int placements = static_cast<int>(state.range(0));
  const model::Model model = SectionedBoxes(placements);
  for (auto _ : state) {
    auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Included);
    if (!cuts || cuts->size() != static_cast<std::size_t>(placements)) {
      state.SkipWithError("every placement should give one cut");
      break;
    }
    benchmark::DoNotOptimize(cuts);
  }
  state.SetItemsProcessed(state.iterations() * placements);  // items per second: placements
}
BENCHMARK(BM_SectionCutsWithFills)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
