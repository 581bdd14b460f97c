// Sweeping a 64-point pipe profile along a helix of 100 and 1,500 points (plan and publication
// in one operation, the goal: within 25x), and offsetting a flower-shaped face outline of 1,000
// and 10,000 points with curve identifiers and the clean-up (the goal: within 15x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "model/Model.h"
#include "model/PlanarOffset.h"
#include "model/Sweep.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace {

using model::EntityId;
using model::EntityKind;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// A helix of radius 5 climbing 0.02 per point, a turn every 200 points.
std::vector<Point> Helix(int points) {
  std::vector<Point> path;
  for (int i = 0; i < points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 200.0;
    path.push_back({5.0 * std::cos(a), 5.0 * std::sin(a), 0.02 * i});
  }
  return path;
}

// A 64-gon of radius 0.1 about the path's first point, across its first segment.
EntityId AddProfile(model::Model& m, const std::vector<Point>& path) {
  using namespace model::detail;
  const Vector d = cgmath::Normalized(path[1] - path[0]).value();
  const Vector u = cgmath::Normalized(cgmath::Cross(d, Vector{0, 0, 1})).value();
  const Vector v = cgmath::Cross(d, u);
  auto operation = m.BeginOperation("profile");
  EntityId face;
  {
    MutationWriter writer(*m.State());
    std::vector<EntityId> vertices;
    for (int i = 0; i < 64; ++i) {
      const double a = 2.0 * std::numbers::pi * i / 64.0;
      const Point p = path[0] + u * (0.1 * std::cos(a)) + v * (0.1 * std::sin(a));
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{p}));
      writer.AddToContext(0, vertices.back());
    }
    FaceLoopSpec loop;
    for (int i = 0; i < 64; ++i) {
      EdgeData edge;
      edge.start = vertices[i];
      edge.end = vertices[(i + 1) % 64];
      loop.edges.push_back(writer.CreateEntity(EntityKind::Edge, edge));
      loop.reversed.push_back(false);
      writer.AddToContext(0, loop.edges.back());
    }
    face = writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    writer.Commit();
  }
  (void)operation->Commit();
  return face;
}

void BM_SweepAlongHelix(benchmark::State& state) {
  model::Model m = model::Model::CreateEmpty();
  const std::vector<Point> path = Helix(static_cast<int>(state.range(0)));
  const model::Face profile(m.State(), AddProfile(m, path));
  for (auto _ : state) {
    state.PauseTiming();
    auto operation = m.BeginOperation("sweep");
    state.ResumeTiming();
    auto swept = model::SweepFace(profile, *operation, path);
    if (!swept) state.SkipWithError(swept.error().message.c_str());
    state.PauseTiming();
    operation->Abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 64 * state.range(0));
}
BENCHMARK(BM_SweepAlongHelix)->Arg(100)->Arg(1'500)->Unit(benchmark::kMillisecond);

// A flower outline of `points` points: eight round petals (arcs of radius 4 about centres at
// radius 8, one curve identifier each) meeting at eight inner corners.
model::Contour FlowerOutline(int points) {
  constexpr int kPetals = 8;
  const double step = 2.0 * std::numbers::pi / kPetals;
  // Where petal 0 meets petal 1, seen from petal 0's centre.
  const Vector c0{8.0, 0.0, 0.0};
  const Vector c1{8.0 * std::cos(step), 8.0 * std::sin(step), 0.0};
  const Vector mid = (c0 + c1) * 0.5;
  const double half = cgmath::Length(c1 - c0) * 0.5;
  const Vector outward = cgmath::Normalized(mid).value();
  const Vector corner = mid + outward * std::sqrt(16.0 - half * half);
  const double reach = std::atan2(corner.y - c0.y, corner.x - c0.x);
  model::Contour contour;
  contour.closed = true;
  const int perPetal = points / kPetals;
  for (int k = 0; k < kPetals; ++k) {
    const double phi = step * k;
    for (int i = 0; i < perPetal; ++i) {
      const double a = phi - reach + 2.0 * reach * i / perPetal;
      contour.points.push_back({8.0 * std::cos(phi) + 4.0 * std::cos(a), 8.0 * std::sin(phi) + 4.0 * std::sin(a), 0.0});
      contour.curves.push_back(static_cast<std::uint64_t>(k));
    }
  }
  return contour;
}

// Offsets the boundary by 0.2 in its plane each iteration; the items are its points.
void RunOffset(benchmark::State& state, const std::vector<model::Contour>& boundary) {
  for (auto _ : state) {
    Vector normal{0, 0, 1};
    auto offset = model::OffsetPlanarBoundary(boundary, normal, 0.2, false);
    if (!offset) state.SkipWithError(offset.error().message.c_str());
    benchmark::DoNotOptimize(offset);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OffsetOutline(benchmark::State& state) {
  RunOffset(state, {FlowerOutline(static_cast<int>(state.range(0)))});
}
BENCHMARK(BM_OffsetOutline)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// A closed loop of `points` points whose radius waves 64 times about 10 by `amplitude`: half
// its corners are concave. At 0.1 the troughs are rounder than the offset of 0.2; at 1 they
// are tighter, and the offset folds there.
model::Contour WavyOutline(int points, double amplitude) {
  model::Contour contour;
  contour.closed = true;
  for (int i = 0; i < points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / points;
    const double r = 10.0 + amplitude * std::sin(64.0 * a);
    contour.points.push_back({r * std::cos(a), r * std::sin(a), 0.0});
  }
  return contour;
}

void BM_OffsetWavyLoop(benchmark::State& state) {
  RunOffset(state, {WavyOutline(static_cast<int>(state.range(0)),
                                static_cast<double>(state.range(1)) / 1000.0)});
}
// Goal: 10,000 points within 15x of 1,000. The second argument is the amplitude in thousandths.
BENCHMARK(BM_OffsetWavyLoop)->ArgsProduct({{1'000, 10'000}, {100, 1'000}})->Unit(benchmark::kMillisecond);

}  // namespace

