// Opening a file whose one face has many triangular holes, each filled by a face of its own,
// at 1,000, 3,000 and 10,000 holes. Along the outline, every hole is a fault: the reader gives
// each back to the face and deletes the face that filled it. Clear of the outline (the same counts
// of entities), the file opens as it is. Each run reads the same bytes afresh, through the
// call the window's open makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;

// A strip 2n + 1 long and 2 high whose n holes stand on the line y = `base`: holes on the
// outline's lower side when it is 0. No call of the editing API leaves such a face, so it is
// written straight, as a file of an earlier version could hold it.
std::vector<std::uint8_t> HoledStripFile(std::int64_t holes, double base) {
  model::Model model = model::Model::CreateEmpty();
  model::detail::ModelState& state = *model.State();
  auto operation = model.BeginOperation("setup");
  if (!operation) throw std::runtime_error(operation.error().message);
  model::detail::LeaveFacesAsWritten(state);
  {
    model::detail::MutationWriter writer(state);
    const auto vertex = [&](double x, double y) {
      const EntityId id = writer.CreateEntity(EntityKind::Vertex, model::detail::VertexData{{x, y, 0}});
      writer.AddToContext(0, id);
      return id;
    };
    const auto edge = [&](EntityId a, EntityId b) {
      model::detail::EdgeData data;
      data.start = a;
      data.end = b;
      const EntityId id = writer.CreateEntity(EntityKind::Edge, data);
      writer.AddToContext(0, id);
      return id;
    };
    const double length = 2.0 * static_cast<double>(holes) + 1.0;
    const std::vector<EntityId> corners{vertex(0, 0), vertex(length, 0), vertex(length, 2), vertex(0, 2)};
    std::vector<model::detail::FaceLoopSpec> loops(1);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      loops[0].edges.push_back(edge(corners[i], corners[(i + 1) % corners.size()]));
      loops[0].reversed.push_back(false);
    }
    std::vector<model::detail::FaceLoopSpec> fillings;
    for (std::int64_t i = 0; i < holes; ++i) {
      const double x = 2.0 * static_cast<double>(i) + 0.5;
      const EntityId a = vertex(x, base);
      const EntityId b = vertex(x + 1.0, base);
      const EntityId c = vertex(x + 0.5, base + 1.0);
      const std::vector<EntityId> sides{edge(a, b), edge(b, c), edge(c, a)};
      fillings.push_back({sides, {false, false, false}});
      // The hole runs against the outline.
      loops.push_back({{sides[2], sides[1], sides[0]}, {true, true, true}});
    }
    writer.CreateFace(0, loops, std::nullopt, false, std::nullopt, {}, std::nullopt);
    for (const auto& filling : fillings) writer.CreateFace(0, {filling}, std::nullopt, false, std::nullopt, {}, std::nullopt);
    writer.Commit();
  }
  if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
  auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes) throw std::runtime_error(bytes.error());
  return std::move(*bytes);
}

void OpenHoledStrip(benchmark::State& state, double base, bool repaired) {
  const std::vector<std::uint8_t> bytes = HoledStripFile(state.range(0), base);
  for (auto _ : state) {
    auto read = document::ReadProject(bytes);
    if (!read || read->repaired != repaired) {
      state.SkipWithError(read ? "the file opened with the wrong repair" : read.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenHolesAlongTheOutline(benchmark::State& state) { OpenHoledStrip(state, 0.0, true); }
void BM_OpenHolesClearOfTheOutline(benchmark::State& state) { OpenHoledStrip(state, 0.5, false); }

BENCHMARK(BM_OpenHolesAlongTheOutline)->Arg(1'000)->Arg(3'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHolesClearOfTheOutline)->Arg(1'000)->Arg(3'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
