// The timed loop of a point-pick benchmark: each iteration makes the pick helper for the
// model's root and picks at where a model point projects, as a tool does.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "cgmath/Point3.h"
#include "model/InstancePath.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace benchsupport {

/// Reports the hit count as the "hits" counter; skips when the point does not project or the
/// pick finds nothing.
inline void TimePointPick(benchmark::State& state, const viewport::View& view, const model::Model& model,
                          const cgmath::Point3<double>& target, float aperture = 6.0f) {
  const auto root = model::InstancePath::Root(model);
  const auto point = view.ProjectToScreen(target);
  if (!root || !point) {
    state.SkipWithError("the pick point does not project");
    return;
  }
  std::uint64_t hits = 0;
  for (auto _ : state) {
    viewport::PickHelper helper = view.MakePickHelper(*root);
    const auto picked = helper.PickPoint(*point, aperture);
    if (!picked || *picked == 0) {
      state.SkipWithError("the pick found nothing");
      break;
    }
    hits = *picked;
    benchmark::DoNotOptimize(helper.BestHit());
  }
  state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace benchsupport
