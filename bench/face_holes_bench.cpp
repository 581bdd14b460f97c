// Building and validating one face with many holes: a k x k array of small square holes in
// a square outer loop, at 1,024, 4,096 and 10,000 holes. The whole build through Finish is
// timed, whose validation checks each hole against the outer loop and the holes near it; the
// time is to grow no faster than the number of holes (about 4x from 1,024 to 4,096). The same
// for one row of holes along x in a strip, at 1,000 and 10,000 holes (about 10x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

using Point = cgmath::Point3<double>;

model::Loop AddSquareLoop(model::ModelBuilder& b, const model::Entities& context, const std::vector<Point>& corners) {
  std::vector<model::Vertex> v;
  for (const Point& p : corners) v.push_back(b.AddVertex(context, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const model::Edge edge = b.AddEdge(context, v[i], v[(i + 1) % v.size()], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  return b.AddLoop(context, uses);
}

model::Model FaceWithHoles(std::int64_t holes) {
  const auto side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(holes))));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const double size = side + 1.0;
  std::vector<model::Loop> loops = {AddSquareLoop(b, root, {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}})};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double x0 = x + 0.75;
      const double y0 = y + 0.75;
      // Clockwise, against the outer loop.
      loops.push_back(
          AddSquareLoop(b, root, {{x0, y0, 0}, {x0, y0 + 0.5, 0}, {x0 + 0.5, y0 + 0.5, 0}, {x0 + 0.5, y0, 0}}));
    }
  }
  b.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// A strip 1 high with `holes` square holes in one row along x.
model::Model FaceWithARowOfHoles(std::int64_t holes) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const double length = static_cast<double>(holes) + 1.0;
  std::vector<model::Loop> loops = {
      AddSquareLoop(b, root, {{0, 0, 0}, {length, 0, 0}, {length, 1.5, 0}, {0, 1.5, 0}})};
  for (std::int64_t x = 0; x < holes; ++x) {
    const double x0 = static_cast<double>(x) + 0.75;
    loops.push_back(AddSquareLoop(b, root, {{x0, 0.5, 0}, {x0, 1.0, 0}, {x0 + 0.5, 1.0, 0}, {x0 + 0.5, 0.5, 0}}));
  }
  b.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

void RunBuild(benchmark::State& state, model::Model (*build)(std::int64_t)) {
  for (auto _ : state) {
    model::Model model = build(state.range(0));
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_FaceWithHolesBuild(benchmark::State& state) { RunBuild(state, FaceWithHoles); }
void BM_FaceWithARowOfHolesBuild(benchmark::State& state) { RunBuild(state, FaceWithARowOfHoles); }

BENCHMARK(BM_FaceWithHolesBuild)->Arg(1'024)->Arg(4'096)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceWithARowOfHolesBuild)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
