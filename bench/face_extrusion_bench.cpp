// Push/pull of a 256-sided circle face by 0.5 in a context of 100 and 10,000 other faces:
// planning alone, as the Extrude tool's preview does on every mouse move (goal: the large
// context within 3x of the small), and planning with publication, as finishing the push/pull
// does (goal: within 150x, publication being linear in the context).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/Model.h"
#include "model/src/pushpull/FaceExtrusionPlan.h"
#include "model/src/pushpull/FaceExtrusionPublish.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"

namespace {

using model::EntityId;
using model::EntityKind;

constexpr int kCircleSides = 256;
constexpr double kDistance = 0.5;

// A grid of `others` unit squares and, beside it, the circle face; returns the circle.
EntityId BuildScene(model::Model& m, int others) {
  auto operation = m.BeginOperation("scene");
  EntityId circle;
  {
    model::detail::MutationWriter writer(*m.State());
    const int side = static_cast<int>(std::lround(std::sqrt(double(others))));
    benchsupport::WriteUnitGrid(writer, 0, side, others / side);
    std::vector<EntityId> vertices;
    for (int i = 0; i < kCircleSides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / kCircleSides;
      vertices.push_back(writer.CreateEntity(
          EntityKind::Vertex, model::detail::VertexData{{-2.0 + std::cos(a), -2.0 + std::sin(a), 0.0}}));
      writer.AddToContext(0, vertices.back());
    }
    model::detail::FaceLoopSpec loop;
    for (int i = 0; i < kCircleSides; ++i) {
      model::detail::EdgeData edge;
      edge.start = vertices[i];
      edge.end = vertices[(i + 1) % kCircleSides];
      loop.edges.push_back(writer.CreateEntity(EntityKind::Edge, edge));
      loop.reversed.push_back(false);
      writer.AddToContext(0, loop.edges.back());
    }
    circle = writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    writer.Commit();
  }
  (void)operation->Commit();
  return circle;
}

// The tool prepares once when the drag starts; that preparation also builds the context's
// face cache and edge-use index.
void BM_PlanCircleFace(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const model::Face circle(m.State(), BuildScene(m, static_cast<int>(state.range(0))));
  const auto identity = cgmath::Affine3<double>::Identity();
  const auto preparation = model::PrepareExtrusion(circle, identity);
  if (!preparation) {
    state.SkipWithError(preparation.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    auto plan = model::PlanExtrusion(circle, *preparation, kDistance);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanCircleFace)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each round publishes inside an operation that is then abandoned (untimed, with the next
// preparation), so every round meets the same model.
void BM_PlanAndPublishCircleFace(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const model::Face circle(m.State(), BuildScene(m, static_cast<int>(state.range(0))));
  const auto identity = cgmath::Affine3<double>::Identity();
  for (auto _ : state) {
    state.PauseTiming();
    auto preparation = model::PrepareExtrusion(circle, identity);
    auto operation = m.BeginOperation("extrude");
    if (!preparation || !operation) {
      state.SkipWithError("cannot prepare the circle face");
      return;
    }
    state.ResumeTiming();
    auto plan = model::PlanExtrusion(circle, *preparation, kDistance);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      return;
    }
    auto published = model::PublishExtrusion(circle, *operation, *plan);
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    if (!published) {
      state.SkipWithError(published.error().message.c_str());
      return;
    }
    operation->Abort();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlanAndPublishCircleFace)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
