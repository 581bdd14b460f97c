// Multi-face push/pull, planned and published inside an operation that is aborted untimed:
// - one joined surface, a 10 × 10 and a 100 × 100 grid of unit squares pulled up together;
//   the goal is a per-face cost of the large grid within 4x of the small one's;
// - 1,000 and 10,000 separate unit squares (each its own surface) pulled up 1 m at once; the
//   goal is the large selection within 12x of the small one's time;
// - ten of those squares in a model of 1,000 and of 100,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

#include "model/Model.h"
#include "model/MultiFaceExtrusion.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"

namespace {

std::vector<model::Face> AddGrid(model::Model& m, int side) {
  auto operation = m.BeginOperation("grid");
  std::vector<model::Face> faces;
  {
    model::detail::MutationWriter writer(*m.State());
    for (model::EntityId id : benchsupport::WriteUnitGrid(writer, 0, side, side)) faces.emplace_back(m.State(), id);
    writer.Commit();
  }
  (void)operation->Commit();
  return faces;
}

void BM_PlanAndPublishSurface(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::Face> faces = AddGrid(m, side);
  const model::Entities root = m.RootContext();
  for (auto _ : state) {
    auto operation = m.BeginOperation("push/pull");
    auto plan = model::PlanExtrudeFaces(root, faces, 0.5, model::SeparateFaces::kOff,
                                        cgmath::Affine3<double>::Identity(), std::nullopt);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    auto published = model::PublishExtrudeFaces(root, *operation, *plan);
    if (!published) state.SkipWithError(published.error().message.c_str());
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(faces.size()));
  state.counters["faces"] = static_cast<double>(faces.size());
}

BENCHMARK(BM_PlanAndPublishSurface)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// `count` unit squares two apart in rows of 100 (fewer when there are fewer), each with its own
// vertices and edges.
std::vector<model::Face> AddSeparateSquares(model::Model& m, int count) {
  using namespace model::detail;
  using model::EntityId;
  using model::EntityKind;
  auto operation = m.BeginOperation("squares");
  std::vector<model::Face> faces;
  {
    MutationWriter writer(*m.State());
    const int columns = std::min(count, 100);
    for (int i = 0; i < count; ++i) {
      const double x0 = 2.0 * (i % columns);
      const double y0 = 2.0 * (i / columns);
      EntityId corners[4];
      const double xs[4] = {x0, x0 + 1, x0 + 1, x0};
      const double ys[4] = {y0, y0, y0 + 1, y0 + 1};
      for (int k = 0; k < 4; ++k) {
        corners[k] = writer.CreateEntity(EntityKind::Vertex, VertexData{cgmath::Point3<double>{xs[k], ys[k], 0}});
        writer.AddToContext(0, corners[k]);
      }
      FaceLoopSpec loop;
      for (int k = 0; k < 4; ++k) {
        EdgeData edge;
        edge.start = corners[k];
        edge.end = corners[(k + 1) % 4];
        const EntityId id = writer.CreateEntity(EntityKind::Edge, edge);
        writer.AddToContext(0, id);
        loop.edges.push_back(id);
        loop.reversed.push_back(false);
      }
      faces.emplace_back(m.State(),
                         writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt));
    }
    writer.Commit();
  }
  (void)operation->Commit();
  return faces;
}

void BM_PullSeparateSquares(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::Face> faces = AddSeparateSquares(m, count);
  const model::Entities root = m.RootContext();
  for (auto _ : state) {
    auto operation = m.BeginOperation("push/pull");
    auto plan = model::PlanExtrudeFaces(root, faces, 1.0, model::SeparateFaces::kOff,
                                        cgmath::Affine3<double>::Identity(), std::nullopt);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    auto published = model::PublishExtrudeFaces(root, *operation, *plan);
    if (!published) {
      state.SkipWithError(published.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(faces.size()));
}

// Both sizes run the same number of rounds, so the first round's fresh memory weighs alike in
// each; left to itself the library would run the large size about once and the small one ten
// times.
BENCHMARK(BM_PullSeparateSquares)->Arg(1000)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);

// Ten of the squares pulled up 1 m in a model of 1,000 and of 100,000 of them: the goal is the
// large model within 2x of the small one's time, the pull's cost following the selection.
void BM_PullTenSquaresOfMany(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::Face> all = AddSeparateSquares(m, count);
  const std::vector<model::Face> faces(all.begin(), all.begin() + 10);
  const model::Entities root = m.RootContext();
  const model::detail::ModelState& modelState = *m.State();
  const std::uint64_t indexRebuilds = modelState.index_rebuild_count;
  const std::uint64_t cacheRebuilds = modelState.face_cache_rebuild_count;
  const auto wholeBuildsOf = [&] {
    return modelState.face_caches.empty() || !modelState.face_caches[0] ? std::uint64_t{0}
                                                                        : modelState.face_caches[0]->wholeBuilds;
  };
  const std::uint64_t cacheWholeBuilds = wholeBuildsOf();
  for (auto _ : state) {
    auto operation = m.BeginOperation("push/pull");
    auto plan = model::PlanExtrudeFaces(root, faces, 1.0, model::SeparateFaces::kOff,
                                        cgmath::Affine3<double>::Identity(), std::nullopt);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      break;
    }
    auto published = model::PublishExtrudeFaces(root, *operation, *plan);
    if (!published) {
      state.SkipWithError(published.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  // Whole rebuilds of the context's lookup parts, refreshes of its face cache (whole or
  // following the changes) and whole builds of the face cache, per pull.
  const auto perPull = [&](std::uint64_t rebuilds) {
    return static_cast<double>(rebuilds) /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  };
  state.counters["index_rebuilds"] = perPull(modelState.index_rebuild_count - indexRebuilds);
  state.counters["face_cache_rebuilds"] = perPull(modelState.face_cache_rebuild_count - cacheRebuilds);
  state.counters["face_cache_whole_builds"] = perPull(wholeBuildsOf() - cacheWholeBuilds);
  state.counters["model_faces"] = static_cast<double>(count);
}

BENCHMARK(BM_PullTenSquaresOfMany)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
