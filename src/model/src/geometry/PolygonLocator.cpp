// Prepared even-odd tests: edges sorted by lower y under a tree of upper-y maxima.
#include "model/src/geometry/PolygonLocator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace model::detail {

namespace {

// Loops of fewer edges are tested directly.
constexpr std::size_t kIndexedLoopSize = 32;

// A crossing computed from an edge can lie a few rounding steps beyond the edge's ends; boxes
// are padded by more than that, so that a point outside a padded box has all of a loop's
// crossings on one side (an even number) and is outside the loop.
double BoxPadding(double magnitude) { return magnitude * 1e-14 + std::numeric_limits<double>::min(); }

// PointInPolygon2D's step for one edge, in its own arithmetic.
bool Crosses(const cgmath::Point2<double>& pi, const cgmath::Point2<double>& pj,
             const cgmath::Point2<double>& q) {
  if ((q.y < pi.y) == (q.y < pj.y)) return false;
  const double x = (q.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
  return x > q.x;
}

}  // namespace

LoopLocator::EdgeIndex::EdgeIndex(std::span<const cgmath::Point2<double>> points) {
  const std::size_t n = points.size();
  std::vector<Edge> all;
  all.reserve(n);
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    // A level edge never separates the point's y from both of its ends.
    if (points[i].y != points[j].y) all.push_back({points[i], points[j]});
  }
  auto low = [](const Edge& e) { return std::min(e.pi.y, e.pj.y); };
  auto high = [](const Edge& e) { return std::max(e.pi.y, e.pj.y); };
  if (!all.empty()) {
    yMin_ = low(all.front());
    yMax_ = high(all.front());
    for (const Edge& e : all) {
      yMin_ = std::min(yMin_, low(e));
      yMax_ = std::max(yMax_, high(e));
    }
    bandHeight_ = (yMax_ - yMin_) / static_cast<double>(all.size());
  }
  // Edges reaching at most this many bands go into the grid, the others into the tree.
  constexpr std::size_t kShortSpan = 4;
  std::vector<std::size_t> bandCount;
  if (bandHeight_ > 0.0 && std::isfinite(bandHeight_)) {
    bands_ = all.size();
    bandCount.assign(bands_ + 1, 0);
    for (const Edge& e : all) {
      const std::size_t first = Band(low(e));
      const std::size_t last = Band(high(e));
      if (last - first >= kShortSpan) continue;
      for (std::size_t band = first; band <= last; ++band) ++bandCount[band + 1];
    }
    for (std::size_t band = 0; band < bands_; ++band) bandCount[band + 1] += bandCount[band];
    bandStart_ = bandCount;
    bandEdges_.resize(bandCount.back());
  }
  for (const Edge& e : all) {
    if (bands_ > 0) {
      const std::size_t first = Band(low(e));
      const std::size_t last = Band(high(e));
      if (last - first < kShortSpan) {
        for (std::size_t band = first; band <= last; ++band) bandEdges_[bandCount[band]++] = e;
        continue;
      }
    }
    edges_.push_back(e);
  }
  std::sort(edges_.begin(), edges_.end(), [&](const Edge& a, const Edge& b) { return low(a) < low(b); });
  lows_.reserve(edges_.size());
  for (const Edge& e : edges_) lows_.push_back(low(e));
  while (leafBase_ < edges_.size()) leafBase_ *= 2;
  highs_.assign(2 * leafBase_, -std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < edges_.size(); ++k) highs_[leafBase_ + k] = high(edges_[k]);
  for (std::size_t node = leafBase_ - 1; node >= 1; --node) {
    highs_[node] = std::max(highs_[2 * node], highs_[2 * node + 1]);
  }
}

// Monotone in y, so an edge from band(low) to band(high) is in the band of every y it spans.
std::size_t LoopLocator::EdgeIndex::Band(double y) const {
  const double band = std::floor((y - yMin_) / bandHeight_);
  const auto last = static_cast<double>(bands_ - 1);
  return static_cast<std::size_t>(std::clamp(band, 0.0, last));
}

// An edge separates q.y from its ends exactly when low <= q.y < high: edges before `end` in
// the sorted order have low <= q.y; the tree finds those among them with high > q.y.
bool LoopLocator::EdgeIndex::Contains(const cgmath::Point2<double>& q) const {
  bool inside = false;
  // Every edge's range lies in [yMin, yMax); outside it (and for NaN) no edge separates q.y.
  if (!(q.y >= yMin_ && q.y < yMax_)) return inside;
  if (bands_ > 0) {
    const std::size_t band = Band(q.y);
    for (std::size_t k = bandStart_[band]; k < bandStart_[band + 1]; ++k) {
      if (Crosses(bandEdges_[k].pi, bandEdges_[k].pj, q)) inside = !inside;
    }
  }
  const std::size_t end =
      static_cast<std::size_t>(std::upper_bound(lows_.begin(), lows_.end(), q.y) - lows_.begin());
  if (end == 0) return inside;
  struct Range {
    std::size_t node;
    std::size_t begin;
    std::size_t size;
  };
  // Depth-first, at most one pending sibling per level.
  std::array<Range, 130> stack;
  std::size_t top = 0;
  stack[top++] = {1, 0, leafBase_};
  while (top > 0) {
    const Range r = stack[--top];
    if (r.begin >= end || !(highs_[r.node] > q.y)) continue;
    if (r.size == 1) {
      if (Crosses(edges_[r.begin].pi, edges_[r.begin].pj, q)) inside = !inside;
      continue;
    }
    const std::size_t half = r.size / 2;
    stack[top++] = {2 * r.node + 1, r.begin + half, half};
    stack[top++] = {2 * r.node, r.begin, half};
  }
  return inside;
}

