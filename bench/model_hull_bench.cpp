// Convex hull reduction of point clouds, and one patched index lookup after a single change on
// contexts of growing size (the lookup should cost the same whatever the context holds).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/geometry/ConvexHull.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using Point = cgmath::Point3<double>;

std::vector<Point> Ball(std::size_t count) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> gaussian;
  std::vector<Point> points;
  points.reserve(count);
  while (points.size() < count) {
    const Point p{gaussian(rng), gaussian(rng), gaussian(rng)};
    if (cgmath::Length(p.AsVector()) <= 3.0) points.push_back(p);
  }
  return points;
}

void BM_BuildHullPoints(benchmark::State& state) {
  const std::vector<Point> points = Ball(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(model::detail::BuildHullPoints(points));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildHullPoints)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Rows of unit edges in the root context; each iteration moves one vertex and asks for the edges
// in a small box around it, which patches the grid instead of rebuilding it.
void BM_BoxLookupAfterOneMove(benchmark::State& state) {
  using model::detail::MutationWriter;
  model::Model m = model::Model::CreateEmpty();
  model::detail::ModelState& s = *m.State();
  const auto count = static_cast<std::uint64_t>(state.range(0));
  std::vector<model::EntityId> vertices;
  {
    auto operation = m.BeginOperation("build");
    MutationWriter w(s);
    for (std::uint64_t i = 0; i < count; ++i) {
      const model::EntityId v = w.CreateEntity(model::EntityKind::Vertex,
                                               model::detail::VertexData{{double(i % 1000), double(i / 1000), 0}});
      w.AddToContext(0, v);
      if (i % 1000 != 0) {  // rows of unit edges, so no edge spans many cells
        model::detail::EdgeData edge;
        edge.start = vertices.back();
        edge.end = v;
        w.AddToContext(0, w.CreateEntity(model::EntityKind::Edge, edge));
      }
      vertices.push_back(v);
    }
    w.Commit();
    (void)operation->Commit();
  }
  // Build both lazily kept parts before timing.
  (void)s.EdgesInBox(0, {{0, 0, 0}, {1, 1, 1}});
  (void)s.EdgesAtVertex(0, vertices.front());
  double z = 0.0;
  for (auto _ : state) {
    const model::EntityId v = vertices[vertices.size() / 2];
    std::get<model::detail::VertexData>(s.RecordAt(v).payload).position.z = (z += 1e-6);
    s.OnRecordChanged(v, model::EntityKind::Vertex);
    const auto& p = std::get<model::detail::VertexData>(s.RecordAt(v).payload).position;
    benchmark::DoNotOptimize(s.EdgesInBox(0, {{p.x - 0.5, p.y - 0.5, -1}, {p.x + 0.5, p.y + 0.5, 1}}));
  }
}
BENCHMARK(BM_BoxLookupAfterOneMove)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
