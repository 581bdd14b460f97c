// The closed-shell check of a many-sided prism's faces (two n-gons and n quadrilateral sides)
// at 1,000 and 4,000 sides. Each point is matched against the points near it and each side
// against the points that may lie on it, so the time is to grow no faster than the faces
// (about 4x from 1,000 to 4,000 sides). The trim of such a prism's top, and the swept overlap
// of two many-sided faces: samples are measured against the faces and edges near them, so
// the trim is to grow no faster than n log n (under 5x from 250 to 1,000 sides); the overlap
// still finds each wall's crossing of the tested face's plane among all its edges (under 8x
// from 1,000 to 4,000).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/src/extrusion/ShellCuts.h"
#include "model/src/extrusion/SweptOverlap.h"
#include "model/src/extrusion/Trim.h"

namespace {

using model::detail::PointLoop;
using model::detail::PolygonSet;

std::vector<PolygonSet> Prism(int sides) {
  PointLoop bottom;
  PointLoop top;
  for (int i = 0; i < sides; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / sides;
    bottom.push_back({100.0 * std::cos(angle), 100.0 * std::sin(angle), 0.0});
    top.push_back({100.0 * std::cos(angle), 100.0 * std::sin(angle), 5.0});
  }
  std::vector<PolygonSet> faces{{PointLoop(bottom.rbegin(), bottom.rend())}, {top}};
  for (int i = 0; i < sides; ++i) {
    const int j = (i + 1) % sides;
    faces.push_back({{bottom[i], bottom[j], top[j], top[i]}});
  }
  return faces;
}

void BM_ClosedShellCheck(benchmark::State& state) {
  const std::vector<PolygonSet> shell = Prism(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto closed = model::detail::extrusion::IntersectCuts(shell);
    if (!closed) state.SkipWithError(closed.error().message.c_str());
    benchmark::DoNotOptimize(closed);
  }
}
BENCHMARK(BM_ClosedShellCheck)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

// The prism's top pushed half way down: every side face is cut, so each of the work polygons
// meets the others it touches and each kept region is sampled against the shell.
void BM_TrimPrismTop(benchmark::State& state) {
  const std::vector<PolygonSet> shell = Prism(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto trimmed = model::detail::extrusion::Trim(shell, 1, -2.5);
    if (!trimmed) state.SkipWithError(trimmed.error().message.c_str());
    benchmark::DoNotOptimize(trimmed);
  }
}
BENCHMARK(BM_TrimPrismTop)->Arg(250)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

// A many-sided face swept up through a wider one above it, each with as many sides: every
// region on the tested face is sampled against the moving face's outline.
void BM_SweptOverlapOfManySidedFaces(benchmark::State& state) {
  const int sides = static_cast<int>(state.range(0));
  PointLoop moving;
  PointLoop tested;
  for (int i = 0; i < sides; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / sides;
    const double offset = 2.0 * std::numbers::pi * (i + 0.5) / sides;
    moving.push_back({80.0 * std::cos(angle), 80.0 * std::sin(angle), 0.0});
    tested.push_back({100.0 * std::cos(offset), 100.0 * std::sin(offset), 3.0});
  }
  const PolygonSet movingSet{moving};
  const PolygonSet testedSet{tested};
  for (auto _ : state) {
    const auto overlaps = model::detail::extrusion::SweptOverlap(testedSet, movingSet, 5.0);
    if (!overlaps || !*overlaps) state.SkipWithError("the sweep must reach the face above");
    benchmark::DoNotOptimize(overlaps);
  }
}
BENCHMARK(BM_SweptOverlapOfManySidedFaces)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

}  // namespace
