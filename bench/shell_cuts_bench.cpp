// The closed-shell check of a many-sided prism's faces (two n-gons and n quadrilateral sides)
// at 1,000 and 4,000 sides. Each point is matched against the points near it and each side
// against the points that may lie on it, so the time is to grow no faster than the faces
// (about 4x from 1,000 to 4,000 sides).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/src/extrusion/ShellCuts.h"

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

}  // namespace
