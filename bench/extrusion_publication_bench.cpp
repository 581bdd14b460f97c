// Topology publication of planned faces: one face into floors of 1,000 and 100,000 tiles
// (publication reads only the region the plan reaches, so the two should cost about the same),
// and 1 against 1,000 planned tiles into an empty context.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <vector>

#include "model/Model.h"
#include "model/src/extrusion/TopologyPublication.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "support/WrittenGrid.h"

namespace {

using model::EntityId;
using model::EntityKind;
using model::detail::TopologyPolygon;
using Point = cgmath::Point3<double>;

constexpr std::string_view kNonmanifold = "extrusion would create a nonmanifold boundary";
constexpr std::string_view kConnectivity =
    "extrusion publication would break closed oriented connectivity";

model::detail::TopologyPublishOptions Options() {
  model::detail::TopologyPublishOptions options;
  options.nonmanifoldMessage = kNonmanifold;
  options.connectivityMessage = kConnectivity;
  return options;
}

TopologyPolygon Tile(int i, int j) {
  const double x = i;
  const double y = j;
  TopologyPolygon tile;
  tile.loops = {{{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}}};
  return tile;
}

// A side × side floor of unit tiles sharing their edges, written in one operation. Returns
// the id of the tile nearest the middle.
EntityId AddFloor(model::Model& m, int side) {
  using namespace model::detail;
  auto operation = m.BeginOperation("floor");
  EntityId middle;
  {
    MutationWriter writer(*m.State());
    const std::vector<EntityId> faces = benchsupport::WriteUnitGrid(writer, 0, side, side);
    middle = faces[(side / 2) * side + side / 2];
    writer.Commit();
  }
  (void)operation->Commit();
  return middle;
}

// Publishes `planned` over `replaced` inside an operation that is aborted untimed. One
// untimed round first builds the context's lookup indexes, as the edits before a push/pull
// in a model being worked on have done.
void PublishAndAbort(benchmark::State& state, model::Model& m,
                     const std::vector<TopologyPolygon>& planned, const std::set<EntityId>& replaced) {
  const auto options = Options();
  {
    auto operation = m.BeginOperation("warm up");
    (void)model::detail::PublishTopology(m.State(), 0, planned, replaced, options, operation->Serial());
    operation->Abort();
  }
  const std::uint64_t rebuildsBefore = m.State()->index_rebuild_count;
  for (auto _ : state) {
    auto operation = m.BeginOperation("publish");
    auto published =
        model::detail::PublishTopology(m.State(), 0, planned, replaced, options, operation->Serial());
    if (!published) state.SkipWithError(published.error().message.c_str());
    benchmark::DoNotOptimize(published);
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  // Index rebuilds per publication: 0 when the writes keep the context's indexes current.
  state.counters["rebuilds"] = benchmark::Counter(
      static_cast<double>(m.State()->index_rebuild_count - rebuildsBefore),
      benchmark::Counter::kAvgIterations);
}

// The middle tile replaced by a raised copy of itself: a new face with new edges and vertices
// in a context of about `state.range(0)` faces.
void BM_PublishOneFaceIntoContext(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  model::Model m = model::Model::CreateEmpty();
  const EntityId middle = AddFloor(m, side);
  TopologyPolygon raised = Tile(side / 2, side / 2);
  for (Point& p : raised.loops.front()) p.z = 0.25;
  PublishAndAbort(state, m, {raised}, {middle});
  state.counters["faces"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_PublishOneFaceIntoContext)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A floor of `state.range(0)` planned tiles sharing edges, published into an empty context.
void BM_PublishPlannedFaces(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  std::vector<TopologyPolygon> planned;
  for (int k = 0; k < count; ++k) planned.push_back(Tile(k % side, k / side));
  model::Model m = model::Model::CreateEmpty();
  PublishAndAbort(state, m, planned, {});
}
BENCHMARK(BM_PublishPlannedFaces)->Arg(1)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace
