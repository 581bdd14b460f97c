// The pick order: which of two hits a tool sees first.
#include <algorithm>

#include "viewport/PickHelper.h"

namespace viewport::detail {
namespace {

// Depths closer than this are one depth for the pick order.
constexpr double kDepthTolerance = 1e-9;

// Rule 8: the ids of the path's steps, then the leaf's; lexicographic, a prefix first.
bool IdsBefore(const model::InstancePath& a, const model::InstancePath& b) {
  const auto& sa = a.Steps();
  const auto& sb = b.Steps();
  const std::size_t na = sa.size() + (a.HasLeaf() ? 1 : 0);
  const std::size_t nb = sb.size() + (b.HasLeaf() ? 1 : 0);
  const auto idAt = [](const model::InstancePath& path, std::size_t i) {
    const auto& steps = path.Steps();
    // The index after the last step stands for the leaf, so it may be used only when the path has
    // one; `na` and `nb` ensure that.
    return i < steps.size() ? steps[i].Id().GetValue() : path.Leaf()->Id().GetValue();
  };
  for (std::size_t i = 0; i < std::min(na, nb); ++i) {
    const std::uint64_t ia = idAt(a, i);
    const std::uint64_t ib = idAt(b, i);
    if (ia != ib) return ia < ib;
  }
  // With equal ids so far the shorter path comes first: 4, 7 before 4, 7, 2.
  return na < nb;
}

}  // namespace

bool ComparePickHits(const RankedPickHit& rankedA, const RankedPickHit& rankedB, std::uint64_t activeSteps) {
  const PickHit& a = rankedA.hit;
  const PickHit& b = rankedB.hit;
  if (a.labelOrder.has_value() != b.labelOrder.has_value()) return a.labelOrder.has_value();
  // Among labels the higher order wins.
  if (a.labelOrder && *a.labelOrder != *b.labelOrder) return *a.labelOrder > *b.labelOrder;
  if (a.unobstructed != b.unobstructed) return a.unobstructed;
  // Between unobstructed hits the screen distance decides before the depth does; for others it
  // counts only within one depth run.
  if (a.unobstructed && a.screenDistance != b.screenDistance) return a.screenDistance < b.screenDistance;
  // Depths compare by run: a pairwise tolerance would not be transitive.
  if (rankedA.depthRun != rankedB.depthRun) return rankedA.depthRun < rankedB.depthRun;
  if (a.screenMeasured != b.screenMeasured) return a.screenMeasured;
  if (a.screenDistance != b.screenDistance) return a.screenDistance < b.screenDistance;
  if (!a.screenMeasured && !b.screenMeasured) {
    // Hits without a screen measure prefer an element directly in the active context over one
    // inside a nested container.
    const bool directA = a.path.Steps().size() == activeSteps;
    const bool directB = b.path.Steps().size() == activeSteps;
    if (directA != directB) return directA;
  }
  if (a.isGuide != b.isGuide) return !a.isGuide;
  return IdsBefore(a.path, b.path);
}

void SortPickHits(std::vector<PickHit>& hits, std::uint64_t activeSteps) {
  std::vector<RankedPickHit> ranked;
  ranked.reserve(hits.size());
  for (PickHit& hit : hits) ranked.push_back({std::move(hit), 0});
  // Runs are built from neighbours, so the hits must first be in depth order.
  std::sort(ranked.begin(), ranked.end(),
            [](const RankedPickHit& a, const RankedPickHit& b) { return a.hit.depth < b.hit.depth; });
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    // Compares with the previous hit, not the first of the run. Depths 0, 0.8e-9 and 1.6e-9
    // therefore share a run although the ends are further apart than the tolerance.
    const bool gap = ranked[i].hit.depth - ranked[i - 1].hit.depth > kDepthTolerance;
    ranked[i].depthRun = ranked[i - 1].depthRun + (gap ? 1 : 0);
  }
  // The final sort can start once every hit has its run number.
  std::sort(ranked.begin(), ranked.end(), [activeSteps](const RankedPickHit& a, const RankedPickHit& b) {
    return ComparePickHits(a, b, activeSteps);
  });
  hits.clear();
  for (RankedPickHit& r : ranked) hits.push_back(std::move(r.hit));
}

}  // namespace viewport::detail
