// Filleting every edge of the cubes of one context, planned and applied in one operation that
// is aborted untimed:
// - 6 strips, 12 edges of one cube against 1,200 edges of 100 cubes in a row; the goal is a
//   per-edge cost (the items rate) within 2x between the two sizes;
// - 0.1 m in 3 strips, one cube against 1,667 cubes (20,004 edges) in rows of 41; the goal is
//   a per-edge cost within 1.5x between the two.
// The commit of that fillet is timed alone, checked as every commit is and, for the reference,
// with its faces left as written: the check's cost is the difference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "model/Bevel.h"
#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;

// The unit cube at `origin`, faces outward, written with its own vertices and edges.
void WriteCube(model::detail::MutationWriter& writer, const Point& origin) {
  using namespace model::detail;
  const auto corner = [&](int x, int y, int z) { return Point{origin.x + x, origin.y + y, origin.z + z}; };
  std::map<std::pair<int, int>, EntityId> edges;
  std::vector<EntityId> vertices;
  for (int i = 0; i < 8; ++i) {
    const EntityId v = writer.CreateEntity(EntityKind::Vertex, VertexData{corner(i & 1, (i >> 1) & 1, i >> 2)});
    writer.AddToContext(0, v);
    vertices.push_back(v);
  }
  const auto index = [](int x, int y, int z) { return x + 2 * y + 4 * z; };
  const int loops[6][4] = {{index(0, 0, 0), index(0, 1, 0), index(1, 1, 0), index(1, 0, 0)},
                           {index(0, 0, 1), index(1, 0, 1), index(1, 1, 1), index(0, 1, 1)},
                           {index(0, 0, 0), index(1, 0, 0), index(1, 0, 1), index(0, 0, 1)},
                           {index(0, 1, 0), index(0, 1, 1), index(1, 1, 1), index(1, 1, 0)},
                           {index(0, 0, 0), index(0, 0, 1), index(0, 1, 1), index(0, 1, 0)},
                           {index(1, 0, 0), index(1, 1, 0), index(1, 1, 1), index(1, 0, 1)}};
  for (const auto& loop : loops) {
    FaceLoopSpec spec;
    for (int k = 0; k < 4; ++k) {
      const int a = loop[k];
      const int b = loop[(k + 1) % 4];
      const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
      auto found = edges.find(key);
      if (found == edges.end()) {
        EdgeData edge;
        edge.start = vertices[key.first];
        edge.end = vertices[key.second];
        const EntityId id = writer.CreateEntity(EntityKind::Edge, edge);
        writer.AddToContext(0, id);
        found = edges.emplace(key, id).first;
      }
      spec.edges.push_back(found->second);
      spec.reversed.push_back(a != key.first);
    }
    writer.CreateFace(0, {spec}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
  }
}

model::Model CubeRows(int cubes, int columns) {
  model::Model m = model::Model::CreateEmpty();
  auto operation = m.BeginOperation("cubes");
  {
    model::detail::MutationWriter writer(*m.State());
    for (int i = 0; i < cubes; ++i) WriteCube(writer, Point{2.0 * (i % columns), 2.0 * (i / columns), 0});
    writer.Commit();
  }
  (void)operation->Commit();
  return m;
}

void FilletEveryEdge(benchmark::State& state, int columns, int segments) {
  const int cubes = static_cast<int>(state.range(0));
  model::Model m = CubeRows(cubes, std::min(cubes, columns));
  const model::Entities root = m.RootContext();
  const std::vector<model::Edge> edges = root.Edges();
  model::BevelOptions options;
  options.profile = model::BevelProfile::Fillet;
  options.distance = 0.1;
  options.segments = segments;
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  for (auto _ : state) {
    auto operation = m.BeginOperation("Fillet");
    auto plan = model::PrepareBevel(root, edges, options, identity, {});
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    auto applied = model::ApplyBevel(root, *operation, *plan);
    if (!applied) {
      state.SkipWithError(applied.error().message.c_str());
      break;
    }
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edges.size()));
}

void BM_FilletEveryCubeEdge(benchmark::State& state) { FilletEveryEdge(state, static_cast<int>(state.range(0)), 6); }
void BM_FilletEveryCubeEdgeThreeStrips(benchmark::State& state) { FilletEveryEdge(state, 41, 3); }

BENCHMARK(BM_FilletEveryCubeEdge)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// Arguments: cubes, and 1 to check the faces at commit (0 leaves them as written).
void BM_FilletCommit(benchmark::State& state) {
  const int cubes = static_cast<int>(state.range(0));
  model::Model m = CubeRows(cubes, std::min(cubes, 41));
  const model::Entities root = m.RootContext();
  const std::vector<model::Edge> edges = root.Edges();
  model::BevelOptions options;
  options.profile = model::BevelProfile::Fillet;
  options.distance = 0.1;
  options.segments = 3;
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  for (auto _ : state) {
    state.PauseTiming();
    auto operation = m.BeginOperation("Fillet");
    auto plan = model::PrepareBevel(root, edges, options, identity, {});
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    if (auto applied = model::ApplyBevel(root, *operation, *plan); !applied) {
      state.SkipWithError(applied.error().message.c_str());
      break;
    }
    if (state.range(1) == 0) model::detail::LeaveFacesAsWritten(*m.State());
    state.ResumeTiming();
    const bool committed = operation->Commit().has_value();
    state.PauseTiming();
    if (!committed || !m.Undo()) {
      state.SkipWithError("the commit or its undo failed");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edges.size()));
}
BENCHMARK(BM_FilletCommit)->ArgsProduct({{1, 1667}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilletEveryCubeEdgeThreeStrips)->Arg(1)->Arg(1667)->Unit(benchmark::kMillisecond);

}  // namespace
