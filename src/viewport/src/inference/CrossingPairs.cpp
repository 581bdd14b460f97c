// The crossing-pair search: a small box tree over the listed edges instead of the scene's
// whole edge index.
#include <algorithm>
#include <cmath>

#include "base/Check.h"
#include "model/detail/BoxTree.h"
#include "viewport/CandidateLines.h"
#include "viewport/PointCandidates.h"

namespace viewport::detail {
namespace {

bool IsFinite(const cgmath::BBox3<double>& box) {
  return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) && std::isfinite(box.max.x) &&
         std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

}  // namespace

std::vector<CrossingPair> FindCrossingPairs(std::span<const std::uint64_t> numbers,
                                            std::span<const cgmath::BBox3<double>> boxes) {
  CHECK(numbers.size() == boxes.size(), "{} edge numbers with {} boxes", numbers.size(), boxes.size());
  std::vector<CrossingPair> pairs;
  if (numbers.size() < 2) return pairs;

  // The tree holds the finite boxes. The test is monotone in the stored box (a larger box has
  // a larger tolerance), so a node that fails it holds no item that passes. Boxes with an
  // infinite coordinate (a NaN one never overlaps) are tested one by one.
  std::vector<cgmath::BBox3<double>> finite;
  std::vector<std::size_t> finitePositions;
  std::vector<std::size_t> unbounded;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (IsFinite(boxes[k])) {
      finite.push_back(boxes[k]);
      finitePositions.push_back(k);
    } else {
      unbounded.push_back(k);
    }
  }
  model::detail::BoxTree tree;
  tree.Build(std::move(finite));

  std::vector<std::uint64_t> found;
  std::vector<std::uint64_t> stack;
  std::vector<std::size_t> partners;
  for (std::size_t a = 0; a < numbers.size(); ++a) {
    const cgmath::BBox3<double>& query = boxes[a];
    partners.clear();
    tree.Matching([&](const cgmath::BBox3<double>& stored) { return BoxTouchesBox(stored, query); }, found, stack);
    for (const std::uint64_t item : found) {
      const std::size_t b = finitePositions[item];
      if (numbers[b] > numbers[a]) partners.push_back(b);
    }
    for (const std::size_t b : unbounded) {
      if (numbers[b] > numbers[a] && BoxTouchesBox(boxes[b], query)) partners.push_back(b);
    }
    std::sort(partners.begin(), partners.end(), [&](std::size_t x, std::size_t y) { return numbers[x] < numbers[y]; });
    for (const std::size_t b : partners) pairs.push_back({a, b});
  }
  return pairs;
}

}  // namespace viewport::detail
