// Point picking with a 6-pixel aperture at an edge and at a face of a grid of unit cubes of
// 10,000 and 1,000,000 edges, in one context and as one component placed per cube; the
// camera sees the same few cubes at both sizes. Each iteration makes the pick helper and
// picks, as a tool does. The goal is a 1M figure within 2x of 10k.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "model/InstancePath.h"
#include "support/CubeGrid.h"
#include "support/PickTiming.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace {

using benchsupport::CubeGridForm;

struct BoundGrid {
  benchsupport::CubeGrid grid;
  viewport::View view;
};

// One bound grid per size and form, built once: building the large one takes seconds.
BoundGrid& Grid(std::int64_t edges, CubeGridForm form) {
  static std::map<std::pair<std::int64_t, CubeGridForm>, std::unique_ptr<BoundGrid>> grids;
  auto& slot = grids[{edges, form}];
  if (!slot) {
    slot = std::make_unique<BoundGrid>(BoundGrid{benchsupport::MakeCubeGrid(edges, form), {}});
    slot->view.Camera() = benchsupport::CubeGridCamera();
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
  }
  return *slot;
}

void PickAt(benchmark::State& state, CubeGridForm form, const cgmath::Point3<double>& target) {
  BoundGrid& bound = Grid(state.range(0), form);
  benchsupport::TimePointPick(state, bound.view, bound.grid.model, target);
}

void BM_PickPointAtEdgeOneContext(benchmark::State& state) {
  PickAt(state, CubeGridForm::OneContext, benchsupport::kCubeGridEdgePoint);
}
void BM_PickPointAtFaceOneContext(benchmark::State& state) {
  PickAt(state, CubeGridForm::OneContext, benchsupport::kCubeGridFacePoint);
}
void BM_PickPointAtEdgeComponentPerCube(benchmark::State& state) {
  PickAt(state, CubeGridForm::ComponentPerCube, benchsupport::kCubeGridEdgePoint);
}
void BM_PickPointAtFaceComponentPerCube(benchmark::State& state) {
  PickAt(state, CubeGridForm::ComponentPerCube, benchsupport::kCubeGridFacePoint);
}

#define PICK_BENCH(name)                                                                                   \
  BENCHMARK(name)->Arg(benchsupport::kCubeGridSmallEdges)->Arg(benchsupport::kCubeGridLargeEdges)->Unit( \
      benchmark::kMicrosecond)
PICK_BENCH(BM_PickPointAtEdgeOneContext);
PICK_BENCH(BM_PickPointAtFaceOneContext);
PICK_BENCH(BM_PickPointAtEdgeComponentPerCube);
PICK_BENCH(BM_PickPointAtFaceComponentPerCube);

}  // namespace
