// Convex hull reduction of point clouds, and one patched index lookup after a single change on
// contexts of growing size (the lookup should cost the same whatever the context holds).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/geometry/ConvexHull.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

// Heap bytes in use and their peak, counted by this program's own operator new.
std::atomic<std::size_t> gHeapInUse{0};
std::atomic<std::size_t> gHeapPeak{0};

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = gHeapInUse += malloc_usable_size(p);
  std::size_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  gHeapInUse -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Point = cgmath::Point3<double>;

std::vector<Point> Ball(std::size_t count) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> gaussian;
  std::vector<Point> points;
  points.reserve(count);
  while (points.size() < count) {
    const Point p{gaussian(rng), gaussian(rng), gaussian(rng)};
    if (cgmath::Length(p.AsVector()) <= 3.0) points.push_back(p);
  }
  return points;
}

void BM_BuildHullPoints(benchmark::State& state) {
  const std::vector<Point> points = Ball(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(model::detail::BuildHullPoints(points));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildHullPoints)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Points on the unit sphere (every one a hull vertex) or uniform in a cube (few are).
std::vector<Point> Sphere(std::size_t count) {
  std::vector<Point> points = Ball(count);
  for (Point& p : points) p = Point{} + p.AsVector() / cgmath::Length(p.AsVector());
  return points;
}

std::vector<Point> Cube(std::size_t count) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Point> points(count);
  for (Point& p : points) p = {unit(rng), unit(rng), unit(rng)};
  return points;
}

// Time, hull size, and the heap used beyond the input in input sizes: at its peak during the
// call ("peak/input"), and at its peak less the returned vertices ("extra/input"). The goals:
// on the sphere, where every point is a vertex, extra/input at most 2 and the time per vertex
// within twice the cube's. Each case first checks, once and untimed, that the builder made its
// own hull.
void HullOf(benchmark::State& state, const std::vector<Point>& points) {
  {
    // Once, untimed: the builder's own hull (no fallback to the sorted points), with a sample
    // of the points on or below every face.
    model::detail::HullBuilder builder(points);
    if (!builder.BuildVertexMask() || !builder.IsValid()) {
      state.SkipWithError("no hull was built");
      return;
    }
    const std::vector<model::detail::HullBuilder::Plane> planes = builder.LivePlanes();
    for (std::size_t i = 0; i < points.size(); i += points.size() / 256 + 1) {
      for (const auto& plane : planes) {
        if (cgmath::Dot(plane.normal, points[i].AsVector()) - plane.offset > 2.0 * builder.Tolerance()) {
          state.SkipWithError("a point lies outside the hull");
          return;
        }
      }
    }
  }
  std::size_t vertices = 0;
  double peakShare = 0.0;
  double extra = 0.0;
  for (auto _ : state) {
    const std::size_t before = gHeapInUse.load();
    gHeapPeak = before;
    const std::vector<Point> hull = model::detail::BuildHullPoints(points);
    const std::size_t peak = gHeapPeak.load() - before;
    vertices = hull.size();
    const double input = static_cast<double>(points.size() * sizeof(Point));
    const double output = static_cast<double>(hull.capacity() * sizeof(Point));
    peakShare = static_cast<double>(peak) / input;
    extra = (static_cast<double>(peak) - output) / input;
    benchmark::DoNotOptimize(hull.data());
  }
  state.counters["hull"] = static_cast<double>(vertices);
  state.counters["ns_per_vertex"] = benchmark::Counter(static_cast<double>(state.iterations() * vertices) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak/input"] = peakShare;
  state.counters["extra/input"] = std::max(0.0, extra);
}

void BM_HullOfSphere(benchmark::State& state) { HullOf(state, Sphere(static_cast<std::size_t>(state.range(0)))); }
void BM_HullOfCube(benchmark::State& state) { HullOf(state, Cube(static_cast<std::size_t>(state.range(0)))); }
// Goal: the 1,000,000 sphere within 2x per vertex of the 100,000 one.
BENCHMARK(BM_HullOfSphere)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullOfCube)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Rows of unit edges in the root context; each iteration moves one vertex and asks for the edges
// in a small box around it, which patches the grid instead of rebuilding it.
void BM_BoxLookupAfterOneMove(benchmark::State& state) {
  using model::detail::MutationWriter;
  model::Model m = model::Model::CreateEmpty();
  model::detail::ModelState& s = *m.State();
  const auto count = static_cast<std::uint64_t>(state.range(0));
  std::vector<model::EntityId> vertices;
  {
    auto operation = m.BeginOperation("build");
    MutationWriter w(s);
    for (std::uint64_t i = 0; i < count; ++i) {
      const model::EntityId v = w.CreateEntity(model::EntityKind::Vertex,
                                               model::detail::VertexData{{double(i % 1000), double(i / 1000), 0}});
      w.AddToContext(0, v);
      if (i % 1000 != 0) {  // rows of unit edges, so no edge spans many cells
        model::detail::EdgeData edge;
        edge.start = vertices.back();
        edge.end = v;
        w.AddToContext(0, w.CreateEntity(model::EntityKind::Edge, edge));
      }
      vertices.push_back(v);
    }
    w.Commit();
    (void)operation->Commit();
  }
  // Build both lazily kept parts before timing.
  (void)s.EdgesInBox(0, {{0, 0, 0}, {1, 1, 1}});
  (void)s.EdgesAtVertex(0, vertices.front());
  double z = 0.0;
  for (auto _ : state) {
    const model::EntityId v = vertices[vertices.size() / 2];
    s.RecordAt(v).As<model::detail::VertexData>().position.z = (z += 1e-6);
    s.OnRecordChanged(v, model::EntityKind::Vertex);
    const auto& p = s.RecordAt(v).As<model::detail::VertexData>().position;
    benchmark::DoNotOptimize(s.EdgesInBox(0, {{p.x - 0.5, p.y - 0.5, -1}, {p.x + 0.5, p.y + 0.5, 1}}));
  }
}
BENCHMARK(BM_BoxLookupAfterOneMove)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
