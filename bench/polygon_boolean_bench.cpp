// Planar booleans by region selection: two smooth star polygons (union, intersection,
// difference) at several sizes (goal for the union: 20,000 points within 15x of 2,000), and
// the union of many random rectangles. The rules read the membership SelectRegions finds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace {

using namespace model::detail;

Plane Ground() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

// A smooth star of `n` points: radius 1 + 0.3 cos(7 angle), turned by `phase`.
PolygonSet SmoothStar(int n, double phase) {
  PolygonSet set(1);
  set[0].reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * i / n;
    const double radius = 1.0 + 0.3 * std::cos(7 * angle);
    set[0].push_back({radius * std::cos(angle + phase), radius * std::sin(angle + phase), 0});
  }
  return set;
}

enum class Boolean { kUnion, kIntersection, kDifference };

void StarBoolean(benchmark::State& bench, Boolean operation) {
  const int n = static_cast<int>(bench.range(0));
  const PolygonSet a = SmoothStar(n, 0.0);
  const PolygonSet b = SmoothStar(n, std::numbers::pi / 7);
  const PolygonSet sets[] = {a, b};
  const Plane plane = Ground();
  std::size_t regions = 0;
  for (auto _ : bench) {
    const auto selected = extrusion::SelectRegions(sets, plane, [&](const extrusion::RegionSample& s) {
      const bool inA = s.Inside(0);
      const bool inB = s.Inside(1);
      switch (operation) {
        case Boolean::kUnion: return inA || inB;
        case Boolean::kIntersection: return inA && inB;
        case Boolean::kDifference: return inA && !inB;
      }
      return false;
    });
    regions = selected.size();
    benchmark::DoNotOptimize(selected.data());
  }
  bench.counters["regions"] = static_cast<double>(regions);
}

void BM_StarUnion(benchmark::State& bench) { StarBoolean(bench, Boolean::kUnion); }
void BM_StarIntersection(benchmark::State& bench) { StarBoolean(bench, Boolean::kIntersection); }
void BM_StarDifference(benchmark::State& bench) { StarBoolean(bench, Boolean::kDifference); }
BENCHMARK(BM_StarUnion)->Arg(2'000)->Arg(10'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarIntersection)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarDifference)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// `count` rectangles of sides 0.5 to 2 placed at random in a square whose area grows with the
// count, so that each rectangle meets about the same number of others at every size.
std::vector<PolygonSet> RandomRectangles(int count) {
  std::mt19937_64 random(7);
  const double side = std::sqrt(static_cast<double>(count));
  std::uniform_real_distribution<double> position(0.0, side);
  std::uniform_real_distribution<double> size(0.5, 2.0);
  std::vector<PolygonSet> rectangles;
  for (int i = 0; i < count; ++i) {
    const double x = position(random), y = position(random);
    const double w = size(random), h = size(random);
    rectangles.push_back({{{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}}});
  }
  return rectangles;
}

void BM_RectangleUnion(benchmark::State& bench) {
  const std::vector<PolygonSet> rectangles = RandomRectangles(static_cast<int>(bench.range(0)));
  const Plane plane = Ground();
  std::size_t regions = 0;
  for (auto _ : bench) {
    const std::size_t count = rectangles.size();
    const auto selected = extrusion::SelectRegions(
        rectangles, plane, [count](const extrusion::RegionSample& s) { return s.InsideAny(0, count); });
    regions = selected.size();
    benchmark::DoNotOptimize(selected.data());
  }
  bench.counters["regions"] = static_cast<double>(regions);
}
BENCHMARK(BM_RectangleUnion)->Arg(500)->Arg(1'000)->Unit(benchmark::kMillisecond);

}  // namespace