LoopLocator::LoopLocator(std::span<const std::vector<cgmath::Point2<double>>> loops)
    : loops_(loops.begin(), loops.end()), indexes_(loops.size()) {
  std::vector<cgmath::BBox3<double>> boxes;
  for (std::size_t l = 0; l < loops_.size(); ++l) {
    const std::vector<cgmath::Point2<double>>& points = loops_[l];
    bool finite = true;
    cgmath::BBox3<double> box;
    for (const cgmath::Point2<double>& p : points) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      box.Extend(cgmath::Point3<double>{p.x, p.y, 0.0});
    }
    if (points.size() >= kIndexedLoopSize && finite) indexes_[l].emplace(points);
    if (!finite) {
      unboxed_.push_back(l);
      continue;
    }
    // An empty loop contains nothing; it needs no box.
    if (points.empty()) continue;
    const double pad = BoxPadding(std::max({std::abs(box.min.x), std::abs(box.min.y),
                                            std::abs(box.max.x), std::abs(box.max.y)}));
    box.min.x -= pad;
    box.min.y -= pad;
    box.max.x += pad;
    box.max.y += pad;
    boxes.push_back(box);
    boxLoops_.push_back(l);
  }
  boxes_.Build(std::move(boxes));
}

bool LoopLocator::LoopContains(std::size_t loop, const cgmath::Point2<double>& q) const {
  if (indexes_[loop]) return indexes_[loop]->Contains(q);
  return PointInPolygon2D(loops_[loop], q);
}

std::vector<std::size_t> LoopLocator::LoopsContaining(const cgmath::Point2<double>& q) const {
  std::vector<std::size_t> inside;
  // Outside a loop's box, and for a NaN point, the plain test answers outside as well.
  if (!std::isnan(q.x) && !std::isnan(q.y)) {
    const cgmath::Point3<double> p{q.x, q.y, 0.0};
    for (const std::uint64_t b : boxes_.Overlapping({p, p})) {
      if (LoopContains(boxLoops_[b], q)) inside.push_back(boxLoops_[b]);
    }
  }
  for (const std::size_t l : unboxed_) {
    if (LoopContains(l, q)) inside.push_back(l);
  }
  std::sort(inside.begin(), inside.end());
  return inside;
}

std::vector<std::vector<cgmath::Point2<double>>> PolygonSetLocator::Project(
    std::span<const PolygonSet> sets, const Plane& plane) {
  std::vector<std::vector<cgmath::Point2<double>>> loops;
  for (const PolygonSet& set : sets) {
    for (const PointLoop& loop : set) {
      std::vector<cgmath::Point2<double>>& projected = loops.emplace_back();
      projected.reserve(loop.size());
      for (const cgmath::Point3<double>& p : loop) projected.push_back(plane.Project(p));
    }
  }
  return loops;
}

PolygonSetLocator::PolygonSetLocator(std::span<const PolygonSet> sets, const Plane& plane)
    : loops_(Project(sets, plane)) {
  firstLoop_.reserve(sets.size() + 1);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    firstLoop_.push_back(setOfLoop_.size());
    setOfLoop_.insert(setOfLoop_.end(), sets[s].size(), s);
  }
  firstLoop_.push_back(setOfLoop_.size());
}

PolygonSetLocator::PolygonSetLocator(const PolygonSet& set, const Plane& plane)
    : PolygonSetLocator(std::span<const PolygonSet>(&set, 1), plane) {}

// A set contains q when its outer loop does and none of its holes does.
template <typename Visit>
void PolygonSetLocator::ForEachContainingSet(const cgmath::Point2<double>& q, Visit visit) const {
  const std::vector<std::size_t> inside = loops_.LoopsContaining(q);
  for (std::size_t k = 0; k < inside.size();) {
    const std::size_t set = setOfLoop_[inside[k]];
    const bool outer = inside[k] == firstLoop_[set];
    std::size_t next = k + 1;
    while (next < inside.size() && setOfLoop_[inside[next]] == set) ++next;
    if (outer && next == k + 1 && !visit(set)) return;
    k = next;
  }
}

bool PolygonSetLocator::Contains(std::size_t set, const cgmath::Point2<double>& q) const {
  bool found = false;
  ForEachContainingSet(q, [&](std::size_t s) {
    found = s == set;
    return s < set;
  });
  return found;
}

bool PolygonSetLocator::ContainsAny(const cgmath::Point2<double>& q) const {
  bool found = false;
  ForEachContainingSet(q, [&](std::size_t) {
    found = true;
    return false;
  });
  return found;
}

std::vector<std::size_t> PolygonSetLocator::SetsContaining(const cgmath::Point2<double>& q) const {
  std::vector<std::size_t> sets;
  ForEachContainingSet(q, [&](std::size_t s) {
    sets.push_back(s);
    return true;
  });
  return sets;
}

}  // namespace model::detail
