// Editing every face of a large grid in one operation: transforming, copying and grouping.
// The goal: ten times the faces costs at most twelve times as much.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"
#include "support/WrittenGrid.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

/// A grid of exactly n unit squares in z = 0 sharing their edges (as square as n allows),
/// written in one operation; returns the faces as drawing elements.
std::vector<model::DrawingElement> AddGrid(model::Model& m, int n) {
  using namespace model::detail;
  int rows = static_cast<int>(std::sqrt(double(n)));
  while (n % rows != 0) --rows;
  const int k = n / rows;  // squares per row
  std::vector<model::DrawingElement> faces;
  auto operation = m.BeginOperation("grid");
  {
    MutationWriter writer(*m.State());
    for (const EntityId face : benchsupport::WriteUnitGrid(writer, 0, k, rows)) {
      faces.emplace_back(m.State(), face, EntityKind::Face);
    }
    writer.Commit();
  }
  (void)operation->Commit();
  return faces;
}

/// A model being edited has its lookup indexes built already; build them outside the timing.
void WarmIndexes(model::Model& m) {
  model::detail::ModelState& state = *m.State();
  (void)state.EdgesAtVertex(0, state.contexts[0].vertices.front());
  (void)state.EdgeUsesOfEdge(0, state.contexts[0].edges.front());
  (void)state.VerticesInBox(0, cgmath::BBox3<double>::FromPoint(Point{0, 0, 0}));
  m.UpdateDerived();
}

/// Evicts the model from the processor caches, as the time between a user's edits does:
/// writes a buffer larger than the last-level cache.
void EvictCaches() {
  static std::vector<char> buffer(64u << 20);
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<char>(buffer[i] + 1);
  benchmark::DoNotOptimize(buffer.data());
}

enum class Edit { Transform, Copy, Group };

void RunEdit(benchmark::State& state, Edit edit) {
  const int n = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every edit starts from the allocator of a fresh session: the allocator keeps part of
    // the memory a teardown frees, and how much depends on the model's size, so that without
    // this the small model's edit would reuse its predecessor's pages and the large one's not.
    malloc_trim(0);
    {
      model::Model m = model::Model::CreateEmpty();
      const std::vector<model::DrawingElement> faces = AddGrid(m, n);
      WarmIndexes(m);
      model::Entities root = m.RootContext();
      auto operation = m.BeginOperation("edit");
      if (cold) EvictCaches();
      state.ResumeTiming();
      bool done = false;
      switch (edit) {
        case Edit::Transform:
          done = root.TransformEntities(*operation, faces, Transform::Translation({0.5, 0.25, 2})).has_value();
          break;
        case Edit::Copy:
          done = root.CopyEntities(*operation, faces, Transform::Translation({0, 0, 10})).has_value();
          break;
        case Edit::Group: done = root.MakeGroup(*operation, faces).has_value(); break;
      }
      done = done && operation->Commit().has_value();
      state.PauseTiming();
      if (!done) state.SkipWithError("the edit failed");
    }  // the model is torn down with the clock stopped: closing it is no part of the edit
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TransformFaces(benchmark::State& state) { RunEdit(state, Edit::Transform); }
void BM_CopyFaces(benchmark::State& state) { RunEdit(state, Edit::Copy); }
void BM_GroupFaces(benchmark::State& state) { RunEdit(state, Edit::Group); }

/// The check that closes a group edit: both contexts it changed, validated after grouping
/// every face of the grid.
void BM_ValidateGroupedFaces(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  model::Model m = model::Model::CreateEmpty();
  const std::vector<model::DrawingElement> faces = AddGrid(m, n);
  WarmIndexes(m);
  {
    auto operation = m.BeginOperation("group");
    if (!m.RootContext().MakeGroup(*operation, faces) || !operation->Commit()) {
      state.SkipWithError("grouping failed");
      return;
    }
  }
  const model::detail::ModelState& model = *m.State();
  const std::uint64_t contexts[] = {0, model.ContextCount() - 1};
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EvictCaches();
      state.ResumeTiming();
    }
    const std::optional<model::ModelError> problem =
        model::detail::ValidateEntities(model, contexts, model::detail::HoleCheck::Complete);
    if (problem) state.SkipWithError(problem->message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Second argument 1: the caches are cold when the edit starts; 0: the model is still warm
// from being built.
BENCHMARK(BM_TransformFaces)->ArgsProduct({{1'000, 10'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFaces)->ArgsProduct({{1'000, 10'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupFaces)->ArgsProduct({{1'000, 10'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateGroupedFaces)->ArgsProduct({{1'000, 10'000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
