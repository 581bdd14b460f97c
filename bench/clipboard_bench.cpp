// Copying and pasting a group whose definition holds a grid: capture plus paste per entity at
// two sizes (the goal: the large within 2x of the small per entity), and the bulk fill of a
// definition against the one-by-one paste at the large size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/Entities.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

/// A group in the root context over a grid of unit squares of about `entities` entities
/// (a square adds a face, a loop, four edge uses, about two edges and a vertex).
model::DrawingElement AddGridGroup(model::Model& m, int entities) {
  using namespace model::detail;
  const int k = std::max(1, static_cast<int>(std::sqrt(entities / 9.0)));
  auto operation = m.BeginOperation("grid");
  EntityId group;
  {
    MutationWriter writer(*m.State());
    const std::uint64_t context = writer.CreateContext();
    DefinitionData definition;
    definition.context = context;
    const EntityId id = writer.CreateEntity(EntityKind::ComponentDefinition, definition);
    writer.SetMember(0, ContextList::Definitions, id, true);
    (void)benchsupport::WriteUnitGrid(writer, context, k, k);
    ContainerData container;
    container.definition = id;
    group = writer.CreateEntity(EntityKind::Group, container);
    writer.SetMember(0, ContextList::Groups, group, true);
    writer.SetMember(0, ContextList::Elements, group, true);
    writer.Commit();
  }
  (void)operation->Commit();
  return model::DrawingElement(m.State(), group, EntityKind::Group);
}

/// One capture and one paste per iteration; the paste is abandoned untimed.
void Run(benchmark::State& state, model::detail::BulkPaste bulk, bool withCapture) {
  model::Model m = model::Model::CreateEmpty();
  const model::DrawingElement group = AddGridGroup(m, static_cast<int>(state.range(0)));
  const std::vector<model::DrawingElement> selection{group};
  auto snapshot = model::EntitySnapshot::Capture(m.RootContext(), selection);
  const std::uint64_t entities = snapshot->GetData().ids.size();
  const model::detail::PasteSettings settings{model::detail::DefaultSnapshotThreads(), bulk};
  for (auto _ : state) {
    if (withCapture) {
      snapshot = model::EntitySnapshot::Capture(m.RootContext(), selection);
      if (!snapshot) state.SkipWithError("capture failed");
    }
    auto operation = m.BeginOperation("paste");
    auto pasted = model::detail::PasteSnapshot(m.RootContext(), *operation, *snapshot,
                                               Transform::Translation({0, 0, 1}), settings);
    if (!pasted) state.SkipWithError(pasted.error().message.c_str());
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entities));
  state.counters["entities"] = static_cast<double>(entities);
}

void BM_CaptureAndPaste(benchmark::State& state) { Run(state, model::detail::BulkPaste::Allowed, true); }
void BM_PasteBulk(benchmark::State& state) { Run(state, model::detail::BulkPaste::Allowed, false); }
void BM_PasteOneByOne(benchmark::State& state) { Run(state, model::detail::BulkPaste::Off, false); }

BENCHMARK(BM_CaptureAndPaste)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteBulk)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteOneByOne)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
