// The coplanar merge push/pull makes when a planned face lands beside a face in its plane:
// the two halves of a wavy disc, sharing the diameter, joined by extrusion::MergeCoplanar at
// 2,000 and 20,000 points per half (goal: the large within 15x of the small).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "model/src/extrusion/CoplanarMerge.h"

namespace {

using model::detail::PolygonSet;

// Radius of the wavy disc at `angle`: 1.1 at both ends of the diameter.
double WavyRadius(double angle) { return 1.0 + 0.1 * std::cos(24.0 * angle); }

// The half of the disc from `start` to `start` + pi, counter-clockwise, closed by the diameter;
// `n` points on its arc, both ends included. The plane is tilted so that no coordinate is
// trivially zero.
PolygonSet WavyHalf(int n, double start) {
  PolygonSet set(1);
  set[0].reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double angle = start + std::numbers::pi * i / (n - 1);
    const double x = WavyRadius(angle) * std::cos(angle);
    const double y = WavyRadius(angle) * std::sin(angle);
    set[0].push_back({x, 0.6 * y, 0.8 * y});
  }
  return set;
}

void BM_MergeWavyDiscHalves(benchmark::State& bench) {
  const int n = static_cast<int>(bench.range(0));
  const PolygonSet upper = WavyHalf(n, 0.0);
  const PolygonSet lower = WavyHalf(n, std::numbers::pi);
  std::size_t points = 0;
  for (auto _ : bench) {
    const auto merged = model::detail::extrusion::MergeCoplanar(upper, lower);
    if (!merged || !*merged) {
      bench.SkipWithError("the halves did not merge");
      return;
    }
    points = (**merged).front().size();
    benchmark::DoNotOptimize(merged);
  }
  bench.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_MergeWavyDiscHalves)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
