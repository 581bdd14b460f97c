// Validating a whole model of about 300,000 edges (a grid of quad faces), on one thread and
// on all hardware threads: the report's ratio shows what the parallel list scan gains.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"

namespace {

using model::EntityId;
using model::EntityKind;
using namespace model::detail;

// Fills a ModelState by hand, with no operation around it, so the helpers below must themselves
// keep the entity table, the owner contexts and the lists of context 0 in step.
class GridModel {
 public:
  /// An n x n grid of unit quads in the root context: 2n(n + 1) edges, n² faces.
  explicit GridModel(int n) : state_(std::make_unique<ModelState>()) {
    std::vector<EntityId> vertices;
    for (int y = 0; y <= n; ++y) {
      for (int x = 0; x <= n; ++x) {
        vertices.push_back(
            Add(EntityKind::Vertex, VertexData{{double(x), double(y), 0}}, ContextList::Vertices));
      }
    }
    // Vertices were added row by row with n + 1 to a row: for n = 2, vertex (1, 2) is at 2 · 3 + 1
    // = 7.
    const auto vertex = [&](int x, int y) {
      return vertices[static_cast<std::size_t>(y * (n + 1) + x)];
    };
    std::vector<EntityId> horizontal;  // (x, y) → (x + 1, y)
    std::vector<EntityId> vertical;    // (x, y) → (x, y + 1)
    for (int y = 0; y <= n; ++y) {
      for (int x = 0; x < n; ++x) horizontal.push_back(AddEdge(vertex(x, y), vertex(x + 1, y)));
    }
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x <= n; ++x) vertical.push_back(AddEdge(vertex(x, y), vertex(x, y + 1)));
    }
    // Rows hold n horizontal but n + 1 vertical edges, hence two indices: for n = 2, quad (1, 1)
    // has h = 3 and v = 4, with its top edge at 5 and its right edge at 5. The loop runs bottom,
    // right, top, left; the last two are walked against their direction, so an edge between two
    // quads is used once each way.
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::size_t h = static_cast<std::size_t>(y * n + x);
        const std::size_t v = static_cast<std::size_t>(y * (n + 1) + x);
        AddQuad({{horizontal[h], false}, {vertical[v + 1], false},
                 {horizontal[h + static_cast<std::size_t>(n)], true}, {vertical[v], true}});
      }
    }
  }

  const ModelState& State() const { return *state_; }

 private:
  EntityId Add(EntityKind kind, EntityPayload payload, ContextList list) {
    // The new id is the table's count before the append, so it must be read first.
    const EntityId id(state_->entity_table.entity_count);
    state_->entity_table.Append(EntityRecord{kind, 0, std::move(payload)});
    state_->owner_contexts.resize(state_->owner_contexts.size() + 1, 0);
    state_->GetList(0, list).push_back(id);
    return id;
  }

  EntityId AddEdge(EntityId start, EntityId end) {
    EdgeData edge;
    edge.start = start;
    edge.end = end;
    const EntityId id = Add(EntityKind::Edge, std::move(edge), ContextList::Edges);
    // Edges and faces also go into the context's elements; vertices, loops and edge uses stay in
    // their own lists only.
    state_->contexts[0].elements.push_back(id);
    return id;
  }

  void AddQuad(const std::vector<std::pair<EntityId, bool>>& edges) {
    // Face, loop and edge uses refer to one another by id, so face and loop start with empty
    // lists, filled in once the ids exist.
    const EntityId face = Add(EntityKind::Face, FaceData{}, ContextList::Faces);
    state_->contexts[0].elements.push_back(face);
    const EntityId loop = Add(EntityKind::Loop, LoopData{{}, face}, ContextList::Loops);
    std::vector<EntityId> uses;
    for (const auto& [edge, reversed] : edges) {
      uses.push_back(
          Add(EntityKind::EdgeUse, EdgeUseData{edge, loop, face, reversed}, ContextList::EdgeUses));
    }
    state_->RecordAt(loop).As<LoopData>().edge_uses = std::move(uses);
    state_->RecordAt(face).As<FaceData>().loops = {loop};
  }

  std::unique_ptr<ModelState> state_;
};

constexpr int kGrid = 387;  // 2 · 387 · 388 = 300,312 edges

// Built on the first call and shared by both runs; the call comes before the timed loop, so
// building is not measured.
const GridModel& Grid() {
  static const GridModel grid(kGrid);
  return grid;
}

// Arg 1: one thread; Arg 0: every hardware thread (at most 16 scan a list).
void BM_ValidateModel(benchmark::State& state) {
  const GridModel& grid = Grid();
  ValidatorThreads threads = DefaultValidatorThreads();
  if (state.range(0) == 1) threads.hardware_threads = 1;
  for (auto _ : state) {
    auto error = ValidateModel(grid.State(), HoleCheck::Complete, threads);
    if (error) state.SkipWithError(error->message.c_str());
    benchmark::DoNotOptimize(error);
  }
  state.counters["threads"] = threads.hardware_threads;
  state.counters["edges"] = static_cast<double>(grid.State().contexts[0].edges.size());
}
// Wall time is needed here: the default CPU time covers the calling thread and would miss work
// done on others.
BENCHMARK(BM_ValidateModel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
