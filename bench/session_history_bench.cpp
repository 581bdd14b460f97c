// Undo and redo through the session's request gate of a one-line edit in models of about 10,000
// and 1,000,000 entities: each timed step undoes or redoes the line and synchronises the scene.
// Three shapes: grids in groups with the line in the root, the same with the line inside the
// first group, and one grid in the root with the line inside a small component placed beside
// it. The goal is a 1M figure within 2x of 10k.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "support/FaceGrid.h"
#include "support/GroupedGrids.h"
#include "support/SessionBench.h"

namespace {

/// Root and definition contents, counted as the grids are (edge uses from the faces).
std::int64_t AllEntities(const model::Model& model) {
  auto count = [](const model::Entities& context) {
    const auto faces = static_cast<std::int64_t>(context.Faces().size());
    return static_cast<std::int64_t>(context.Vertices().size() + context.Edges().size() + context.Loops().size()) +
           5 * faces;
  };
  std::int64_t total = count(model.RootContext());
  for (const model::ComponentDefinition& definition : model.Definitions()) total += count(definition.Entities());
  return total;
}

enum class Shape { GroupsLineInRoot, GroupsLineInGroup, GridLineInComponent };

void UndoRedoOneLine(benchmark::State& state, Shape shape) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "model.plen";
  // A grid face with its edges, loops and vertices is about nine entities.
  const model::Model built = shape == Shape::GridLineInComponent ? benchsupport::GridWithSmallDefinition(state.range(0))
                                                                 : benchsupport::GroupedGrids(state.range(0) / 9);
  auto bytes = document::WriteProject(built, std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");

  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  model::Model& model = session.GetModel();
  model::Entities edited =
      shape == Shape::GroupsLineInRoot ? model.RootContext() : model.Definitions().front().Entities();
  {
    auto op = model.BeginOperation("Line");
    if (!op || !edited.AddEdge(*op, {0.5, -5.0, 0.0}, {0.5, -1.0, 0.0}, std::nullopt, model::FaceFill{}) ||
        !op->Commit() || !session.Host().Synchronize()) {
      throw std::runtime_error("the edit failed");
    }
  }
  for (auto _ : state) {
    if (!session.Execute(application::UndoAction{})) state.SkipWithError("the undo failed");
    if (!session.Execute(application::RedoAction{})) state.SkipWithError("the redo failed");
  }
  state.counters["entities"] = static_cast<double>(AllEntities(model));
  state.SetItemsProcessed(2 * state.iterations());
}

void BM_UndoRedoLineInRootOfGroupedGrids(benchmark::State& state) { UndoRedoOneLine(state, Shape::GroupsLineInRoot); }
BENCHMARK(BM_UndoRedoLineInRootOfGroupedGrids)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoLineInOneOfGroupedGrids(benchmark::State& state) { UndoRedoOneLine(state, Shape::GroupsLineInGroup); }
BENCHMARK(BM_UndoRedoLineInOneOfGroupedGrids)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoLineInComponentBesideGrid(benchmark::State& state) {
  UndoRedoOneLine(state, Shape::GridLineInComponent);
}
BENCHMARK(BM_UndoRedoLineInComponentBesideGrid)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
